// CVideoRenderer: the DirectDraw renderer of one parent window, shared by the media objects of
// that window, each of which owns one tile (index nChannel).
#ifndef PAVO_VIDEO_RENDER_VIDEO_RENDERER_H
#define PAVO_VIDEO_RENDER_VIDEO_RENDERER_H

#include "common/win32.h"

enum { RENDERER_MAX_CHANNEL = 138 };

// Display pixel format codes of m_nPixelFormat.
enum {
    PIXEL_FORMAT_UNKNOWN = -1,
    PIXEL_FORMAT_RGB32 = 0,
    PIXEL_FORMAT_RGB565 = 1,
    PIXEL_FORMAT_RGB555 = 2,
    PIXEL_FORMAT_RGB24 = 3,
};

class CVideoRenderer {
public:
    CVideoRenderer();

    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    virtual LONG AddRef();
    // At zero the renderer destroys itself and 0 is returned.
    virtual LONG Release();

    // Binds the renderer to its parent window. Only hWnd is used.
    BOOL InitDirectDraw(HWND hWnd, int nScreenWidth, int nScreenHeight, int nSurfaceType);

    // Hands out the next tile for a media object's window: 0, 1, 2, ... On a full renderer
    // it returns 0 and adds nothing.
    int AddChannel(HWND hWndChannel, int nSurfaceType);

    LONG m_nRefCount;
    LONG m_bResetting;
    HWND m_hWnd;
    LONG m_nMaxChannel;
    LONG m_nChannelCount;
    LONG m_nPixelFormat;
    SIZE m_YuvBufSize[RENDERER_MAX_CHANNEL];
    SIZE m_DCBufSize[RENDERER_MAX_CHANNEL];
    CRITICAL_SECTION m_csChannel[RENDERER_MAX_CHANNEL];
    LONG m_nSurfaceType[RENDERER_MAX_CHANNEL];
    HWND m_hChannelWnd[RENDERER_MAX_CHANNEL];
    LONG m_bWrongMode;
    CRITICAL_SECTION m_csRenderer;

protected:
    virtual ~CVideoRenderer();
};

#endif
