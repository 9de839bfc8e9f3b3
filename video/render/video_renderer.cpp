#include "video/render/video_renderer.h"

CVideoRenderer::CVideoRenderer()
    : m_nRefCount(1), m_bResetting(0), m_hWnd(NULL), m_nMaxChannel(RENDERER_MAX_CHANNEL),
      m_nChannelCount(0), m_nPixelFormat(PIXEL_FORMAT_RGB32), m_YuvBufSize(), m_DCBufSize(),
      m_nSurfaceType(), m_hChannelWnd(), m_bWrongMode(0)
{
    for (CRITICAL_SECTION& cs : m_csChannel)
        InitializeCriticalSection(&cs);
    InitializeCriticalSection(&m_csRenderer);
}

CVideoRenderer::~CVideoRenderer()
{
    for (CRITICAL_SECTION& cs : m_csChannel)
        DeleteCriticalSection(&cs);
    DeleteCriticalSection(&m_csRenderer);
}

LONG CVideoRenderer::AddRef()
{
    return ++m_nRefCount;
}

LONG CVideoRenderer::Release()
{
    if (--m_nRefCount > 0)
        return m_nRefCount;
    delete this;
    return 0;
}

BOOL CVideoRenderer::InitDirectDraw(HWND hWnd, int, int, int)
{
    // The DirectDraw objects and the primary surface come with the renderer's drawing code;
    // for now the renderer records its window, which is its key in the renderer registry.
    m_hWnd = hWnd;
    return TRUE;
}

int CVideoRenderer::AddChannel(HWND hWndChannel, int nSurfaceType)
{
    const int nChannel = m_nChannelCount;
    if (nChannel >= m_nMaxChannel)
        return 0;
    m_hChannelWnd[nChannel] = hWndChannel;
    m_nSurfaceType[nChannel] = nSurfaceType;
    ++m_nChannelCount;
    return nChannel;
}
