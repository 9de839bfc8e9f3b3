/*
 * Runs the media object of one host video window. A registry of renderers, one per render window,
 * lets several media objects draw as tiles (channels) of one shared renderer; the destructor drops
 * its reference and unregisters a renderer whose count reaches zero. PushVideo is the entry for
 * pushed video: small values are control codes that draw status or repaint, and larger ones are
 * frame records that are checked, unpacked into the statistics fields and dispatched by codec code
 * to a draw path under the tile's lock. SetIVRule turns line rules into direction arrows with
 * BuildArrow and keeps them under the overlay lock for GetArrows. Media keys read and set single
 * fields, hand out snapshots, and reset or release the decoder.
 */
#include "media/media.h"

#include "audio/decode/audio_decoder.h"
#include "common/trace.h"
#include "interface/settings.h"
#include "video/render/video_renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Starting colour of every label slot, set in the constructor and kept until a label-colour key
// replaces it.
const COLORREF kDefaultLabelColour = 0x000A0000;

// Values below this are push control codes or the null page, never the address of a record.
const uintptr_t kLowestRecordAddress = 0x10000;

// A function-local static is built on first use, so the registry exists before any media object
// registers into it, whatever the order of static construction.
std::vector<CVideoRenderer*>& Renderers()
{
    static std::vector<CVideoRenderer*> renderers;
    return renderers;
}

}  // namespace

// ---- renderer registry ----
// No lock of its own: media objects are created and released from one host thread at a time.

CVideoRenderer* FindRenderer(HWND hRenderWnd)
{
    // Linear search by the renderer's window, where the first match wins. Null means the window
    // has no renderer yet, and AttachRenderer then makes one.
    for (CVideoRenderer* pRenderer : Renderers())
        if (pRenderer->m_hWnd == hRenderWnd)
            return pRenderer;
    return nullptr;
}

// There is no duplicate check, so each call adds one entry; AttachRenderer registers only
// renderers it has just created.
void RegisterRenderer(CVideoRenderer* pRenderer)
{
    Renderers().push_back(pRenderer);
}

// Erase-remove drops every entry equal to the pointer; a pointer not in the list leaves it
// unchanged.
void UnregisterRenderer(CVideoRenderer* pRenderer)
{
    auto& renderers = Renderers();
    renderers.erase(std::remove(renderers.begin(), renderers.end(), pRenderer), renderers.end());
}

size_t RendererCount()
{
    return Renderers().size();
}

// ---- codec names ----

const char* VideoCodecName(DWORD nCodecType)
{
    // Each name sits in a slot of 50 characters; the lowest set bit of the known codes wins.
    static const char kNames[8][50] = {"JPEG", "MJPEG", "MP4V", "MP4V_ASP", "PENTA", "DIDA", "H.264",
                                       "unknown"};
    // Bits 0 to 6 map to the first seven names in order. For example, 0x48 has bits 3 and 6 set,
    // so bit 3 wins and gives "MP4V_ASP". A value of 0, or one with only bits 7 and up, gives
    // "unknown".
    for (int bit = 0; bit < 7; ++bit)
        if (nCodecType & (1u << bit))
            return kNames[bit];
    return kNames[7];
}

// ---- arrows of the line rules ----

namespace {

// Single-precision rotation, as the arrow geometry is defined.
struct Vec2 {
    float x, y;
};

// Rotates v by a radians with the usual matrix. For a = pi/2, (x, y) becomes (-y, x), so (1, 0)
// turns into (0, 1).
Vec2 Rotate(Vec2 v, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The integer part of (v + 0.5), saturated to the range of LONG.
LONG RoundCoordinate(float v)
{
    // Adding 0.5 and truncating rounds non-negative values to nearest: 2.5 gives 3 and 2.4 gives
    // 2. For negatives the cast truncates toward zero, so -1.3 becomes -0.8 and then 0.
    const float r = v + 0.5f;
    // The negated comparisons also catch NaN, which fails the first test and yields INT_MIN.
    // Testing against float(INT_MAX), which rounds up to 2^31, keeps the final cast within range.
    if (!(r > static_cast<float>(INT_MIN)))
        return INT_MIN;
    if (!(r < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<LONG>(r);
}

POINT ToPoint(Vec2 v)
{
    return {RoundCoordinate(v.x), RoundCoordinate(v.y)};
}

// Angles are in radians: the shaft's perpendicular, then 30 and 150 degrees for the head strokes.
// The shaft reaches 20 rule units on each side of the segment's midpoint, and each head stroke is
// 6 units long.
const float kHalfPi = 1.57079632679489661923f;
const float kSixthPi = 0.52359877559829887308f;
const float kFiveSixthsPi = 2.61799387799149436538f;
const float kShaftHalfLength = 20.0f;
const float kHeadLength = 6.0f;

// Direction of a line rule: the highest index whose flag is set; with no flag set the arrow
// shows its shaft alone.
LONG RuleDirection(const PAVO_IV_RULE& rule)
{
    // Scans from index 3 down. Flags {1, 0, 1, 0} give 2 (both heads), and flags {1, 0, 0, 0} give
    // 0 (head at p0).
    for (int k = 3; k >= 0; --k)
        if (rule.nDirFlag[k])
            return k;
    return 3;
}

}  // namespace

BOOL BuildArrow(LONG x0, LONG y0, LONG x1, LONG y1, LONG nDirection, _sARROW_POINT* pArrow)
{
    // The differences are taken in float, so x1 - x0 cannot overflow LONG even for extreme
    // coordinates.
    const float dx = static_cast<float>(x1) - static_cast<float>(x0);
    const float dy = static_cast<float>(y1) - static_cast<float>(y0);
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero length would divide by zero below, and a non-finite one would spread NaN or infinity
    // into every point, so both are refused before pArrow is touched.
    if (!(length > 0.0f) || !std::isfinite(length))
        return FALSE;
    const Vec2 u{dx / length, dy / length};
    const Vec2 c{static_cast<float>(x0) + dx / 2, static_cast<float>(y0) + dy / 2};
    // The shaft runs along the segment's perpendicular through its midpoint. For segment
    // (0,0)-(10,0): u = (1,0), c = (5,0), n = (0,1), p0 = (5,-20) and p1 = (5,20).
    const Vec2 n = Rotate(u, kHalfPi);
    const Vec2 p0{c.x - kShaftHalfLength * n.x, c.y - kShaftHalfLength * n.y};
    const Vec2 p1{c.x + kShaftHalfLength * n.x, c.y + kShaftHalfLength * n.y};
    // Strokes at p0 lean 30 degrees either side of n, back toward p1, and strokes at p1 lean 150
    // degrees, back toward p0, so each head points outward. In the example above, h0a = (8,-14)
    // and h0b = (2,-14).
    const Vec2 r0a = Rotate(n, -kSixthPi), r0b = Rotate(n, kSixthPi);
    const Vec2 r1a = Rotate(n, -kFiveSixthsPi), r1b = Rotate(n, kFiveSixthsPi);

    // nDirection is stored as given, without a range check.
    pArrow->nDirection = nDirection;
    pArrow->p0 = ToPoint(p0);
    pArrow->p1 = ToPoint(p1);
    pArrow->h0a = ToPoint({p0.x + kHeadLength * r0a.x, p0.y + kHeadLength * r0a.y});
    pArrow->h0b = ToPoint({p0.x + kHeadLength * r0b.x, p0.y + kHeadLength * r0b.y});
    pArrow->h1a = ToPoint({p1.x + kHeadLength * r1a.x, p1.y + kHeadLength * r1a.y});
    pArrow->h1b = ToPoint({p1.x + kHeadLength * r1b.x, p1.y + kHeadLength * r1b.y});
    return TRUE;
}

// ---- construction and destruction ----

CMedia::CMedia(IMediaHost* pHost)
    : m_IVRule(), m_nDeinterlace(0), m_bClipping(0), m_bDigitalZoom(0), m_rcClip(), m_rcZoom(),
      m_nLastFrameNo(0), m_pVideoRenderer(nullptr), m_pAudioDecoder(nullptr),
      m_pAudioRenderer(nullptr), m_nAreaZoomMode(0), m_nLastAreaZoomMode(0), m_rcAreaZoom(),
      m_pHost(pHost), m_hWnd(NULL), m_hRenderWnd(NULL), m_nMediaLong0(0), m_bMediaLong1(0),
      m_nSurfaceType(0), m_nMediaType(0), m_bNeedResize(0), m_bStatusShown(0), m_bDrawing(0),
      m_nChannel(0), m_pRGBBuffer(nullptr), m_nImageLength(0), m_nWidth(0), m_nHeight(0),
      m_nCodecType(-1), m_nFrameWidth(0), m_nFrameHeight(0), m_dwRateTick(0), m_nRateFrames(0),
      m_szRate(), m_nShowFPS(0), m_nShowTime(0), m_nStatM(0), m_nStatRcv(0), m_nStatBW(0),
      m_nStatL(0), m_Font(NULL), m_rcLastWnd(), m_nRGBBufferSize(0), m_nInterlaceRender(0),
      m_szTime(), m_tFrameTime(0), m_tLastOverlayTime(0), m_bOverlayDirty(0), m_tzSource(),
      m_tLastClockRefresh(0), m_nG726Bits(0), m_nG726RateK(0), m_nG726Bitrate(0)
{
    // Both critical sections are initialised before anything in the object can take them.
    InitializeCriticalSection(&m_csMedia);
    InitializeCriticalSection(&m_csOverlay);
    if (m_pHost) {
        // The host's window becomes m_hWnd: the window added as a tile to a shared renderer, and
        // the one whose visibility and rectangle DrawStatus uses.
        m_hWnd = static_cast<HWND>(m_pHost->GetWndHandle());
        // The returned value is not used here.
        m_pHost->GetInitValue();
    }
    // With nothrow this can be null; every use below either checks it or deletes it, and deleting
    // null does nothing.
    m_pAudioDecoder = new (std::nothrow) CAudioDecoder;
    // FALSE reads the cached settings, so only the first reader in the process goes to the
    // registry.
    m_nShowFPS = GetShowFPSSetting(FALSE);
    m_nShowTime = GetShowTimeSetting(FALSE);
    m_nInterlaceRender = GetInterlaceRenderSetting(FALSE);
    // This is the font DrawStatus hands to the renderer for the status texts.
    m_Font = CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FF_SWISS, "Tahoma");
    for (COLORREF& clr : m_clrLabel)
        clr = kDefaultLabelColour;
}

CMedia::~CMedia()
{
    // The tile lock first, m_csMedia inside it.
    if (m_pVideoRenderer) {
        // The tile lock of this object's channel is taken before ReleaseUnderTileLock takes
        // m_csMedia, the order the comment above requires.
        TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
        ReleaseUnderTileLock();
    } else {
        ReleaseUnderTileLock();
    }
    // The member is cleared before Release, so nothing in this object follows a renderer that the
    // last Release may have ended.
    if (m_pVideoRenderer) {
        CVideoRenderer* pRenderer = m_pVideoRenderer;
        m_pVideoRenderer = nullptr;
        if (pRenderer->Release() == 0)
            UnregisterRenderer(pRenderer);   // the pointer is only compared, never followed
    }
    if (m_Font)
        DeleteObject(m_Font);
    // Deleted last, after every lock use above.
    DeleteCriticalSection(&m_csOverlay);
    DeleteCriticalSection(&m_csMedia);
}

void CMedia::ReleaseUnderTileLock()
{
    {
        // The audio decoder and picture buffer go under m_csMedia. The arrow list goes under the
        // overlay lock, the same one SetIVRule and GetArrows take.
        TRACE_LOCK(lockMedia, &m_csMedia, MEDIA_CHANNEL_UNTABLED);
        delete m_pAudioDecoder;
        m_pAudioDecoder = nullptr;
        FreeRGBBuffer();
    }
    TRACE_LOCK(lockOverlay, &m_csOverlay, MEDIA_CHANNEL_UNTABLED);
    m_Arrows.clear();
}

void CMedia::ApplySurfaceType()
{
    m_VideoDecoder.m_nSurfaceType = (m_nSurfaceType == 1 || m_nSurfaceType == 2) ? m_nSurfaceType : 0;
}

void CMedia::AttachRenderer(HWND hRenderWnd, LONG nSurfaceType)
{
    // Stored before any allocation, so these hold even when no renderer can be made.
    m_hRenderWnd = hRenderWnd;
    m_nSurfaceType = nSurfaceType;
    ApplySurfaceType();
    // The screen size is passed to InitDirectDraw in both branches that create a renderer.
    const int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);

    // A null render window gets a fresh renderer on every call; FindRenderer is never asked for
    // it, so such a renderer is never shared.
    if (!hRenderWnd) {
        auto* pRenderer = new (std::nothrow) CVideoRenderer;
        if (!pRenderer)
            return;
        pRenderer->InitDirectDraw(NULL, nScreenWidth, nScreenHeight, nSurfaceType);
        // Clears the buffers of m_nChannel, which is 0 from the constructor unless changed
        // earlier.
        pRenderer->ClearDCBuffer(m_nChannel);
        pRenderer->ClearYuvBuffer(m_nChannel);
        m_pVideoRenderer = pRenderer;
        RegisterRenderer(pRenderer);
        return;
    }

    // Shared case: the reference is counted first, and AddChannel's result becomes this object's
    // tile index for every later lock and buffer lookup.
    if (CVideoRenderer* pRenderer = FindRenderer(hRenderWnd)) {
        pRenderer->AddRef();
        m_nChannel = pRenderer->AddChannel(m_hWnd, nSurfaceType);
        m_pVideoRenderer = pRenderer;
        return;
    }

    auto* pRenderer = new (std::nothrow) CVideoRenderer;
    // On allocation failure m_pVideoRenderer keeps its old value, null on first attach, and each
    // draw path then returns at its null check.
    if (!pRenderer)
        return;
    pRenderer->InitDirectDraw(hRenderWnd, nScreenWidth, nScreenHeight, nSurfaceType);
    pRenderer->AddChannel(m_hWnd, nSurfaceType);   // the first tile is 0, as m_nChannel holds
    m_pVideoRenderer = pRenderer;
    RegisterRenderer(pRenderer);
}

void CMedia::TouchMediaLock()
{
    TRACE_LOCK(lock, &m_csMedia, MEDIA_CHANNEL_UNTABLED);
}

void CMedia::FreeRGBBuffer()
{
    std::free(m_pRGBBuffer);
    m_pRGBBuffer = nullptr;
    m_nRGBBufferSize = 0;
}

// ---- frame intake ----

int CMedia::PushVideo(const void* pRecordOrCode)
{
    // Waits until whoever holds m_csMedia, such as the destructor, is done before anything else
    // runs.
    TouchMediaLock();

    const uintptr_t nCode = reinterpret_cast<uintptr_t>(pRecordOrCode);
    switch (nCode) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
        DrawStatus(static_cast<int>(nCode));
        return 0;
    case 4:
    case 5: {
        // Code 4 forces the repaint, and code 5 does not.
        const BOOL bForce = nCode == 4;
        // Outside live mode, H.264 repaints regardless of size, while other codecs repaint only
        // when the tile's source size matches the last record. Live mode presents without
        // overlays, and only on a size match.
        if (m_nMediaType != ZORP_MTYPE_LIVE) {
            if (m_nCodecType == PAVO_VIDEO_H264 || TileHoldsFrameSize())
                Repaint(bForce);
        } else if (TileHoldsFrameSize()) {
            PresentWithoutOverlays();
        }
        return 0;
    }
    default:
        break;
    }
    // 0, and every other value too low to be the address of a record, asks for nothing.
    if (nCode < kLowestRecordAddress)
        return 0;

    // The record is read only once the value has passed both the control-code and the low-address
    // checks.
    const auto& record = *static_cast<const PAVO_VIDEO_FRAME*>(pRecordOrCode);
    // nNoVideo of 1 shows status 2 ("Video Loss") in live mode and 3 ("No Data") otherwise, and
    // decodes nothing.
    if (record.nNoVideo == 1) {
        DrawStatus(m_nMediaType == ZORP_MTYPE_LIVE ? 2 : 3);
        return 0;
    }
    // A zero length, or one above the maximum, is dropped before any field changes.
    if (record.nDataLen == 0 || record.nDataLen > PAVO_MAX_VIDEO_DATA_LEN)
        return 0;

    // Each 32-bit statistic packs two 16-bit counts. For example, nStatM_L = 0x00030005 gives
    // m_nStatM = 5 and m_nStatL = 3.
    m_nStatM = LOWORD(record.nStatM_L);
    m_nStatL = HIWORD(record.nStatM_L);
    m_nStatRcv = LOWORD(record.nStatRcv_BW);
    m_nStatBW = HIWORD(record.nStatRcv_BW);
    // Every record that gets this far clears both media longs. A decoder reset set through
    // SetMediaLong therefore reads back as 1 only until the next such record.
    m_nMediaLong0 = 0;
    m_bMediaLong1 = 0;
    // A change of codec code closes the decoder of the old codec before the new code is stored.
    if (static_cast<LONG>(record.nCodecType) != m_nCodecType) {
        m_VideoDecoder.Close();
        m_nCodecType = static_cast<LONG>(record.nCodecType);
    }
    m_nFrameWidth = static_cast<LONG>(record.nWidth);
    m_nFrameHeight = static_cast<LONG>(record.nHeight);

    // The default branch takes the MPEG-4 family and also any code not listed, including unknown
    // ones.
    switch (record.nCodecType) {
    case PAVO_VIDEO_JPEG:
    case PAVO_VIDEO_MJPEG:
        DrawJpegFrame(record);
        break;
    case PAVO_VIDEO_PENTA:
        DrawPentaFrame(record);
        break;
    case PAVO_VIDEO_H264:
        DrawH264Frame(record);
        break;
    default:
        DrawMpeg4Frame(record);
        break;
    }
    return 0;
}

BOOL CMedia::AcceptFrameNumber(const PAVO_VIDEO_FRAME& record)
{
    // Unsigned difference: the same number gives 0 and the next gives 1, and 0xFFFFFFFF to 0 also
    // gives 1. Last 5 and new 7 gives 2, rejected unless nFrameType is 1. A step backwards wraps
    // to a large value and is rejected the same way. A rejected frame leaves m_nLastFrameNo
    // unchanged, so the gap persists until a key frame arrives.
    const DWORD nStep = record.nFrameNo - m_nLastFrameNo;
    if (nStep > 1 && record.nFrameType != 1)
        return FALSE;
    m_nLastFrameNo = record.nFrameNo;
    return TRUE;
}

BOOL CMedia::TileHoldsFrameSize() const
{
    // Without a renderer this is FALSE, so the non-H.264 repaint codes do nothing before
    // AttachRenderer succeeds.
    if (!m_pVideoRenderer)
        return FALSE;
    const SIZE& size = m_pVideoRenderer->m_YuvBufSize[m_nChannel];
    return size.cx == m_nFrameWidth && size.cy == m_nFrameHeight;
}

void CMedia::DrawMpeg4Frame(const PAVO_VIDEO_FRAME& record)
{
    if (!m_pVideoRenderer)
        return;
    // The tile lock comes before the continuity check, so m_nLastFrameNo changes only under it.
    TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
    if (!AcceptFrameNumber(record))
        return;
    m_tFrameTime = static_cast<LONG>(record.tFrameTime);
    std::memcpy(&m_tzSource, &record.tzSource, sizeof m_tzSource);
    // Four bytes per pixel: 640 x 480 gives 1228800.
    m_nImageLength = static_cast<LONG>(record.nWidth * record.nHeight * 4);
    FreeRGBBuffer();
    // Decoding into the tile's picture surface comes with the renderer's surfaces.
}

void CMedia::DrawH264Frame(const PAVO_VIDEO_FRAME& record)
{
    // The channel is range-checked here before it indexes m_csChannel.
    if (!m_pVideoRenderer || m_nChannel < 0 || m_nChannel >= 131)
        return;
    TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
    if (!AcceptFrameNumber(record))
        return;
    m_nImageLength = static_cast<LONG>(record.nWidth * record.nHeight * 4);
    m_tFrameTime = static_cast<LONG>(record.tFrameTime);
    std::memcpy(&m_tzSource, &record.tzSource, sizeof m_tzSource);
    FreeRGBBuffer();
    // Decoding through the outside H.264 library comes with the H.264 display path.
}

void CMedia::DrawJpegFrame(const PAVO_VIDEO_FRAME& record)
{
    if (!m_pVideoRenderer)
        return;
    TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
    m_nWidth = static_cast<LONG>(record.nWidth);
    m_nHeight = static_cast<LONG>(record.nHeight);
    // The cast to LONG makes a width of 0x80000000 or more negative, so such values fail this test
    // along with 0.
    if (m_nWidth < 1 || m_nHeight < 1) {
        DebugTrace("CMedia::DrawJpgImage - fail - wrong width [%d] height [%d] ", static_cast<int>(m_nWidth),
                   static_cast<int>(m_nHeight));
        return;
    }
    m_tFrameTime = static_cast<LONG>(record.tFrameTime);
    std::memcpy(&m_tzSource, &record.tzSource, sizeof m_tzSource);
    // Decoding into the tile's picture surface comes with the renderer's surfaces.
}

void CMedia::DrawPentaFrame(const PAVO_VIDEO_FRAME& record)
{
    if (!m_pVideoRenderer)
        return;
    TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
    // A record with a zero width or height is dropped before any size comparison.
    if (record.nWidth == 0 || record.nHeight == 0)
        return;
    // The size counts as new when it differs from either the media object's stored size or the
    // decoder's last one.
    const BOOL bNewSize = static_cast<DWORD>(m_nWidth) != record.nWidth ||
                          static_cast<DWORD>(m_nHeight) != record.nHeight ||
                          m_VideoDecoder.m_nLastWidth != record.nWidth ||
                          m_VideoDecoder.m_nLastHeight != record.nHeight;
    // Only a key frame (type 1) may start a new picture size; other frames of a new size are
    // dropped.
    if (bNewSize && record.nFrameType != 1)
        return;
    // Decoding through the PENTA library comes with the PENTA path.
}

void CMedia::DrawStatus(int nCode)
{
    // A hidden window or a missing renderer draws nothing and leaves m_bStatusShown unchanged.
    if (!m_pVideoRenderer || !IsWindowVisible(m_hWnd))
        return;
    {
        TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
        RECT rcWnd;
        // The window's screen rectangle is passed through to DrawStatusText.
        GetWindowRect(m_hWnd, &rcWnd);
        const char* pszText = "";
        HFONT hFont = m_Font;
        switch (nCode) {
        case 1:
            pszText = "Device Disconnect";
            break;
        case 2:
            pszText = "Video Loss";
            break;
        case 3:
            pszText = "No Data";
            break;
        default:
            hFont = NULL;   // 7 and 8: the status background alone
            break;
        }
        m_pVideoRenderer->DrawStatusText(m_nChannel, &rcWnd, pszText, hFont);
    }
    // Set after the tile lock's block, and only when something was drawn.
    m_bStatusShown = 1;
}

void CMedia::Repaint(BOOL)
{
    // Drawing the last picture again comes with the renderer's drawing code.
}

void CMedia::PresentWithoutOverlays()
{
    // Presenting the tile comes with the renderer's drawing code.
}

// ---- media keys ----

LONG_PTR CMedia::GetMediaLong(int nKey)
{
    // Keys not listed read as -1.
    switch (nKey) {
    case PAVO_KEY_MEDIA_LONG0:
        return static_cast<LONG_PTR>(m_nMediaLong0);
    case PAVO_KEY_RESET_DECODER:
        return m_bMediaLong1;
    case PAVO_KEY_SNAPSHOT:
        // The bitmap goes to the caller, who hands the same address back through SetMediaLong with
        // PAVO_KEY_SNAPSHOT so that it is freed with FreeDib.
        return reinterpret_cast<LONG_PTR>(TakeSnapshot());
    case PAVO_KEY_MEDIA_TYPE:
        return m_nMediaType;
    default:
        return -1;
    }
}

void CMedia::SetMediaLong(int nKey, LONG_PTR nValue)
{
    if (nKey == PAVO_KEY_MEDIA_LONG0) {
        // The unsigned cast rejects negatives as well: -1 becomes a huge value, so only 0, 1 and 2
        // are stored.
        if (static_cast<ULONG_PTR>(nValue) <= 2)
            m_nMediaLong0 = static_cast<DWORD>(nValue);
    } else if (nKey == PAVO_KEY_RESET_DECODER) {
        if (!m_pVideoRenderer)
            return;
        // This is the same tile lock the draw paths take, held across the close, size reset and
        // reopen.
        TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
        m_bMediaLong1 = nValue ? 1 : 0;
        if (m_bMediaLong1) {
            m_VideoDecoder.Close();
            // Zeroed sizes make the next picture's size differ from the stored one.
            m_nWidth = m_nHeight = 0;
            ApplySurfaceType();
            m_VideoDecoder.Open();
        }
    } else if (nKey == PAVO_KEY_SNAPSHOT) {
        // Zero is ignored; any other value must be an address that GetMediaLong's snapshot
        // returned.
        if (nValue)
            CVideoRenderer::FreeDib(reinterpret_cast<BYTE*>(nValue));
    } else if (nKey == PAVO_KEY_MEDIA_TYPE) {
        m_nMediaType = static_cast<LONG>(nValue);
    } else if (nKey >= PAVO_KEY_LABEL0 && nKey < PAVO_KEY_LABEL0 + MEDIA_LABEL_COUNT) {
        // A null address clears the label.
        const char* pszText = reinterpret_cast<const char*>(nValue);
        // The text is copied into the std::string, so the caller's buffer need not outlive the
        // call.
        m_strLabel[nKey - PAVO_KEY_LABEL0] = pszText ? pszText : "";
    } else if (nKey >= PAVO_KEY_LABEL_COLOR0 && nKey < PAVO_KEY_LABEL_COLOR0 + MEDIA_LABEL_COUNT) {
        m_clrLabel[nKey - PAVO_KEY_LABEL_COLOR0] = static_cast<COLORREF>(nValue);
    } else if (nKey == PAVO_KEY_RELEASE_TILE) {
        // The tile surface is released and the decoder closed first; only the buffer is freed
        // under the tile lock.
        if (m_pVideoRenderer)
            m_pVideoRenderer->ReleaseTileSurface(m_nChannel);
        m_VideoDecoder.Close();
        m_nWidth = m_nHeight = 0;
        if (m_pVideoRenderer) {
            TRACE_LOCK(lockTile, &m_pVideoRenderer->m_csChannel[m_nChannel], m_nChannel);
            FreeRGBBuffer();
        }
    }
}

BYTE* CMedia::TakeSnapshot()
{
    // Without a host the picture counts as present. With one, the host must deny "no picture" and
    // confirm "has picture".
    const BOOL bHasPicture = !m_pHost || (!m_pHost->QueryNoPicture() && m_pHost->QueryHasPicture());
    if (m_nCodecType == PAVO_VIDEO_H264)
        return nullptr;   // H.264 snapshots come from the decoder's last picture, with its display path
    DebugTrace(bHasPicture ? "CMedia::GetMediaLong MJPEG TRUE" : "CMedia::GetMediaLong MJPEG FALSE");
    if (!m_pVideoRenderer)
        return nullptr;
    return m_pVideoRenderer->GetDib(m_nChannel, bHasPicture);
}

// ---- intelligent-video rules ----

void CMedia::SetIVRule(const PAVO_IV_RULE_BLOCK& rules)
{
    // The block and its arrows change together under the overlay lock, so that the overlay
    // never draws the points of one block with the arrows of another.
    TRACE_LOCK(lock, &m_csOverlay, MEDIA_CHANNEL_UNTABLED);
    m_IVRule = rules;
    m_Arrows.clear();
    // Line rules live in records 0 to 2 and use at most 11 points: counts beyond those never
    // reach past the block.
    const int nLines = std::min<LONG>(m_IVRule.nLineCount, 3);
    // A negative or zero line count gives no arrows.
    for (int i = 0; i < nLines; ++i) {
        const PAVO_IV_RULE& rule = m_IVRule.rules[i];
        // One direction per rule, shared by all of its arrows.
        const LONG nDirection = RuleDirection(rule);
        const int nPoints = std::min<LONG>(rule.nPoints, PAVO_IV_MAX_POINTS);
        // Consecutive points form segments, so n points give up to n - 1 arrows; 4 points give at
        // most 3. Zero-length segments are skipped, and fewer than 2 points give none.
        for (int j = 1; j < nPoints; ++j) {
            _sARROW_POINT arrow;
            if (BuildArrow(rule.x[j - 1], rule.y[j - 1], rule.x[j], rule.y[j], nDirection, &arrow))
                m_Arrows.push_back(arrow);
        }
    }
}

std::vector<_sARROW_POINT> CMedia::GetArrows()
{
    TRACE_LOCK(lock, &m_csOverlay, MEDIA_CHANNEL_UNTABLED);
    // Returning a copy lets the caller draw without holding the overlay lock.
    return m_Arrows;
}
