/*
 * pavo.h - the interface of the Pavo media engine for hosts.
 *
 * A host (a network-video viewer) loads Pavo.dll, calls Pavo_InitMedia once, creates one media
 * object per video window with Pavo_GetMedia and pushes every compressed video and audio frame
 * of that channel into it. The engine decodes, draws into the host's window and plays the sound.
 *
 * All functions use the C calling convention (__cdecl) and are exported by their plain names.
 * Integers are 32 bits; values that carry an address (the media handle, media key 2 and the
 * label texts of keys 7 to 12) are pointer-sized, which is 32 bits in Pavo.dll.
 *
 * Record layouts below are byte-exact and the same in every build: the host fills them in
 * little-endian order.
 */
#ifndef PAVO_H
#define PAVO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define PAVO_CALL __cdecl
#  if defined(PAVO_BUILDING_ENGINE)
#    define PAVO_API
#  else
#    define PAVO_API __declspec(dllimport)
#  endif
#else
#  define PAVO_CALL
#  define PAVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define PAVO_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#  define PAVO_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Handles
 * ------------------------------------------------------------------------------------------- */

/* A media object as the host sees it: opaque, 0 means none. Every function that takes one
 * returns at once (with 0 where it has a result) when it is 0. */
typedef void* PAVO_MEDIA;

/* A window handle (HWND on Windows). */
typedef void* PAVO_HWND;

#ifdef __cplusplus
struct IMediaHost;
#else
typedef struct IMediaHost IMediaHost;
#endif

/* ---------------------------------------------------------------------------------------------
 * Media frame record
 *
 * Every pushed frame is one block of memory: the header below followed by the payload. Video
 * payloads start at byte 296, audio payloads at byte 216. Reserved bytes are never read.
 * ------------------------------------------------------------------------------------------- */

/* SYSTEMTIME, as inside TIME_ZONE_INFORMATION: a transition date when used there. */
typedef struct PAVO_SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} PAVO_SYSTEMTIME;

/* The source device's time zone, laid out as Win32 TIME_ZONE_INFORMATION (172 bytes). Biases are
 * in minutes, UTC = local + bias. */
typedef struct PAVO_TIME_ZONE {
    int32_t         Bias;
    uint16_t        StandardName[32];
    PAVO_SYSTEMTIME StandardDate;
    int32_t         StandardBias;
    uint16_t        DaylightName[32];
    PAVO_SYSTEMTIME DaylightDate;
    int32_t         DaylightBias;
} PAVO_TIME_ZONE;

#define PAVO_VIDEO_PAYLOAD_OFFSET 296
#define PAVO_AUDIO_PAYLOAD_OFFSET 216
#define PAVO_MAX_VIDEO_DATA_LEN   0x1800000u   /* 25,165,824 bytes */

/* Header of a video frame record. The payload (nDataLen bytes) follows at byte 296. */
typedef struct PAVO_VIDEO_FRAME {
    uint8_t        reserved0[28];
    uint32_t       nCodecType;     /*  28: one PAVO_VIDEO_* code */
    uint32_t       nFrameNo;       /*  32: frame number for the continuity check */
    uint32_t       nAudioLen;      /*  36: audio records only */
    uint32_t       nDataLen;       /*  40: payload bytes, 1 to 0x1800000 */
    uint32_t       nFrameType;     /*  44: 1 = key frame, 3 = decode without display */
    uint8_t        reserved48[12];
    uint32_t       nNoVideo;       /*  60: 1 = no picture, a status text is shown instead */
    uint8_t        reserved64[8];
    uint32_t       nExtHeader;     /*  72: PENTA only: a 72-byte private header precedes the data */
    uint32_t       nWidth;         /*  76: picture width in pixels */
    uint32_t       nHeight;        /*  80: picture height in pixels */
    PAVO_TIME_ZONE tzSource;       /*  84: time zone of the source device */
    uint32_t       tFrameTime;     /* 256: seconds since 1970-01-01 00:00 UTC */
    uint8_t        reserved260[20];
    uint32_t       nStatM_L;       /* 280: low 16 bits "M(", high 16 bits "L(" */
    uint32_t       nStatRcv_BW;    /* 284: low 16 bits "Rcv(", high 16 bits "BW(" */
    uint8_t        reserved288[8];
} PAVO_VIDEO_FRAME;

/* Header of an audio frame record. The payload (nAudioLen bytes) follows at byte 216. */
typedef struct PAVO_AUDIO_FRAME {
    uint8_t  reserved0[28];
    uint32_t nCodecType;           /*  28: one PAVO_AUDIO_* code */
    uint32_t nFrameNo;             /*  32: stamp handed to the audio renderer */
    uint32_t nAudioLen;            /*  36: payload bytes */
    uint8_t  reserved40[172];
    uint32_t nAudioFormat;         /* 212: bits 8-11 bits per G.726 code word, bits 2-7 kHz */
} PAVO_AUDIO_FRAME;

PAVO_STATIC_ASSERT(sizeof(PAVO_TIME_ZONE) == 172, "TIME_ZONE_INFORMATION is 172 bytes");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, nCodecType) == 28, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, nDataLen) == 40, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, nNoVideo) == 60, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, nExtHeader) == 72, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, tzSource) == 84, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, tFrameTime) == 256, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, nStatM_L) == 280, "record layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_VIDEO_FRAME, nStatRcv_BW) == 284, "record layout");
PAVO_STATIC_ASSERT(sizeof(PAVO_VIDEO_FRAME) == PAVO_VIDEO_PAYLOAD_OFFSET, "video payload at 296");
PAVO_STATIC_ASSERT(offsetof(PAVO_AUDIO_FRAME, nAudioFormat) == 212, "record layout");
PAVO_STATIC_ASSERT(sizeof(PAVO_AUDIO_FRAME) == PAVO_AUDIO_PAYLOAD_OFFSET, "audio payload at 216");

/* Video codec codes (nCodecType of a video record). Any other code takes the MPEG-4 path. */
#define PAVO_VIDEO_JPEG      1
#define PAVO_VIDEO_MJPEG     2
#define PAVO_VIDEO_MP4V      4
#define PAVO_VIDEO_MP4V_ASP  8
#define PAVO_VIDEO_PENTA     16
#define PAVO_VIDEO_DIDA      32
#define PAVO_VIDEO_H264      64

/* Audio codec codes (nCodecType of an audio record; the codec argument of Pavo_Listen). */
#define PAVO_AUDIO_DVI4_HDR32       0x00010000u
#define PAVO_AUDIO_G726_32K         0x00020000u
#define PAVO_AUDIO_G711U            0x00040000u
#define PAVO_AUDIO_DVI4_HDR64       0x00080000u
#define PAVO_AUDIO_DVI4_BLOCK       0x00100000u
#define PAVO_AUDIO_G723_WIDE        0x00200000u
#define PAVO_AUDIO_G723_KESSRA      0x00400000u
#define PAVO_AUDIO_PCM_QUILL        0x00800000u
#define PAVO_AUDIO_DVI4_HDR64_ALT   0x01000000u
#define PAVO_AUDIO_DVI4_HISILICON   0x02000000u
#define PAVO_AUDIO_G711U_HISILICON  0x04000000u
#define PAVO_AUDIO_G726_MULTI       0x08000000u
#define PAVO_AUDIO_G711U_EX         0x10000000u

/* Control codes that Pavo_PushVideoData takes in place of a record address. */
#define PAVO_PUSH_NOTHING            ((const void*)(uintptr_t)0)
#define PAVO_PUSH_DEVICE_DISCONNECT  ((const void*)(uintptr_t)1)  /* "Device Disconnect" */
#define PAVO_PUSH_VIDEO_LOSS         ((const void*)(uintptr_t)2)  /* "Video Loss" */
#define PAVO_PUSH_NO_DATA            ((const void*)(uintptr_t)3)  /* "No Data" */
#define PAVO_PUSH_REPAINT            ((const void*)(uintptr_t)4)  /* repaint unconditionally */
#define PAVO_PUSH_REPAINT_UNMOVED    ((const void*)(uintptr_t)5)  /* repaint unless just moved */
#define PAVO_PUSH_BLANK              ((const void*)(uintptr_t)7)  /* status background, no text */
#define PAVO_PUSH_BLANK_ALT          ((const void*)(uintptr_t)8)

/* Media types given by the host (IMediaHost position 4; media key 6). */
#define ZORP_MTYPE_LIVE        1
#define ZORP_MTYPE_SEARCH_NET  2
#define PAVO_MTYPE_AUDIO_SPECIAL 16

/* Surface types given by the host (IMediaHost position 46). */
#define PAVO_SURFACE_RGB   0
#define PAVO_SURFACE_YUY2  1
#define PAVO_SURFACE_YV12  2

/* Media keys of Pavo_GetMediaLong and Pavo_SetMediaLong. */
#define PAVO_KEY_MEDIA_LONG0   0    /* get/set: 0, 1 or 2 */
#define PAVO_KEY_RESET_DECODER 1    /* set nonzero: close and re-open the video decoder */
#define PAVO_KEY_SNAPSHOT      2    /* get: a new 24-bit BMP file image; set: free one */
#define PAVO_KEY_MEDIA_TYPE    6
#define PAVO_KEY_LABEL0        7    /* 7..12: set the zero-terminated text of label 0..5 */
#define PAVO_KEY_LABEL_COLOR0  13   /* 13..18: set the COLORREF of label 0..5 */
#define PAVO_KEY_RELEASE_TILE  20   /* set: drop the tile's surfaces and close the decoder */
#define PAVO_LABEL_COUNT       6

/* ---------------------------------------------------------------------------------------------
 * Intelligent-video rule block (Pavo_SetIVRule), 820 bytes. Coordinates are in a reference
 * space of 320 x 240 units covering the picture.
 * ------------------------------------------------------------------------------------------- */

#define PAVO_IV_MAX_POINTS 11

typedef struct PAVO_IV_RULE {
    uint8_t reserved0[8];
    int32_t nDirFlag[4];                 /*   8: direction flags of a line rule */
    int32_t x[PAVO_IV_MAX_POINTS];       /*  24 */
    int32_t y[PAVO_IV_MAX_POINTS];       /*  68 */
    int32_t nPoints;                     /* 112: points used */
    uint8_t reserved116[4];
} PAVO_IV_RULE;

typedef struct PAVO_IV_RULE_BLOCK {
    PAVO_IV_RULE rules[6];               /*   0: line rules in 0..2, area rules in 3..5 */
    uint8_t      reserved720[64];
    int32_t      nLineCount;             /* 784 */
    int32_t      nAreaCount;             /* 788 */
    uint8_t      reserved792[12];
    int32_t      bEnable;                /* 804: nonzero = draw the rules */
    uint8_t      reserved808[12];
} PAVO_IV_RULE_BLOCK;

PAVO_STATIC_ASSERT(sizeof(PAVO_IV_RULE) == 120, "IV rule record is 120 bytes");
PAVO_STATIC_ASSERT(offsetof(PAVO_IV_RULE, nPoints) == 112, "IV rule layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_IV_RULE_BLOCK, nLineCount) == 784, "IV block layout");
PAVO_STATIC_ASSERT(offsetof(PAVO_IV_RULE_BLOCK, bEnable) == 804, "IV block layout");
PAVO_STATIC_ASSERT(sizeof(PAVO_IV_RULE_BLOCK) == 820, "IV rule block is 820 bytes");

/* ---------------------------------------------------------------------------------------------
 * Exported functions
 * ------------------------------------------------------------------------------------------- */

/* Module reference count. The first call builds the colour tables; returns the new count. */
PAVO_API int  PAVO_CALL Pavo_InitMedia(void);
PAVO_API void PAVO_CALL Pavo_ExitMedia(void);

/* Media objects: one per video window. hRenderWnd names the parent window whose renderer the
 * object shares (0 = a renderer of its own). Returns 0 when the object cannot be made. */
PAVO_API PAVO_MEDIA PAVO_CALL Pavo_GetMedia(IMediaHost* pHost, PAVO_HWND hRenderWnd);
PAVO_API void PAVO_CALL Pavo_ReleaseMedia(PAVO_MEDIA hMedia);

/* pRecord: the address of a PAVO_VIDEO_FRAME block, or one of the PAVO_PUSH_* codes. */
PAVO_API int  PAVO_CALL Pavo_PushVideoData(PAVO_MEDIA hMedia, const void* pRecord);
PAVO_API int  PAVO_CALL Pavo_PushAudioData(PAVO_MEDIA hMedia, const PAVO_AUDIO_FRAME* pRecord);

PAVO_API void PAVO_CALL Pavo_Listen(PAVO_MEDIA hMedia, int bListen, uint32_t nAudioCodec);
PAVO_API void PAVO_CALL Pavo_SetVolume(PAVO_MEDIA hMedia, int nVolume);
PAVO_API void PAVO_CALL Pavo_GetVolume(PAVO_MEDIA hMedia, int32_t* pVolume);

/* Media keys (PAVO_KEY_*). Get answers -1 for keys it does not know and 0 for a null handle. */
PAVO_API intptr_t PAVO_CALL Pavo_GetMediaLong(PAVO_MEDIA hMedia, int nKey);
PAVO_API void     PAVO_CALL Pavo_SetMediaLong(PAVO_MEDIA hMedia, int nKey, intptr_t nValue);

/* Geometry: clipping in percent of the picture, zoom rectangles in window pixels. */
PAVO_API void PAVO_CALL Pavo_GetClippingArea(PAVO_MEDIA hMedia, int32_t* pOn, int32_t* pX,
                                             int32_t* pY, int32_t* pWidth, int32_t* pHeight);
PAVO_API void PAVO_CALL Pavo_SetClippingArea(PAVO_MEDIA hMedia, int bOn, int x, int y,
                                             int nWidth, int nHeight);
PAVO_API void PAVO_CALL Pavo_SetDigitalZoomArea(PAVO_MEDIA hMedia, int bOn, int x, int y,
                                                int nWidth, int nHeight);
PAVO_API void PAVO_CALL Pavo_SetAreaZoomArea(PAVO_MEDIA hMedia, int nMode, int x, int y,
                                             int nWidth, int nHeight);
PAVO_API void PAVO_CALL Pavo_OnSize(PAVO_MEDIA hMedia, int cx, int cy);
PAVO_API int  PAVO_CALL Pavo_DrawMediaBkgnd(PAVO_MEDIA hMedia);

PAVO_API void PAVO_CALL Pavo_SetIVRule(PAVO_MEDIA hMedia, const PAVO_IV_RULE_BLOCK* pRules);

PAVO_API void     PAVO_CALL Pavo_SetDeinterlace(PAVO_MEDIA hMedia, int nMode);
PAVO_API int      PAVO_CALL Pavo_GetDeinterlace(PAVO_MEDIA hMedia);
PAVO_API void     PAVO_CALL Pavo_SetDeblockingMode(PAVO_MEDIA hMedia, uint32_t nMode);
PAVO_API uint32_t PAVO_CALL Pavo_GetDeblockingMode(PAVO_MEDIA hMedia);
PAVO_API void     PAVO_CALL Pavo_InitH264Image(PAVO_MEDIA hMedia);

/* Kept for old hosts: DecoderInit and DecoderPush do nothing; DecoderFree(nonzero) is
 * Pavo_ExitMedia. */
PAVO_API int  PAVO_CALL Pavo_DecoderInit(void);
PAVO_API void PAVO_CALL Pavo_DecoderFree(int bExit);
PAVO_API int  PAVO_CALL Pavo_DecoderPush(void);

/* Planar YCbCr 4:2:0 (BT.601 video range) to packed RGB, top row first. nCrStride is the
 * stride of both chroma planes; nCbStride is not used. Width and height are rounded up to
 * even: planes and destination must hold that much. */
#define PAVO_YCBCR_CONVERSION(name)                                                          \
    PAVO_API void PAVO_CALL name(const uint8_t* pY, int nYStride, const uint8_t* pCb,         \
                                 int nCbStride, const uint8_t* pCr, int nCrStride,            \
                                 int nWidth, int nHeight, uint8_t* pDst, int nDstStride)
PAVO_YCBCR_CONVERSION(Pavo_YCbCrToRGB);     /* 3 bytes: B, G, R */
PAVO_YCBCR_CONVERSION(Pavo_YCbCrToRGBA);    /* 4 bytes: B, G, R, 0 */
PAVO_YCBCR_CONVERSION(Pavo_YCbCrToRGB565);  /* 16-bit 5-6-5, error diffused along rows */
PAVO_YCBCR_CONVERSION(Pavo_YCbCrToRGB555);  /* 16-bit 5-5-5, error diffused along rows */
#undef PAVO_YCBCR_CONVERSION

/* ---------------------------------------------------------------------------------------------
 * HiSilicon voice codec. A state is a caller-owned block (HI_VOICE_STATE_BYTES) whose first
 * 16-bit word is the mode; a transcoding context is an encoder state followed by a decoder
 * state. Frames: a 16-bit type word (0x0100), a 16-bit payload length in words, the payload.
 * Results are 0 or one of the HI_VOICE_ERR_* codes.
 * ------------------------------------------------------------------------------------------- */

#define HI_VOICE_STATE_BYTES     2048
#define HI_VOICE_TRANSCODE_BYTES (2 * HI_VOICE_STATE_BYTES)
#define HI_VOICE_MAX_SAMPLES     481

#define HI_VOICE_ERR_NULL_STATE        0xA1220101u
#define HI_VOICE_ERR_NULL_INPUT        0xA1220102u
#define HI_VOICE_ERR_NULL_OUTPUT       0xA1220103u
#define HI_VOICE_ERR_ENC_MODE          0xA1220001u
#define HI_VOICE_ERR_ENC_SIZE          0xA1220002u
#define HI_VOICE_ERR_DEC_MODE          0xA1220011u
#define HI_VOICE_ERR_DEC_SIZE          0xA1220012u
#define HI_VOICE_ERR_DEC_FRAME_TYPE    0xA1220013u
#define HI_VOICE_ERR_TRANS_NULL        0xA1221001u
#define HI_VOICE_ERR_TRANS_MODE        0xA1221002u

PAVO_API uint32_t PAVO_CALL HI_VOICE_EncodeFrame(void* pState, const int16_t* pSamples,
                                                 int16_t* pFrame, int16_t nSamples);
PAVO_API uint32_t PAVO_CALL HI_VOICE_DecodeFrame(void* pState, int16_t* pFrame,
                                                 int16_t* pSamples, int16_t* pnSamples);
PAVO_API uint32_t PAVO_CALL HI_VOICE_EncReset(void* pState, int16_t nMode);
PAVO_API uint32_t PAVO_CALL HI_VOICE_DecReset(void* pState, int16_t nMode);
PAVO_API int32_t  PAVO_CALL HI_VOICE_GetVersion(char* pVersion);
PAVO_API uint32_t PAVO_CALL HI_VOICE_TransCodeFrame(void* pContext, int16_t* pFrame);
PAVO_API uint32_t PAVO_CALL HI_VOICE_TransCodeReset(void* pContext, int16_t nMode);

#ifdef __cplusplus
} /* extern "C" */

/* ---------------------------------------------------------------------------------------------
 * The host object given to Pavo_GetMedia. The engine calls only the six operations named
 * below, at these positions of the table of virtual operations (counted from 1); every other
 * position belongs to the host. Each is called with no argument but the object.
 * ------------------------------------------------------------------------------------------- */
struct IMediaHost {
    virtual PAVO_HWND GetWndHandle() = 0;   /*  1: the channel's video window */
    virtual int GetInitValue() = 0;         /*  2: called once at construction, result unused */
    virtual int HostSlot03() { return 0; }
    virtual int GetMediaType() = 0;         /*  4: ZORP_MTYPE_* */
    virtual int HostSlot05() { return 0; }
    virtual int QueryHasPicture() = 0;      /*  6: nonzero = a picture is on screen */
    virtual int HostSlot07() { return 0; }
    virtual int HostSlot08() { return 0; }
    virtual int QueryNoPicture() = 0;       /*  9: nonzero = nothing to snapshot */
    virtual int HostSlot10() { return 0; }
    virtual int HostSlot11() { return 0; }
    virtual int HostSlot12() { return 0; }
    virtual int HostSlot13() { return 0; }
    virtual int HostSlot14() { return 0; }
    virtual int HostSlot15() { return 0; }
    virtual int HostSlot16() { return 0; }
    virtual int HostSlot17() { return 0; }
    virtual int HostSlot18() { return 0; }
    virtual int HostSlot19() { return 0; }
    virtual int HostSlot20() { return 0; }
    virtual int HostSlot21() { return 0; }
    virtual int HostSlot22() { return 0; }
    virtual int HostSlot23() { return 0; }
    virtual int HostSlot24() { return 0; }
    virtual int HostSlot25() { return 0; }
    virtual int HostSlot26() { return 0; }
    virtual int HostSlot27() { return 0; }
    virtual int HostSlot28() { return 0; }
    virtual int HostSlot29() { return 0; }
    virtual int HostSlot30() { return 0; }
    virtual int HostSlot31() { return 0; }
    virtual int HostSlot32() { return 0; }
    virtual int HostSlot33() { return 0; }
    virtual int HostSlot34() { return 0; }
    virtual int HostSlot35() { return 0; }
    virtual int HostSlot36() { return 0; }
    virtual int HostSlot37() { return 0; }
    virtual int HostSlot38() { return 0; }
    virtual int HostSlot39() { return 0; }
    virtual int HostSlot40() { return 0; }
    virtual int HostSlot41() { return 0; }
    virtual int HostSlot42() { return 0; }
    virtual int HostSlot43() { return 0; }
    virtual int HostSlot44() { return 0; }
    virtual int HostSlot45() { return 0; }
    virtual int GetSurfaceType() = 0;       /* 46: PAVO_SURFACE_* */

protected:
    ~IMediaHost() {}
};
#endif /* __cplusplus */

#endif /* PAVO_H */
