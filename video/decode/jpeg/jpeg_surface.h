// JPEG frames into surface memory: the video decoder's JPEG and Motion-JPEG path, written
// without any platform type so that the engine passes the fields of its locked surface.
#ifndef PAVO_VIDEO_DECODE_JPEG_JPEG_SURFACE_H
#define PAVO_VIDEO_DECODE_JPEG_JPEG_SURFACE_H

#include <stdint.h>

// Pixel formats as FourCC values, the four characters in memory order.
#define JPEG_FOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))
#define JPEG_FOURCC_BGRA JPEG_FOURCC('B', 'G', 'R', 'A')   // 32-bit B, G, R, 0xFF
#define JPEG_FOURCC_BGR3 JPEG_FOURCC('B', 'G', 'R', '3')   // 24-bit B, G, R
#define JPEG_FOURCC_R565 JPEG_FOURCC('R', '5', '6', '5')   // 16-bit 5-6-5, little-endian
#define JPEG_FOURCC_R555 JPEG_FOURCC('R', '5', '5', '5')   // 16-bit 5-5-5, little-endian

// The locked surface, as its DDSURFACEDESC2 describes it.
struct JpegSurfaceDesc {
    uint8_t* pMemory;    // lpSurface: first byte of the top row
    int32_t nPitch;      // lPitch: bytes from one row to the next
    uint32_t nWidth;     // dwWidth: pixels per row
    uint32_t nHeight;    // dwHeight: rows
    uint32_t dwFourCC;   // pixel format of the surface (JPEG_FOURCC_*; any other: nothing drawn)
};

#ifdef __cplusplus
extern "C" {
#endif

// Decodes one JPEG payload into the surface at the size in *pnWidth x *pnHeight. The payload
// is accepted when a start-of-image marker (0xFF 0xD8) stands at byte 0, 32 or 72; the whole
// payload goes to the decoder, which skips what precedes the marker. 32- and 24-bit surfaces
// are written directly (pixels past the width keep their bytes); 16-bit surfaces go through
// pWork, which must hold *pnWidth * 3 * *pnHeight bytes. The size asked for must fit the
// surface. On return the cells hold the size that was drawn. Returns 1 on success, 0 on failure.
int DecodeFromJPEGBuffer(const uint8_t* pPayload, uint32_t nLength, const JpegSurfaceDesc* pSurface,
                         uint32_t* pnWidth, uint32_t* pnHeight, uint8_t* pWork, uint32_t nWorkSize);

// The surface's pixel format from its DDPIXELFORMAT fields: without the RGB flag (0x40) 0;
// 16 bits: R565 when the red mask is 0xF800, else R555; 32 bits: BGRA; 24 bits: BGR3; else 0.
uint32_t JpegSurfaceFourCC(uint32_t dwFlags, uint32_t dwRGBBitCount, uint32_t dwRBitMask);

// The result code of the last JpegRead made by DecodeFromJPEGBuffer on this thread (0 when the
// call failed before reading), for diagnostics.
int DecodeFromJPEGBufferLastResult(void);

#ifdef __cplusplus
}
#endif

#endif
