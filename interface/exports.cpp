// The exported functions. Each checks the media handle for 0 first and forwards to the media
// object; nothing reports an error to the host.
#include "include/pavo.h"

#include "common/win32.h"
#include "interface/module.h"
#include "interface/settings.h"
#include "media/media.h"
#include "video/render/colour/colorspace.h"
#include "video/render/video_renderer.h"

#include <cstring>
#include <new>

namespace {

// Plain counter: the host calls Pavo_InitMedia and Pavo_ExitMedia from one thread.
int g_nMediaRefCount = 0;

// The handle is the CMedia pointer that Pavo_GetMedia returned. The cast does no check, so every
// caller tests for 0 first.
CMedia* AsMedia(PAVO_MEDIA hMedia)
{
    return static_cast<CMedia*>(hMedia);
}

}  // namespace

int ModuleRefCount()
{
    return g_nMediaRefCount;
}

extern "C" {

// Only the call that takes the count from 0 builds the colour tables: the first call returns 1,
// and a second returns 2 without building anything. Pavo_ExitMedia does not free the tables, so a
// later step from 0 to 1 calls InitColorSpace again.
int PAVO_CALL Pavo_InitMedia(void)
{
    if (g_nMediaRefCount == 0)
        InitColorSpace();
    return ++g_nMediaRefCount;
}

// Calls made at 0 are ignored, so the count never goes negative.
void PAVO_CALL Pavo_ExitMedia(void)
{
    if (g_nMediaRefCount > 0)
        --g_nMediaRefCount;
}

PAVO_MEDIA PAVO_CALL Pavo_GetMedia(IMediaHost* pHost, PAVO_HWND hRenderWnd)
{
    // nothrow new gives null instead of throwing, and the host gets that back as the 0 handle.
    CMedia* pMedia = new (std::nothrow) CMedia(pHost);
    if (!pMedia)
        return nullptr;
    if (pHost) {
        pMedia->m_hWnd = static_cast<HWND>(pHost->GetWndHandle());
        pMedia->AttachRenderer(static_cast<HWND>(hRenderWnd), pHost->GetSurfaceType());
        pMedia->m_nMediaType = pHost->GetMediaType();
    } else {
        // With no host, the renderer gets surface type 0 (PAVO_SURFACE_RGB), and the window and
        // media type keep what the constructor gave them.
        pMedia->AttachRenderer(static_cast<HWND>(hRenderWnd), 0);
    }
    return pMedia;
}

void PAVO_CALL Pavo_ReleaseMedia(PAVO_MEDIA hMedia)
{
    // Deleting a null pointer does nothing, so a 0 handle needs no test here.
    delete AsMedia(hMedia);
}

int PAVO_CALL Pavo_PushVideoData(PAVO_MEDIA hMedia, const void* pRecord)
{
    if (!hMedia)
        return 0;
    return AsMedia(hMedia)->PushVideo(pRecord);
}

intptr_t PAVO_CALL Pavo_GetMediaLong(PAVO_MEDIA hMedia, int nKey)
{
    if (!hMedia)
        return 0;
    return AsMedia(hMedia)->GetMediaLong(nKey);
}

void PAVO_CALL Pavo_SetMediaLong(PAVO_MEDIA hMedia, int nKey, intptr_t nValue)
{
    if (hMedia)
        AsMedia(hMedia)->SetMediaLong(nKey, nValue);
}

void PAVO_CALL Pavo_GetClippingArea(PAVO_MEDIA hMedia, int32_t* pOn, int32_t* pX, int32_t* pY,
                                    int32_t* pWidth, int32_t* pHeight)
{
    if (!hMedia)
        return;
    const CMedia* pMedia = AsMedia(hMedia);
    const RECT& rc = pMedia->m_rcClip;
    if (pOn) *pOn = pMedia->m_bClipping;
    if (pX) *pX = rc.left;
    if (pY) *pY = rc.top;
    // Width and height are derived back from the stored corners: setting x 10 with width 30 stores
    // right 40, which reads back as 40 - 10 = 30.
    if (pWidth) *pWidth = rc.right - rc.left;
    if (pHeight) *pHeight = rc.bottom - rc.top;
}

void PAVO_CALL Pavo_SetClippingArea(PAVO_MEDIA hMedia, int bOn, int x, int y, int nWidth, int nHeight)
{
    if (!hMedia)
        return;
    CMedia* pMedia = AsMedia(hMedia);
    pMedia->m_bClipping = bOn;
    // Kept as corners with no range check, where right = x + nWidth.
    pMedia->m_rcClip = {x, y, x + nWidth, y + nHeight};
}

void PAVO_CALL Pavo_SetDigitalZoomArea(PAVO_MEDIA hMedia, int bOn, int x, int y, int nWidth, int nHeight)
{
    if (!hMedia)
        return;
    CMedia* pMedia = AsMedia(hMedia);
    pMedia->m_bDigitalZoom = bOn;
    pMedia->m_rcZoom = {x, y, x + nWidth, y + nHeight};
}

void PAVO_CALL Pavo_SetAreaZoomArea(PAVO_MEDIA hMedia, int nMode, int x, int y, int nWidth, int nHeight)
{
    if (!hMedia)
        return;
    CMedia* pMedia = AsMedia(hMedia);
    pMedia->m_nAreaZoomMode = nMode;
    pMedia->m_rcAreaZoom = {x, y, x + nWidth, y + nHeight};
}

// cx and cy are not used. The size change is only flagged, and the FPS setting is re-read from the
// registry.
void PAVO_CALL Pavo_OnSize(PAVO_MEDIA hMedia, int, int)
{
    if (!hMedia)
        return;
    CMedia* pMedia = AsMedia(hMedia);
    pMedia->TouchMediaLock();
    pMedia->m_bNeedResize = 1;
    pMedia->m_nShowFPS = GetShowFPSSetting(TRUE);
}

int PAVO_CALL Pavo_DrawMediaBkgnd(PAVO_MEDIA)
{
    return 0;
}

void PAVO_CALL Pavo_SetIVRule(PAVO_MEDIA hMedia, const PAVO_IV_RULE_BLOCK* pRules)
{
    if (!hMedia || !pRules)
        return;
    // The block is copied into a local once, so all 820 bytes of the caller's block are read here
    // before SetIVRule runs.
    PAVO_IV_RULE_BLOCK copy;
    std::memcpy(&copy, pRules, sizeof copy);
    AsMedia(hMedia)->SetIVRule(copy);
}

void PAVO_CALL Pavo_SetDeinterlace(PAVO_MEDIA hMedia, int nMode)
{
    if (!hMedia)
        return;
    AsMedia(hMedia)->m_nDeinterlace = nMode;
    // Refreshes the cached deinterlace-type setting from the registry. Its value is not used here.
    GetDeinterlaceTypeSetting(TRUE);
}

int PAVO_CALL Pavo_GetDeinterlace(PAVO_MEDIA hMedia)
{
    return hMedia ? AsMedia(hMedia)->m_nDeinterlace : 0;
}

void PAVO_CALL Pavo_SetDeblockingMode(PAVO_MEDIA hMedia, uint32_t nMode)
{
    if (hMedia)
        AsMedia(hMedia)->m_VideoDecoder.SetDeblockingMode(nMode);
}

uint32_t PAVO_CALL Pavo_GetDeblockingMode(PAVO_MEDIA hMedia)
{
    return hMedia ? AsMedia(hMedia)->m_VideoDecoder.GetDeblockingMode() : 0;
}

void PAVO_CALL Pavo_InitH264Image(PAVO_MEDIA hMedia)
{
    if (hMedia)
        AsMedia(hMedia)->m_VideoDecoder.InitH264Image();
}

int PAVO_CALL Pavo_DecoderInit(void)
{
    return 0;
}

// Only a nonzero argument drops one module reference.
void PAVO_CALL Pavo_DecoderFree(int bExit)
{
    if (bExit)
        Pavo_ExitMedia();
}

int PAVO_CALL Pavo_DecoderPush(void)
{
    return 0;
}

}  // extern "C"
