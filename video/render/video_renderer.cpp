/*
 * Draws video tiles ("channels") through DirectDraw 7 into a window. One primary surface, clipped
 * to the window, is shared by all tiles. Each channel owns a picture surface sized to the source,
 * a view surface sized to the view, and two further surfaces that hold text and are blitted to the
 * primary. A frame goes from DrawRGB into the picture surface, BlitToView stretches it into the
 * view surface, and PresentTile or PresentWithText put a surface on the primary. CheckTileSurface
 * runs before each draw: it re-creates surfaces whose size changed and restores lost ones. When
 * the primary cannot be restored, RebuildDirectDraw replaces the DirectDraw object under
 * m_csRenderer, and m_bResetting turns drawing calls away while it runs.
 */
#include "video/render/video_renderer.h"

#include "common/trace.h"
#include "video/decode/picture.h"
#include "video/render/pixel_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// ---- surface placement, chosen by the reported Windows version ----

const SurfacePlacement kPlacementXP = {
    DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY};
// This table differs from the XP one only in its last field, which asks for video memory instead
// of system memory.
const SurfacePlacement kPlacementWindows7 = {
    DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY};

// Written by every InitDirectDraw; all writers store the same values for one version.
SurfacePlacement g_Placement = kPlacementXP;

// A tile whose surface stays lost, or a blitter that stays busy, ends the draw of the current
// frame after this many attempts; the next frame tries again.
const int kMaxBlitAttempts = 16;

// The rebuild waits this long for each other tile's lock before it leaves that tile to renew
// its own surfaces at its next draw.
const DWORD kRebuildTileLockWaitMs = 50;

// The pointer is nulled as well as released, so a second call does nothing and the pointer tests
// in the size checks see no surface.
void SafeRelease(IDirectDrawSurface7*& pSurface)
{
    if (pSurface) {
        pSurface->Release();
        pSurface = nullptr;
    }
}

// The fill covers the whole surface. DDBLT_WAIT makes the call wait while the blitter is busy
// instead of returning a still-drawing result. The colour value is read in the surface's own pixel
// format.
HRESULT ColourFill(IDirectDrawSurface7* pSurface, DWORD dwColour)
{
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = dwColour;
    return pSurface->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// A failed query counts as "not running", so a failed query never blocks a restore.
BOOL ScreenSaverRunning()
{
    BOOL bRunning = FALSE;
    if (!SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &bRunning, 0))
        return FALSE;
    return bRunning;
}

// Only DDERR_SURFACELOST counts as lost. A null surface gives FALSE, so callers can pass channel
// slots that were never filled.
BOOL IsSurfaceLost(IDirectDrawSurface7* pSurface)
{
    return pSurface && pSurface->IsLost() == DDERR_SURFACELOST;
}

// A copy of the font (from its LOGFONT), selected into hdc; the previous font is returned
// through *phOld. Null when there is no font to copy.
HFONT SelectFontCopy(HDC hdc, HFONT hFont, HGDIOBJ* phOld)
{
    *phOld = NULL;
    // With no font, nothing is selected and the later RestoreFont call does nothing.
    if (!hFont)
        return NULL;
    LOGFONTA lf;
    // GetObjectA returns the number of bytes it wrote, so any other size means hFont is not a
    // font.
    if (GetObjectA(hFont, sizeof lf, &lf) != sizeof lf)
        return NULL;
    HFONT hCopy = CreateFontIndirectA(&lf);
    // If the copy cannot be made, *phOld stays NULL and the null return makes RestoreFont skip its
    // work.
    if (hCopy)
        *phOld = SelectObject(hdc, hCopy);
    return hCopy;
}

// The previous font is selected back before the copy is deleted, so the copy is never deleted
// while it is still selected into the DC.
void RestoreFont(HDC hdc, HFONT hCopy, HGDIOBJ hOld)
{
    if (!hCopy)
        return;
    SelectObject(hdc, hOld);
    DeleteObject(hCopy);
}

}  // namespace

// ---- process-wide placement ----

void DetectWindowsVersion()
{
    // GetVersion keeps the major number in the low byte of its low word and the minor number in
    // the high byte. For example, 6.1 gives major 6 and minor 1, which selects the Windows 7
    // table.
    const DWORD dwVersion = GetVersion();
    const DWORD dwMajor = LOBYTE(LOWORD(dwVersion));
    const DWORD dwMinor = HIBYTE(LOWORD(dwVersion));
    if (dwMajor == 6 && dwMinor == 0) {
        DebugTrace("GetVersion Vista");
        g_Placement = kPlacementXP;
    } else if (dwMajor >= 6 && dwMinor >= 1) {
        DebugTrace("GetVersion Windows 7");
        g_Placement = kPlacementWindows7;
    } else {
        DebugTrace("GetVersion XP or 2000");
        g_Placement = kPlacementXP;
    }
}

// The placement is returned by value, so a later DetectWindowsVersion does not change what a
// caller already holds.
SurfacePlacement CurrentSurfacePlacement()
{
    return g_Placement;
}

// Only RGB formats map to a code; FOURCC and other non-RGB formats give unknown. 16-bit formats
// are told apart only by the red mask: 0xF800 means 5-6-5, and any other mask is taken as 5-5-5.
LONG PixelFormatCode(const DDPIXELFORMAT& ddpf)
{
    if (!(ddpf.dwFlags & DDPF_RGB))
        return PIXEL_FORMAT_UNKNOWN;
    switch (ddpf.dwRGBBitCount) {
    case 16:
        return ddpf.dwRBitMask == 0xF800 ? PIXEL_FORMAT_RGB565 : PIXEL_FORMAT_RGB555;
    case 32:
        return PIXEL_FORMAT_RGB32;
    case 24:
        return PIXEL_FORMAT_RGB24;
    default:
        return PIXEL_FORMAT_UNKNOWN;
    }
}

// ---- object ----

CVideoRenderer::CVideoRenderer()
    : m_nRefCount(1), m_bResetting(0), m_hWnd(NULL), m_nMaxChannel(RENDERER_MAX_CHANNEL),
      m_nChannelCount(0), m_nPixelFormat(PIXEL_FORMAT_RGB32), m_pDD(nullptr), m_pddsFrontBuffer(nullptr),
      m_pddsDCBuffer(), m_pddsDCBufferSub(), m_pddsDCBufferSubVram(), m_pddsYuvBuffer(), m_YuvBufSize(),
      m_DCBufSize(), m_nSurfaceType(), m_hChannelWnd(), m_bWrongMode(0)
{
    // Every channel slot gets its lock at construction, so CreateTileSurface and the Release*
    // methods can lock a slot before AddChannel fills it.
    for (CRITICAL_SECTION& cs : m_csChannel)
        InitializeCriticalSection(&cs);
    InitializeCriticalSection(&m_csRenderer);
}

CVideoRenderer::~CVideoRenderer()
{
    // ReleaseAllSurfaces takes no lock, so the critical sections can be deleted right after it. By
    // then no other thread may be using the object.
    ReleaseAllSurfaces();
    for (CRITICAL_SECTION& cs : m_csChannel)
        DeleteCriticalSection(&cs);
    DeleteCriticalSection(&m_csRenderer);
}

LONG CVideoRenderer::AddRef()
{
    return ++m_nRefCount;
}

// The call that brings the count to zero deletes the object and returns 0. Nothing may touch the
// object after that call.
LONG CVideoRenderer::Release()
{
    if (--m_nRefCount > 0)
        return m_nRefCount;
    delete this;
    return 0;
}

// ---- set-up ----

BOOL CVideoRenderer::InitDirectDraw(HWND hWnd, int, int, int)
{
    // The version check runs again on each call, so g_Placement is up to date before its caps are
    // read below. The size and type arguments are not used.
    DetectWindowsVersion();
    m_hWnd = hWnd;

    HRESULT hr;
    // On failure m_pDD stays null, and CreateTileSurface then refuses every channel.
    if (FAILED(hr = DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&m_pDD), IID_IDirectDraw7, NULL))) {
        m_pDD = nullptr;
        DebugTrace("FAILED(hr = DirectDrawCreateEx(NULL, (VOID**)&m_pDD, IID_IDirectDraw7, NULL))");
        return FALSE;
    }
    // DDSCL_NORMAL means windowed use. DDSCL_MULTITHREADED is set because channels are drawn under
    // separate locks and call into the same DirectDraw object.
    if (FAILED(hr = m_pDD->SetCooperativeLevel(hWnd, DDSCL_NORMAL | DDSCL_MULTITHREADED))) {
        DebugTrace("FAILED(hr = m_pDD->SetCooperativeLevel(hWnd, DDSCL_NORMAL|DDSCL_MULTITHREADED))");
        return FALSE;
    }

    DDSURFACEDESC2 ddsd;
    std::memset(&ddsd, 0, sizeof ddsd);
    ddsd.dwSize = sizeof ddsd;
    ddsd.dwFlags = DDSD_CAPS;
    ddsd.ddsCaps.dwCaps = g_Placement.dwPrimaryCaps;
    if (FAILED(hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, NULL))) {
        m_pddsFrontBuffer = nullptr;
        DebugTrace("(FAILED(hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, NULL))");
        // The retry drops the memory placement and lets DirectDraw choose where the primary goes.
        ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (FAILED(hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, NULL))) {
            m_pddsFrontBuffer = nullptr;
            DebugTrace("(FAILED(hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, NULL)) SYSTEM MEMORY");
            return FALSE;
        }
    }

    // The format is set to unknown first, so a failed GetDisplayMode leaves it unknown. DrawRGB
    // later fills it from a locked RGB surface while the value is below zero.
    m_nPixelFormat = PIXEL_FORMAT_UNKNOWN;
    DDSURFACEDESC2 mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dwSize = sizeof mode;
    if (SUCCEEDED(m_pDD->GetDisplayMode(&mode)))
        m_nPixelFormat = PixelFormatCode(mode.ddpfPixelFormat);

    // The clipper is bound to hWnd, so every blit to the primary is clipped to that window.
    IDirectDrawClipper* pcClipper = nullptr;
    if (FAILED(hr = m_pDD->CreateClipper(0, &pcClipper, NULL))) {
        DebugTrace("(FAILED(hr = m_pDD->CreateClipper(0, &pcClipper, NULL))");
        return FALSE;
    }
    if (FAILED(hr = pcClipper->SetHWnd(0, hWnd))) {
        pcClipper->Release();
        DebugTrace("(FAILED(hr = pcClipper->SetHWnd(0, hWnd))");
        return FALSE;
    }
    if (FAILED(hr = m_pddsFrontBuffer->SetClipper(pcClipper))) {
        pcClipper->Release();
        DebugTrace("(FAILED(hr = m_pddsFrontBuffer->SetClipper(pcClipper))");
        return FALSE;
    }
    pcClipper->Release();   // the primary keeps its own reference
    ClearFrontBuffer();
    return TRUE;
}

// Channels are numbered in the order they are added. Surfaces of 1x1 are made at once, and real
// sizes arrive with the first CheckTileSurface. The count goes up only after the slot is set up,
// so loops over m_nChannelCount never see a half-filled channel. The channel is added even when
// this first creation fails.
int CVideoRenderer::AddChannel(HWND hWndChannel, int nSurfaceType)
{
    const int nChannel = m_nChannelCount;
    if (nChannel >= m_nMaxChannel)
        return 0;
    m_hChannelWnd[nChannel] = hWndChannel;
    m_nSurfaceType[nChannel] = nSurfaceType;
    CreateTileSurface(nChannel, 1, 1, 1, 1);
    m_nChannelCount = nChannel + 1;
    return nChannel;
}

BOOL CVideoRenderer::CreateTileSurface(int nChannel, int nSrcWidth, int nSrcHeight, int nViewWidth,
                                       int nViewHeight)
{
    // The channel lock is held through both halves. ClearYuvBuffer and ClearDCBuffer below can
    // take m_csRenderer inside it, so the lock order is channel first, then renderer.
    TRACE_LOCK(lock, &m_csChannel[nChannel], nChannel);

    // Picture side.
    if (nSrcWidth == 0 || nSrcHeight == 0) {
        SafeRelease(m_pddsYuvBuffer[nChannel]);
        m_YuvBufSize[nChannel] = {0, 0};
        DebugTrace("CVideoRenderer::CreateTileSurface Failed - nSrcWidth == 0 nChannel(a%d)", nChannel);
        return FALSE;
    }
    if (!m_pDD)
        return FALSE;
    // A surface whose size matches is kept with its content. Otherwise the size is set to 0x0
    // before the new surface is made. A failed creation therefore leaves a size that matches no
    // real picture, and the next CheckTileSurface tries again.
    if (!m_pddsYuvBuffer[nChannel] || m_YuvBufSize[nChannel].cx != nSrcWidth ||
        m_YuvBufSize[nChannel].cy != nSrcHeight) {
        SafeRelease(m_pddsYuvBuffer[nChannel]);
        m_YuvBufSize[nChannel] = {0, 0};
        DDSURFACEDESC2 ddsd;
        std::memset(&ddsd, 0, sizeof ddsd);
        ddsd.dwSize = sizeof ddsd;
        ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        ddsd.dwWidth = static_cast<DWORD>(nSrcWidth);
        ddsd.dwHeight = static_cast<DWORD>(nSrcHeight);
        // No pixel format is given, so the picture surface takes the display's format. DrawRGB
        // relies on this when it reads the bit count from the surface.
        ddsd.ddsCaps.dwCaps = g_Placement.dwPictureCaps;
        if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pddsYuvBuffer[nChannel], NULL))) {
            m_pddsYuvBuffer[nChannel] = nullptr;
            DebugTrace("CVideoRenderer::CreateTileSurface Failed - m_pddsYuvBuffer : nChannel(a%d)", nChannel);
            return FALSE;
        }
        m_YuvBufSize[nChannel] = {nSrcWidth, nSrcHeight};
        ClearYuvBuffer(nChannel);
    }

    // View side.
    if (nViewWidth == 0 || nViewHeight == 0) {
        SafeRelease(m_pddsDCBuffer[nChannel]);
        m_DCBufSize[nChannel] = {0, 0};
        SafeRelease(m_pddsDCBufferSub[nChannel]);
        SafeRelease(m_pddsDCBufferSubVram[nChannel]);
        DebugTrace("CVideoRenderer::CreateTileSurface Failed - nViewWidth == 0 nChannel(a%d)", nChannel);
        return FALSE;
    }
    // Only the main view surface and its size are tested here; the other two view surfaces are
    // assumed to exist with it.
    if (m_pddsDCBuffer[nChannel] && m_DCBufSize[nChannel].cx == nViewWidth &&
        m_DCBufSize[nChannel].cy == nViewHeight)
        return TRUE;

    SafeRelease(m_pddsDCBuffer[nChannel]);
    SafeRelease(m_pddsDCBufferSub[nChannel]);
    SafeRelease(m_pddsDCBufferSubVram[nChannel]);
    m_DCBufSize[nChannel] = {0, 0};

    DDSURFACEDESC2 ddsd;
    std::memset(&ddsd, 0, sizeof ddsd);
    ddsd.dwSize = sizeof ddsd;
    ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    ddsd.dwWidth = static_cast<DWORD>(nViewWidth);
    ddsd.dwHeight = static_cast<DWORD>(nViewHeight);
    const LONG nType = m_nSurfaceType[nChannel];
    // Surface types 1 and 2 ask for a YUY2 or YV12 view surface in video memory. Every other type
    // uses the display format with the placement caps.
    if (nType == 1 || nType == 2) {
        ddsd.dwFlags |= DDSD_PIXELFORMAT;
        ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        ddsd.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        ddsd.ddpfPixelFormat.dwFourCC = nType == 1 ? FOURCC_YUY2 : FOURCC_YV12;
        ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    } else {
        ddsd.ddsCaps.dwCaps = g_Placement.dwDCBufferCaps;
    }

    if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pddsDCBuffer[nChannel], NULL))) {
        m_pddsDCBuffer[nChannel] = nullptr;
        DebugTrace("CVideoRenderer::CreateTileSurface Failed - m_pddsDCBuffer : nChannel(a%d)", nChannel);
        // The fallback keeps the size and any FOURCC format and drops only the memory placement.
        ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pddsDCBuffer[nChannel], NULL))) {
            m_pddsDCBuffer[nChannel] = nullptr;
            DebugTrace("CVideoRenderer::CreateTileSurface2 Failed - m_pddsDCBuffer : nChannel(a%d)", nChannel);
            return FALSE;
        }
    }
    // The same description is reused, so both extra surfaces get the view's size and, for types 1
    // and 2, its FOURCC format.
    ddsd.ddsCaps.dwCaps = g_Placement.dwDCSubCaps;
    if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pddsDCBufferSub[nChannel], NULL))) {
        m_pddsDCBufferSub[nChannel] = nullptr;
        DebugTrace("CVideoRenderer::CreateTileSurface Failed - m_pddsDCBufferSub : nChannel(a%d)", nChannel);
        return FALSE;
    }
    ddsd.ddsCaps.dwCaps = g_Placement.dwDCSubVramCaps;
    if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pddsDCBufferSubVram[nChannel], NULL))) {
        m_pddsDCBufferSubVram[nChannel] = nullptr;
        DebugTrace("CVideoRenderer::CreateTileSurface Failed - m_pddsDCBufferSubVram : nChannel(a%d)", nChannel);
        ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pddsDCBufferSubVram[nChannel], NULL))) {
            m_pddsDCBufferSubVram[nChannel] = nullptr;
            DebugTrace("CVideoRenderer::CreateTileSurface2 Failed - m_pddsDCBufferSubVram : nChannel(a%d)",
                       nChannel);
            return FALSE;
        }
    }
    ClearOverlaySurfaces(nChannel);
    // The view size is written only after all three surfaces exist. Any earlier return leaves 0x0,
    // so the next CheckTileSurface builds the whole view side again.
    m_DCBufSize[nChannel] = {nViewWidth, nViewHeight};
    ClearDCBuffer(nChannel);
    return TRUE;
}

// When all five surfaces exist and both sizes match, only lost surfaces are restored, and the
// result of that restore is returned. Otherwise the surfaces are re-created and FALSE is returned
// even if creation worked, so the current frame is skipped and the next frame draws on the new
// surfaces.
BOOL CVideoRenderer::CheckTileSurface(int nChannel, int nSrcWidth, int nSrcHeight, int nViewWidth,
                                      int nViewHeight)
{
    if (m_pddsYuvBuffer[nChannel] && m_pddsDCBuffer[nChannel] && m_pddsDCBufferSub[nChannel] &&
        m_pddsDCBufferSubVram[nChannel] && m_pddsFrontBuffer && m_YuvBufSize[nChannel].cx == nSrcWidth &&
        m_YuvBufSize[nChannel].cy == nSrcHeight && m_DCBufSize[nChannel].cx == nViewWidth &&
        m_DCBufSize[nChannel].cy == nViewHeight)
        return RestoreTileSurface(nChannel);

    CreateTileSurface(nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight);
    DebugTrace("CVideoRenderer:: m_YuvBufSize[nChannel](%d, %d), m_DCBufSize[nChannel](%d, %d)",
               static_cast<int>(m_YuvBufSize[nChannel].cx), static_cast<int>(m_YuvBufSize[nChannel].cy),
               static_cast<int>(m_DCBufSize[nChannel].cx), static_cast<int>(m_DCBufSize[nChannel].cy));
    DebugTrace("CVideoRenderer::CheckTileSurface( nChannel(%d), nSrcWidth(%d), nSrcHeight(%d), "
               "nViewWidth(%d), nViewHeight(%d) )",
               nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight);
    return FALSE;
}

// Only the picture surface is dropped. The next draw's CheckTileSurface sees it missing and makes
// it again at the frame's size.
BOOL CVideoRenderer::ReleaseYuvSurface(int nChannel)
{
    TRACE_LOCK(lock, &m_csChannel[nChannel], nChannel);
    SafeRelease(m_pddsYuvBuffer[nChannel]);
    m_YuvBufSize[nChannel] = {0, 0};
    return TRUE;
}

BOOL CVideoRenderer::ReleaseTileSurface(int nChannel)
{
    TRACE_LOCK(lock, &m_csChannel[nChannel], nChannel);
    SafeRelease(m_pddsYuvBuffer[nChannel]);
    m_YuvBufSize[nChannel] = {0, 0};
    SafeRelease(m_pddsDCBuffer[nChannel]);
    SafeRelease(m_pddsDCBufferSub[nChannel]);
    m_DCBufSize[nChannel] = {0, 0};
    SafeRelease(m_pddsDCBufferSubVram[nChannel]);
    return TRUE;
}

void CVideoRenderer::ReleaseAllSurfaces()
{
    // All m_nMaxChannel slots are walked, not only the added ones; SafeRelease skips slots that
    // are empty.
    for (int i = 0; i < m_nMaxChannel; ++i) {
        SafeRelease(m_pddsYuvBuffer[i]);
        SafeRelease(m_pddsDCBuffer[i]);
        SafeRelease(m_pddsDCBufferSub[i]);
        SafeRelease(m_pddsDCBufferSubVram[i]);
    }
    SafeRelease(m_pddsFrontBuffer);
    if (m_pDD) {
        m_pDD->Release();
        m_pDD = nullptr;
    }
    // DirectDraw objects retired by RebuildDirectDraw are released only here, after every surface.
    // Tiles that were busy during a rebuild can still hold surfaces those objects made.
    for (IDirectDraw7* pDD : m_RetiredDD)
        pDD->Release();
    m_RetiredDD.clear();
}

BOOL CVideoRenderer::ClearFrontBuffer()
{
    if (m_pddsFrontBuffer)
        ColourFill(m_pddsFrontBuffer, 0);
    return TRUE;
}

// The tile is restored first, so the fill goes to a surface that is not lost. FALSE means the
// restore was declined, either while the screen saver runs or after the primary was rebuilt.
BOOL CVideoRenderer::ClearDCBuffer(int nChannel)
{
    if (!RestoreTileSurface(nChannel))
        return FALSE;
    if (m_pddsDCBuffer[nChannel])
        ColourFill(m_pddsDCBuffer[nChannel], RENDERER_GREY);
    return TRUE;
}

BOOL CVideoRenderer::ClearYuvBuffer(int nChannel)
{
    if (!RestoreTileSurface(nChannel))
        return FALSE;
    if (m_pddsYuvBuffer[nChannel])
        ColourFill(m_pddsYuvBuffer[nChannel], RENDERER_GREY);
    return TRUE;
}

BOOL CVideoRenderer::ClearOverlaySurfaces(int nChannel)
{
    // Both extra surfaces must exist; otherwise nothing is filled.
    if (!m_pddsDCBufferSub[nChannel] || !m_pddsDCBufferSubVram[nChannel])
        return FALSE;
    ColourFill(m_pddsDCBufferSub[nChannel], RENDERER_COLOUR_KEY);
    ColourFill(m_pddsDCBufferSubVram[nChannel], RENDERER_COLOUR_KEY);
    return TRUE;
}

// The DC comes from the first text surface, not from the view surface. Every DC returned here must
// go back through ReleaseSurfaceDC with the same channel.
HDC CVideoRenderer::GetSurfaceDC(int nChannel)
{
    if (m_bResetting || !m_pddsDCBufferSub[nChannel])
        return NULL;
    HDC hdc = NULL;
    if (FAILED(m_pddsDCBufferSub[nChannel]->GetDC(&hdc)))
        return NULL;
    return hdc;
}

void CVideoRenderer::ReleaseSurfaceDC(HDC hdc, int nChannel)
{
    if (m_bResetting || !hdc || !m_pddsDCBufferSub[nChannel])
        return;
    m_pddsDCBufferSub[nChannel]->ReleaseDC(hdc);
}

// An unknown format falls to the default, the same FOURCC as 32-bit RGB.
DWORD CVideoRenderer::GetSurfaceFormat() const
{
    switch (m_nPixelFormat) {
    case PIXEL_FORMAT_RGB565:
        return FOURCC_R565;
    case PIXEL_FORMAT_RGB555:
        return FOURCC_R555;
    case PIXEL_FORMAT_RGB24:
        return FOURCC_BGR3;
    default:
        return FOURCC_BGRA;
    }
}

// ---- drawing ----

BOOL CVideoRenderer::DrawRGB(IDirectDrawSurface7** ppSrcSurface, int nChannel, int nSrcWidth, int nSrcHeight,
                             int nViewWidth, int nViewHeight, const RECT* pZoomRect, BOOL)
{
    // The order matters. CheckTileSurface may re-create surfaces and return FALSE, and the blit
    // runs only on surfaces that already fitted this frame.
    if (m_bResetting)
        return FALSE;
    if (!CheckTileSurface(nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight))
        return FALSE;
    return BlitToView(ppSrcSurface, nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight, pZoomRect);
}

// pZoomRect is given in percent of the source. For example, with a 720-wide source, left 25 and
// right 75 give source columns 180 to 540. The multiply happens before the integer division.
BOOL CVideoRenderer::BlitToView(IDirectDrawSurface7** ppSrcSurface, int nChannel, int nSrcWidth, int nSrcHeight,
                                int nViewWidth, int nViewHeight, const RECT* pZoomRect)
{
    RECT rcDest = {0, 0, nViewWidth, nViewHeight};
    RECT rcSrc = {0, 0, nSrcWidth, nSrcHeight};
    if (pZoomRect) {
        rcSrc.left = pZoomRect->left * nSrcWidth / 100;
        rcSrc.top = pZoomRect->top * nSrcHeight / 100;
        rcSrc.right = pZoomRect->right * nSrcWidth / 100;
        rcSrc.bottom = pZoomRect->bottom * nSrcHeight / 100;
    }

    for (int nAttempt = 0; nAttempt < kMaxBlitAttempts; ++nAttempt) {
        IDirectDrawSurface7* pDest = m_pddsDCBuffer[nChannel];
        // With no view surface there is nothing to draw into, and the frame counts as done.
        if (!pDest)
            return TRUE;
        const HRESULT hr = pDest->Blt(&rcDest, *ppSrcSurface, &rcSrc, DDBLT_WAIT, NULL);
        if (hr == DD_OK)
            return TRUE;
        // Each still-drawing retry uses one of the 16 attempts. If all attempts are used, FALSE is
        // returned.
        if (hr == DDERR_WASSTILLDRAWING)
            continue;
        if (hr == DDERR_SURFACELOST) {
            DebugTrace("CVideoRenderer::DrawRGB() channel(%d) DDERR_SURFACELOST", nChannel);
            RestoreTileSurface(nChannel);
            continue;
        }
        // Any other failure: re-create the picture surface for the next frame.
        m_YuvBufSize[nChannel] = {0, 0};
        // Nothing was drawn, yet TRUE is returned. The cleared picture size makes CheckTileSurface
        // re-create only the picture surface, because the view size still matches.
        CheckTileSurface(nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight);
        return TRUE;
    }
    return FALSE;
}

BOOL CVideoRenderer::DrawRGB(const BYTE* pPixels, int nChannel, int nSrcWidth, int nSrcHeight, int nViewWidth,
                             int nViewHeight, const RECT* pZoomRect, BOOL)
{
    // The source rows must be tightly packed and in the surface's format. For example, a 640-wide
    // 32-bit picture gives rows of 2560 bytes, while the destination advances by lPitch.
    if (m_bResetting || !CheckTileSurface(nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight) ||
        !m_pddsYuvBuffer[nChannel])
        return FALSE;

    IDirectDrawSurface7* pSurface = m_pddsYuvBuffer[nChannel];
    DDSURFACEDESC2 ddsd;
    std::memset(&ddsd, 0, sizeof ddsd);
    ddsd.dwSize = sizeof ddsd;
    if (FAILED(pSurface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL)))
        return FALSE;
    if (m_nPixelFormat < 0 && (ddsd.ddpfPixelFormat.dwFlags & DDPF_RGB))
        m_nPixelFormat = PixelFormatCode(ddsd.ddpfPixelFormat);

    // The surface was created at this picture size, so the rows fit it.
    const size_t nRowBytes = static_cast<size_t>(nSrcWidth) * (ddsd.ddpfPixelFormat.dwRGBBitCount / 8);
    const BYTE* pSrc = pPixels;
    BYTE* pDst = static_cast<BYTE*>(ddsd.lpSurface);
    for (int y = 0; y < nSrcHeight; ++y) {
        std::memcpy(pDst, pSrc, nRowBytes);
        pSrc += nRowBytes;
        pDst += ddsd.lPitch;
    }
    if (FAILED(pSurface->Unlock(NULL)))
        return FALSE;
    // The tile was checked above; only the blit is left.
    return BlitToView(&m_pddsYuvBuffer[nChannel], nChannel, nSrcWidth, nSrcHeight, nViewWidth, nViewHeight,
                      pZoomRect);
}

// When pTexts[0] is non-empty, pTexts is read as six pointers, any of which may be null or empty.
// pColors, if given, is read as six colours. The text is drawn into the source surface itself
// before the blit.
BOOL CVideoRenderer::PresentWithText(const RECT* pDestRect, IDirectDrawSurface7* pSrcSurface, const RECT* pSrcRect,
                                     const char* const* pTexts, const COLORREF* pColors, HFONT pFont)
{
    if (m_bResetting || !pSrcSurface)
        return FALSE;
    TRACE_LOCK(lock, &m_csRenderer, 1000);

    if (pTexts && pTexts[0] && pTexts[0][0]) {
        // The text rectangle uses the destination's size, inset by 3 pixels, in the source
        // surface's coordinates. For example, a 320x240 destination gives {3, 3, 317, 237}.
        RECT rcText = {3, 3, pDestRect->right - pDestRect->left - 3, pDestRect->bottom - pDestRect->top - 3};
        HDC hdc = NULL;
        if (SUCCEEDED(pSrcSurface->GetDC(&hdc))) {
            // Slot i decides the position: slots 0 to 2 are top left, top centre and top right,
            // and slots 3 to 5 are the same along the bottom.
            static const UINT kFormats[6] = {
                DT_SINGLELINE,          DT_SINGLELINE | DT_CENTER,             DT_SINGLELINE | DT_RIGHT,
                DT_SINGLELINE | DT_BOTTOM, DT_SINGLELINE | DT_BOTTOM | DT_CENTER, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT};
            SetBkMode(hdc, TRANSPARENT);
            HGDIOBJ hOld = NULL;
            HFONT hCopy = SelectFontCopy(hdc, pFont, &hOld);
            for (int i = 0; i < 6; ++i) {
                if (!pTexts[i] || !pTexts[i][0])
                    continue;
                SetTextColor(hdc, pColors ? pColors[i] : 0);
                RECT rc = rcText;
                DrawTextA(hdc, pTexts[i], -1, &rc, kFormats[i]);
            }
            RestoreFont(hdc, hCopy, hOld);
            pSrcSurface->ReleaseDC(hdc);
        }
    }

    HRESULT hr = DD_OK;
    if (m_pddsFrontBuffer) {
        // DDBLT_ASYNC queues the blit without waiting. Only DDERR_WASSTILLDRAWING gives FALSE;
        // every other result, failures included, gives TRUE.
        hr = m_pddsFrontBuffer->Blt(const_cast<RECT*>(pDestRect), pSrcSurface, const_cast<RECT*>(pSrcRect),
                                    DDBLT_ASYNC, NULL);
        // Each surface is restored only if it is itself lost. This frame is not drawn again.
        if (hr == DDERR_SURFACELOST) {
            if (IsSurfaceLost(pSrcSurface))
                pSrcSurface->Restore();
            if (IsSurfaceLost(m_pddsFrontBuffer))
                m_pddsFrontBuffer->Restore();
        }
    }
    return hr == DDERR_WASSTILLDRAWING ? FALSE : TRUE;
}

// The first text surface of the channel is blitted to the primary. On DDERR_INVALIDRECT the view
// side is re-created with pSrcRect's right and bottom as the view size, so {0, 0, 400, 300} gives
// a 400x300 view, and the picture size stays as it was.
BOOL CVideoRenderer::PresentTile(const RECT* pDestRect, int nChannel, const RECT* pSrcRect)
{
    if (m_bResetting || !m_pddsDCBufferSub[nChannel] || !m_pddsFrontBuffer)
        return FALSE;
    const HRESULT hr = m_pddsFrontBuffer->Blt(const_cast<RECT*>(pDestRect), m_pddsDCBufferSub[nChannel],
                                              const_cast<RECT*>(pSrcRect), DDBLT_WAIT, NULL);
    if (hr == DDERR_SURFACELOST)
        RestoreTileSurface(nChannel);
    else if (hr == DDERR_INVALIDRECT)
        CreateTileSurface(nChannel, m_YuvBufSize[nChannel].cx, m_YuvBufSize[nChannel].cy, pSrcRect->right,
                          pSrcRect->bottom);
    return hr == DDERR_WASSTILLDRAWING ? FALSE : TRUE;
}

void CVideoRenderer::DrawStatusText(int nChannel, const RECT* pWndRect, const char* pszText, HFONT pFont)
{
    // Painting happens only for surface type 0, but the tile is presented for every type.
    const int w = pWndRect->right - pWndRect->left;
    const int h = pWndRect->bottom - pWndRect->top;
    if (w <= 0 || h <= 0)
        return;
    RECT rc = {0, 0, w, h};

    if (m_nSurfaceType[nChannel] == 0) {
        ClearDCBuffer(nChannel);
        // With no view surface, surfaces are made with the window size as both the picture size
        // and the view size.
        if (!m_pddsDCBuffer[nChannel])
            CheckTileSurface(nChannel, w, h, w, h);
        if (HDC hdc = GetSurfaceDC(nChannel)) {
            SetTextColor(hdc, 0);
            SetBkMode(hdc, TRANSPARENT);
            HBRUSH hBrush = CreateSolidBrush(RENDERER_GREY);
            FillRect(hdc, &rc, hBrush);
            DeleteObject(hBrush);
            HGDIOBJ hOld = NULL;
            HFONT hCopy = SelectFontCopy(hdc, pFont, &hOld);
            RECT rcText = rc;
            // The text starts 10 pixels above the middle. For example, a window 240 pixels high
            // puts the top of the text at 110, centred across the width.
            rcText.top = h / 2 - 10;
            if (pszText)
                DrawTextA(hdc, pszText, -1, &rcText, DT_CENTER | DT_WORDBREAK);
            RestoreFont(hdc, hCopy, hOld);
            ReleaseSurfaceDC(hdc, nChannel);
        }
    }
    PresentTile(pWndRect, nChannel, &rc);
}

// ---- recovery ----

BOOL CVideoRenderer::RestoreTileSurface(int nChannel)
{
    // Layers are restored in order: the picture surface, the three view surfaces, then the
    // primary. Each one is restored only if lost, and always under m_csRenderer. Failures of the
    // first four are only logged; FALSE comes only from the screen saver check or from a primary
    // that cannot be restored.
    if (ScreenSaverRunning())
        return FALSE;

    if (IsSurfaceLost(m_pddsYuvBuffer[nChannel])) {
        TRACE_LOCK(lock, &m_csRenderer, 1000);
        OutputDebugStringA("DDERR_SURFACELOST= pddsYuvBuffer\n");
        const HRESULT hr = m_pddsYuvBuffer[nChannel]->Restore();
        // The message is posted at most once, because m_bWrongMode is never cleared in this file.
        // wParam carries the HRESULT.
        if (hr == DDERR_WRONGMODE && !m_bWrongMode) {
            DebugTrace("****** CVideoRenderer::RestoreTileSurface : DDERR_WRONGMODE ***** nChannel(%d)", nChannel);
            PostMessageA(m_hChannelWnd[nChannel], WM_DDRAW_WRONGMODE, static_cast<WPARAM>(static_cast<DWORD>(DDERR_WRONGMODE)),
                         0);
            m_bWrongMode = 1;
        }
        if (hr != DD_OK) {
            char szText[64];
            // Once wrong mode has been seen, every later restore failure is logged as a wrong-mode
            // error.
            if (m_bWrongMode)
                std::strcpy(szText, "Wrong Mode Error\n");
            else
                std::snprintf(szText, sizeof szText, "RestoreSurface Error : %ld\n", static_cast<long>(hr));
            OutputDebugStringA(szText);
            OutputDebugStringA("CVideoRenderer::RestoreTileSurface()");
        }
    }

    struct {
        IDirectDrawSurface7* pSurface;
        const char* pszFailure;
    } const layers[] = {
        {m_pddsDCBuffer[nChannel], "DD_OK!=m_pddsDCBuffer[nChannel]->Restore()"},
        {m_pddsDCBufferSub[nChannel], "DD_OK!=m_pddsDCBufferSub[nChannel]->Restore()"},
        {m_pddsDCBufferSubVram[nChannel], "DD_OK!=m_pddsDCBufferSubVram[nChannel]->Restore()"},
    };
    for (const auto& layer : layers) {
        if (!IsSurfaceLost(layer.pSurface))
            continue;
        TRACE_LOCK(lock, &m_csRenderer, 1000);
        if (layer.pSurface->Restore() != DD_OK)
            DebugTrace("%s", layer.pszFailure);
    }

    if (IsSurfaceLost(m_pddsFrontBuffer)) {
        TRACE_LOCK(lock, &m_csRenderer, 1000);
        // Another thread may have restored or rebuilt it while this one waited.
        if (IsSurfaceLost(m_pddsFrontBuffer)) {
            OutputDebugStringA("DDERR_SURFACELOST= pddsFrontBuffer\n");
            if (m_pddsFrontBuffer->Restore() != DD_OK) {
                // The rebuild runs while m_csRenderer is still held. The FALSE return makes the
                // caller skip this frame.
                RebuildDirectDraw(nChannel);
                return FALSE;
            }
        }
    }
    return TRUE;
}

void CVideoRenderer::RebuildDirectDraw(int nChannel)
{
    // Runs under m_csRenderer, often from a thread that holds its own tile lock. Another tile's
    // owner may be waiting for m_csRenderer while it holds its tile lock, so the other tiles'
    // locks are only tried, for a short while each. The tiles locked here are rebuilt now and
    // stay locked until the end; a tile whose lock stays busy is left to its owner: its sizes
    // are cleared, so that its next CheckTileSurface re-creates its surfaces on the new
    // DirectDraw object.
    m_bResetting = 1;
    // There is one flag per added channel, recording whether its lock was taken here.
    std::vector<char> locked(static_cast<size_t>(m_nChannelCount), 0);
    for (int i = 0; i < m_nChannelCount; ++i) {
        const DWORD dwStart = GetTickCount();
        // The assignment records the outcome of each try, with a 1 ms pause between tries. The
        // unsigned subtraction of tick counts stays right across a tick wrap. The calling thread's
        // own tile lock is taken at once, because a critical section can be entered again by the
        // thread that owns it.
        while (!(locked[i] = TryEnterCriticalSection(&m_csChannel[i]) != FALSE) &&
               GetTickCount() - dwStart < kRebuildTileLockWaitMs)
            Sleep(1);
        if (locked[i]) {
            SafeRelease(m_pddsDCBuffer[i]);
            SafeRelease(m_pddsDCBufferSub[i]);
            SafeRelease(m_pddsYuvBuffer[i]);
        }
    }

    // The old object is retired, not released, because tiles whose locks stayed busy still hold
    // surfaces it made.
    SafeRelease(m_pddsFrontBuffer);
    if (m_pDD) {
        m_RetiredDD.push_back(m_pDD);
        m_pDD = nullptr;
    }
    // InitDirectDraw makes the new object, primary and clipper, and reads the display format
    // again. It ignores the size and type arguments.
    InitDirectDraw(m_hWnd, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), m_nSurfaceType[nChannel]);

    for (int i = 0; i < m_nChannelCount; ++i) {
        RECT rcWnd = {0, 0, 0, 0};
        GetWindowRect(m_hChannelWnd[i], &rcWnd);
        const int nWndWidth = rcWnd.right - rcWnd.left;
        const int nWndHeight = rcWnd.bottom - rcWnd.top;
        // The picture size is saved before both sizes are cleared. CheckTileSurface then finds no
        // match, so CreateTileSurface rebuilds the tile at the saved picture size and the window's
        // size.
        const SIZE picture = m_YuvBufSize[i];
        m_YuvBufSize[i] = {0, 0};
        m_DCBufSize[i] = {0, 0};
        if (!locked[i])
            continue;
        CheckTileSurface(i, picture.cx, picture.cy, nWndWidth, nWndHeight);
        char szText[128];
        std::snprintf(szText, sizeof szText, "Channel : %d, w:%d, h:%d, ww:%d, sh:%d\n", i,
                      static_cast<int>(picture.cx), static_cast<int>(picture.cy), nWndWidth, nWndHeight);
        OutputDebugStringA(szText);
        // This leaves only the entry taken above, after the tile has been rebuilt. The caller's
        // own earlier entry still stands.
        LeaveCriticalSection(&m_csChannel[i]);
    }
    // m_bResetting is cleared only after every locked tile has been rebuilt, so drawing calls stay
    // turned away until then.
    m_bResetting = 0;
    DebugTrace("if(DD_OK!=m_pddsFrontBuffer->Restore())");
}

// ---- pixel operations ----

BOOL CVideoRenderer::Deinterlace(IDirectDrawSurface7* pSurface, int, int nHeight, int)
{
    // Pictures under 400 lines are left as they are, and TRUE is returned.
    if (nHeight < 400)
        return TRUE;
    if (!pSurface)
        return FALSE;
    DDSURFACEDESC2 ddsd;
    std::memset(&ddsd, 0, sizeof ddsd);
    ddsd.dwSize = sizeof ddsd;
    if (FAILED(pSurface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL)))
        return FALSE;

    uint64_t mask = 0;
    const DDPIXELFORMAT& pf = ddsd.ddpfPixelFormat;
    // For 32-bit pixels the mask clears bit 0 of each byte. For 5-6-5, 0xF7DE clears bits 11, 5
    // and 0, the lowest bit of red, green and blue. For 5-5-5, 0x7BDE clears bits 10, 5 and 0, and
    // the unused bit 15.
    if ((pf.dwFlags & DDPF_RGB) && pf.dwRGBBitCount == 32)
        mask = 0xFEFEFEFEFEFEFEFEull;
    else if ((pf.dwFlags & DDPF_RGB) && pf.dwRGBBitCount == 16)
        mask = pf.dwRBitMask == 0xF800 ? 0xF7DEF7DEF7DEF7DEull : 0x7BDE7BDE7BDE7BDEull;
    // Any other format, such as 24-bit or FOURCC, is unlocked unchanged and counts as success.
    if (!mask) {
        pSurface->Unlock(NULL);
        return TRUE;
    }

    // The picture is never taller than its surface.
    const int nLines = nHeight < static_cast<int>(ddsd.dwHeight) ? nHeight : static_cast<int>(ddsd.dwHeight);
    // The result is not checked, because this function always returns true.
    LineAverageDeinterlace(static_cast<BYTE*>(ddsd.lpSurface), ddsd.lPitch, nLines, mask);
    return FAILED(pSurface->Unlock(NULL)) ? FALSE : TRUE;
}

BYTE* CVideoRenderer::GetDib(int nChannel, BOOL bHasPicture)
{
    // The picture surface is read, and the channel's surface type chooses how its pixels are
    // decoded.
    IDirectDrawSurface7* pSurface = m_pddsYuvBuffer[nChannel];
    if (!pSurface)
        return nullptr;
    // With no picture, both surfaces are filled with grey first, so the image shows the grey fill.
    if (!bHasPicture) {
        ClearYuvBuffer(nChannel);
        ClearDCBuffer(nChannel);
    }

    DDSURFACEDESC2 ddsd;
    std::memset(&ddsd, 0, sizeof ddsd);
    ddsd.dwSize = sizeof ddsd;
    if (FAILED(pSurface->GetSurfaceDesc(&ddsd)))
        return nullptr;
    // The width is rounded down to a multiple of 8, so 722 becomes 720. This keeps each row of W ×
    // 3 bytes a multiple of 4 and keeps YUY2 pixel pairs whole.
    const int W = static_cast<int>(ddsd.dwWidth & ~7u);
    const int H = static_cast<int>(ddsd.dwHeight);
    BYTE* pDib = AllocateDib(W, H);
    if (!pDib)
        return nullptr;

    const LONG nType = m_nSurfaceType[nChannel];
    HRESULT hr;
    std::memset(&ddsd, 0, sizeof ddsd);
    ddsd.dwSize = sizeof ddsd;
    // For type 0 the lock is retried every millisecond until it stops reporting busy, and the
    // number of waits is logged.
    if (nType == 0) {
        int nCount = 0;
        while ((hr = pSurface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL)) == DDERR_SURFACEBUSY) {
            ++nCount;
            Sleep(1);
        }
        DebugTrace("CVideoRenderer::GetDib : DDERR_SURFACEBUSY Cnt(%d)", nCount);
    } else {
        hr = pSurface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL);
    }
    if (hr != DD_OK) {
        if (nType == 0)
            DebugTrace("CVideoRenderer::GetDib( %d, %d ) hr(%d) != DD_OK", nChannel, static_cast<int>(bHasPicture),
                       static_cast<int>(hr));
        FreeDib(pDib);
        return nullptr;
    }

    const BYTE* pBits = static_cast<const BYTE*>(ddsd.lpSurface);
    BYTE* pPixels = pDib + DIB_HEADER_BYTES;
    // A non-RGB surface passes bit count 0, and CopyRgbToDib then writes nothing, so the image
    // keeps its zeroed pixels.
    if (nType == 0)
        CopyRgbToDib(pBits, ddsd.lPitch, (ddsd.ddpfPixelFormat.dwFlags & DDPF_RGB) ? ddsd.ddpfPixelFormat.dwRGBBitCount : 0,
                     ddsd.ddpfPixelFormat.dwRBitMask, W, H, pPixels);
    else if (nType == 1)
        CopyYuy2ToDib(pBits, ddsd.lPitch, W, H, pPixels);
    else if (nType == 2)
        CopyYv12ToDib(pBits, ddsd.lPitch, W, H, pPixels);
    // The caller owns the returned block and must free it with FreeDib, which uses free() to match
    // the calloc in AllocateDib.
    pSurface->Unlock(NULL);
    return pDib;
}

// A null pointer is allowed, because free() does nothing with it.
void CVideoRenderer::FreeDib(BYTE* pDib)
{
    std::free(pDib);
}
