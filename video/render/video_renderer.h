// CVideoRenderer: the DirectDraw renderer of one parent window, shared by the media objects of
// that window, each of which owns one tile (index nChannel) of four off-screen surfaces: the
// picture surface at the picture's size, and at the view's size the DC buffer that receives the
// scaled picture, the overlay layer (GDI drawing on the colour key) and a second layer that is
// presented.
#ifndef PAVO_VIDEO_RENDER_VIDEO_RENDERER_H
#define PAVO_VIDEO_RENDER_VIDEO_RENDERER_H

#include "common/win32.h"

#include <vector>

enum { RENDERER_MAX_CHANNEL = 138 };

// Display pixel format codes of m_nPixelFormat.
enum {
    PIXEL_FORMAT_UNKNOWN = -1,
    PIXEL_FORMAT_RGB32 = 0,
    PIXEL_FORMAT_RGB565 = 1,
    PIXEL_FORMAT_RGB555 = 2,
    PIXEL_FORMAT_RGB24 = 3,
};

// Posted once per renderer to a tile's window when the display mode changed under a surface.
#define WM_DDRAW_WRONGMODE 0x467

// Colour-fill values (raw pixel values whatever the surface format).
#define RENDERER_GREY       0x00D0D0D0u
#define RENDERER_COLOUR_KEY 0x00FF00FFu

// Surface placement chosen by the reported Windows version (DDSCAPS flags).
struct SurfacePlacement {
    DWORD dwPrimaryCaps;
    DWORD dwPictureCaps;
    DWORD dwDCBufferCaps;
    DWORD dwDCSubCaps;
    DWORD dwDCSubVramCaps;
};
// Chooses the placement by GetVersion and traces the row chosen; process-wide, as every
// renderer shares it.
void DetectWindowsVersion();
SurfacePlacement CurrentSurfacePlacement();

// The display pixel format code of an RGB DDPIXELFORMAT (-1 for anything else).
LONG PixelFormatCode(const DDPIXELFORMAT& ddpf);

class CVideoRenderer {
public:
    CVideoRenderer();

    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    virtual LONG AddRef();
    // At zero the renderer destroys itself (every surface and the DirectDraw object are
    // released) and 0 is returned.
    virtual LONG Release();

    // ---- set-up and tiles ----
    BOOL InitDirectDraw(HWND hWnd, int nScreenWidth, int nScreenHeight, int nSurfaceType);
    // The next tile for a media object's window: 0, 1, 2, ... On a full renderer it returns 0
    // and adds nothing (that tile 0 is then shared, as callers store the value either way).
    int AddChannel(HWND hWndChannel, int nSurfaceType);
    BOOL CreateTileSurface(int nChannel, int nSrcWidth, int nSrcHeight, int nViewWidth, int nViewHeight);
    BOOL CheckTileSurface(int nChannel, int nSrcWidth, int nSrcHeight, int nViewWidth, int nViewHeight);
    BOOL ReleaseYuvSurface(int nChannel);
    BOOL ReleaseTileSurface(int nChannel);
    void ReleaseAllSurfaces();
    BOOL ClearFrontBuffer();
    BOOL ClearDCBuffer(int nChannel);
    BOOL ClearYuvBuffer(int nChannel);
    BOOL ClearOverlaySurfaces(int nChannel);
    HDC GetSurfaceDC(int nChannel);
    void ReleaseSurfaceDC(HDC hdc, int nChannel);
    // The surface format of the display as a FourCC ("BGRA", "R565", "R555", "BGR3"), or 0.
    DWORD GetSurfaceFormat() const;

    // ---- drawing, presentation, recovery ----
    BOOL DrawRGB(IDirectDrawSurface7** ppSrcSurface, int nChannel, int nSrcWidth, int nSrcHeight,
                 int nViewWidth, int nViewHeight, const RECT* pZoomRect, BOOL bDigitalZoom);
    BOOL DrawRGB(const BYTE* pPixels, int nChannel, int nSrcWidth, int nSrcHeight, int nViewWidth,
                 int nViewHeight, const RECT* pZoomRect, BOOL bDigitalZoom);
    BOOL PresentWithText(const RECT* pDestRect, IDirectDrawSurface7* pSrcSurface, const RECT* pSrcRect,
                         const char* const* pTexts, const COLORREF* pColors, HFONT pFont);
    BOOL PresentTile(const RECT* pDestRect, int nChannel, const RECT* pSrcRect);
    void DrawStatusText(int nChannel, const RECT* pWndRect, const char* pszText, HFONT pFont);
    BOOL RestoreTileSurface(int nChannel);

    // ---- pixel operations ----
    BOOL Deinterlace(IDirectDrawSurface7* pSurface, int nWidth, int nHeight, int nPixelFormat);
    BYTE* GetDib(int nChannel, BOOL bHasPicture);
    static void FreeDib(BYTE* pDib);

    // ---- fields ----
    LONG m_nRefCount;
    LONG m_bResetting;
    HWND m_hWnd;
    LONG m_nMaxChannel;
    LONG m_nChannelCount;
    LONG m_nPixelFormat;
    IDirectDraw7* m_pDD;
    IDirectDrawSurface7* m_pddsFrontBuffer;
    IDirectDrawSurface7* m_pddsDCBuffer[RENDERER_MAX_CHANNEL];
    IDirectDrawSurface7* m_pddsDCBufferSub[RENDERER_MAX_CHANNEL];
    IDirectDrawSurface7* m_pddsDCBufferSubVram[RENDERER_MAX_CHANNEL];
    IDirectDrawSurface7* m_pddsYuvBuffer[RENDERER_MAX_CHANNEL];
    SIZE m_YuvBufSize[RENDERER_MAX_CHANNEL];
    SIZE m_DCBufSize[RENDERER_MAX_CHANNEL];
    CRITICAL_SECTION m_csChannel[RENDERER_MAX_CHANNEL];
    LONG m_nSurfaceType[RENDERER_MAX_CHANNEL];
    HWND m_hChannelWnd[RENDERER_MAX_CHANNEL];
    LONG m_bWrongMode;
    CRITICAL_SECTION m_csRenderer;

protected:
    virtual ~CVideoRenderer();

private:
    // The blit of a checked tile's picture (*ppSrcSurface, read again on every attempt) or its
    // zoom part into the view surface, with the retries and recovery of DrawRGB.
    BOOL BlitToView(IDirectDrawSurface7** ppSrcSurface, int nChannel, int nSrcWidth, int nSrcHeight,
                    int nViewWidth, int nViewHeight, const RECT* pZoomRect);
    // The rebuild of the whole DirectDraw set-up when the primary surface cannot be restored.
    void RebuildDirectDraw(int nChannel);
    // DirectDraw objects replaced by a rebuild: kept until the renderer ends, because a tile
    // whose lock was busy during the rebuild releases its old surfaces only at its next draw.
    std::vector<IDirectDraw7*> m_RetiredDD;
};

#endif
