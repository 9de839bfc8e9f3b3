// The picture descriptor exchanged with the outside decoder libraries and the colour
// conversions, and the FourCC pixel formats.
#ifndef PAVO_VIDEO_DECODE_PICTURE_H
#define PAVO_VIDEO_DECODE_PICTURE_H

#include <stdint.h>

// FourCC codes as the four characters in memory order ("BGRA" is 0x41524742).
#define PAVO_FOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
     ((uint32_t)(uint8_t)(d) << 24))

enum : uint32_t {
    FOURCC_BGRA = PAVO_FOURCC('B', 'G', 'R', 'A'),
    FOURCC_BGR4 = PAVO_FOURCC('B', 'G', 'R', '4'),
    FOURCC_BGR3 = PAVO_FOURCC('B', 'G', 'R', '3'),
    FOURCC_R565 = PAVO_FOURCC('R', '5', '6', '5'),
    FOURCC_R555 = PAVO_FOURCC('R', '5', '5', '5'),
    FOURCC_YUY2 = PAVO_FOURCC('Y', 'U', 'Y', '2'),
    FOURCC_YUYV = PAVO_FOURCC('Y', 'U', 'Y', 'V'),
    FOURCC_UYVY = PAVO_FOURCC('U', 'Y', 'V', 'Y'),
    FOURCC_I420 = PAVO_FOURCC('I', '4', '2', '0'),
    FOURCC_YV12 = PAVO_FOURCC('Y', 'V', '1', '2'),
};

// 64 bytes in the 32-bit build; plane pointers are pointer-sized elsewhere.
struct PictureDesc {
    uint32_t nWidth;       // in: size of the target; out: size of the decoded picture
    uint32_t nHeight;
    uint32_t dwFourCC;     // 0: the decoder's own planar 4:2:0 picture
    uint32_t dwReserved;
    uint8_t* pPlane[4];    // packed: pPlane[0]; native: luma, chroma 1, chroma 2
    int32_t nStride[4];
    int32_t nReserved[4];
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PictureDesc) == 64, "PictureDesc is 64 bytes");
#endif

#endif
