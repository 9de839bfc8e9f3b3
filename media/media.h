// CMedia: the media object behind one video window of the host. It checks every pushed video
// frame, picks the decoding path by the frame's codec code, and shares the DirectDraw renderer
// of its parent window with the other media objects of that window.
#ifndef PAVO_MEDIA_MEDIA_H
#define PAVO_MEDIA_MEDIA_H

#include "common/win32.h"
#include "include/pavo.h"
#include "video/decode/video_decoder.h"

#include <string>
#include <vector>

class CVideoRenderer;
class CAudioDecoder;
class CAudioRenderer;

// One direction arrow of a line rule, in rule units (320 x 240 over the picture): the shaft
// p0-p1 and the head points at each end.
struct _sARROW_POINT {
    LONG nDirection;   // 0 head at p0, 1 head at p1, 2 both heads, 3 shaft only
    POINT p0, p1;
    POINT h0a, h0b;
    POINT h1a, h1b;
};

// Builds the arrow across the middle of the segment (x0, y0)-(x1, y1). FALSE for a segment of
// zero length, which has no direction to show.
BOOL BuildArrow(LONG x0, LONG y0, LONG x1, LONG y1, LONG nDirection, _sARROW_POINT* pArrow);

// The display name of a video codec code ("JPEG", ..., "unknown"): the lowest known bit wins.
const char* VideoCodecName(DWORD nCodecType);

enum { MEDIA_LABEL_COUNT = PAVO_LABEL_COUNT, MEDIA_CHANNEL_UNTABLED = 1000 };

class CMedia {
public:
    explicit CMedia(IMediaHost* pHost);
    virtual ~CMedia();

    CMedia(const CMedia&) = delete;
    CMedia& operator=(const CMedia&) = delete;

    // Attaches the media object to the renderer of hRenderWnd (0: a renderer of its own),
    // creating the renderer on first use.
    void AttachRenderer(HWND hRenderWnd, LONG nSurfaceType);

    // Body of Pavo_PushVideoData: a record address or a push control code. Returns 0.
    int PushVideo(const void* pRecordOrCode);

    // Draws the status text of push code 1, 2, 3, 7 or 8.
    void DrawStatus(int nCode);

    // Draws the last picture again; bForce ignores a window that has just moved.
    void Repaint(BOOL bForce);

    // Media keys.
    LONG_PTR GetMediaLong(int nKey);
    void SetMediaLong(int nKey, LONG_PTR nValue);

    // Rule block of Pavo_SetIVRule (already copied by the caller): stored, and the arrow list
    // rebuilt under the overlay lock.
    void SetIVRule(const PAVO_IV_RULE_BLOCK& rules);
    // A copy of the arrow list, taken under the overlay lock.
    std::vector<_sARROW_POINT> GetArrows();

    // Touches m_csMedia: waits until whoever holds it (the destructor, a volume call) is done.
    void TouchMediaLock();

    // ---- fields, in the order the media object keeps them ----
    PAVO_IV_RULE_BLOCK m_IVRule;
    std::vector<_sARROW_POINT> m_Arrows;
    LONG m_nDeinterlace;
    LONG m_bClipping;
    LONG m_bDigitalZoom;
    RECT m_rcClip;
    RECT m_rcZoom;
    DWORD m_nLastFrameNo;
    CVideoDecoder m_VideoDecoder;
    CVideoRenderer* m_pVideoRenderer;
    CAudioDecoder* m_pAudioDecoder;
    CAudioRenderer* m_pAudioRenderer;
    LONG m_nAreaZoomMode;
    LONG m_nLastAreaZoomMode;
    RECT m_rcAreaZoom;
    IMediaHost* m_pHost;
    HWND m_hWnd;
    HWND m_hRenderWnd;
    DWORD m_nMediaLong0;
    LONG m_bMediaLong1;
    LONG m_nSurfaceType;
    LONG m_nMediaType;
    CRITICAL_SECTION m_csMedia;
    LONG m_bNeedResize;
    LONG m_bStatusShown;
    LONG m_bDrawing;
    LONG m_nChannel;
    BYTE* m_pRGBBuffer;
    LONG m_nImageLength;
    LONG m_nWidth, m_nHeight;
    LONG m_nCodecType;
    LONG m_nFrameWidth, m_nFrameHeight;
    DWORD m_dwRateTick;
    LONG m_nRateFrames;
    char m_szRate[32];
    std::vector<std::string> m_RateLines;
    DWORD m_nShowFPS, m_nShowTime;
    CRITICAL_SECTION m_csOverlay;
    LONG m_nStatM, m_nStatRcv, m_nStatBW, m_nStatL;
    std::string m_strLabel[MEDIA_LABEL_COUNT];
    COLORREF m_clrLabel[MEDIA_LABEL_COUNT];
    HFONT m_Font;
    RECT m_rcLastWnd;
    LONG m_nRGBBufferSize;
    DWORD m_nInterlaceRender;
    char m_szTime[256];
    LONG m_tFrameTime;
    LONG m_tLastOverlayTime;
    LONG m_bOverlayDirty;
    TIME_ZONE_INFORMATION m_tzSource;
    LONG m_tLastClockRefresh;
    DWORD m_nG726Bits, m_nG726RateK, m_nG726Bitrate;

private:
    // The four decode-and-draw paths, each run for one accepted record.
    void DrawMpeg4Frame(const PAVO_VIDEO_FRAME& record);
    void DrawH264Frame(const PAVO_VIDEO_FRAME& record);
    void DrawJpegFrame(const PAVO_VIDEO_FRAME& record);
    void DrawPentaFrame(const PAVO_VIDEO_FRAME& record);

    // Frame continuity of the MPEG-4 family and H.264 paths: accepts the next frame number,
    // the same number again, or any key frame; an accepted frame becomes the last one.
    BOOL AcceptFrameNumber(const PAVO_VIDEO_FRAME& record);

    // Sets the decoder's surface type from the host's (1 and 2 kept, anything else 0).
    void ApplySurfaceType();

    // Frees the PENTA path's picture buffer.
    void FreeRGBBuffer();

    // Get key 2: a 24-bit bitmap file image of the tile (or of the H.264 decoder's last
    // picture), or null.
    BYTE* TakeSnapshot();

    // The renderer's source size of this tile equals the last record's picture size.
    BOOL TileHoldsFrameSize() const;

    void PresentWithoutOverlays();

    // The destructor's work inside the tile lock: what m_csMedia and the overlay lock guard.
    void ReleaseUnderTileLock();
};

// The renderer registry: the renderers in use, one per render window.
CVideoRenderer* FindRenderer(HWND hRenderWnd);
void RegisterRenderer(CVideoRenderer* pRenderer);
void UnregisterRenderer(CVideoRenderer* pRenderer);
size_t RendererCount();

#endif
