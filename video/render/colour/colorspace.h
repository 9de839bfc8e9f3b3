// colorspace.h - planar YCbCr 4:2:0 to packed RGB (ITU-R BT.601, video range).
//
// Luma covers 16..235 and chroma is centred on 128. Every conversion except the single-pixel
// one uses the same integer formula with 13 fraction bits, so that a picture comes out the
// same whichever routine draws it:
//
//     y     = (Y - 16) * 9535                       1.164 * (Y - 16)
//     blue  = clamp((y + (Cb - 128) * 16531) >> 13)  + 2.018 * (Cb - 128)
//     green = clamp((y - (Cb - 128) * 3203 - (Cr - 128) * 6660) >> 13)
//     red   = clamp((y + (Cr - 128) * 13074) >> 13)  + 1.596 * (Cr - 128)
//
// where >> rounds toward minus infinity and clamp limits to 0..255. Chroma sample (x / 2, y / 2)
// belongs to luma pixel (x, y).
//
// The tables below are process-wide: InitColorSpace builds them, after which any thread may
// convert at any time without a lock. The conversions check nothing: pointers, strides and
// sizes are the caller's responsibility.
#ifndef PAVO_VIDEO_RENDER_COLOUR_COLORSPACE_H
#define PAVO_VIDEO_RENDER_COLOUR_COLORSPACE_H

#include <stddef.h>
#include <stdint.h>

// Coefficient tables, indexed by a sample value, 13 fraction bits (scale 8192).
extern int32_t g_nYTable[256];        // (i - 16) * 9535
extern int32_t g_nCbToBlue[256];      // (i - 128) * 16531
extern int32_t g_nCbToGreen[256];     // (i - 128) * 3203
extern int32_t g_nCrToGreen[256];     // (i - 128) * 6660
extern int32_t g_nCrToRed[256];       // (i - 128) * 13074

// The full lookup table: 2^24 entries indexed by (Y << 16) | (Cb << 8) | Cr, each the 32-bit
// pixel 0xFF000000 | red << 16 | green << 8 | blue (bytes blue, green, red, 0xFF in memory).
// 64 MiB, allocated by the first InitColorSpace and never freed; null before that (or when
// the allocation failed, in which case the routines compute the same values instead).
#define YCBCR_LOOKUP_ENTRIES (1u << 24)
extern uint32_t* g_pYCbCrLookup;

// The routines behind the four exported conversions, in the order 24-bit, 32-bit, RGB565,
// RGB555. Arguments as the exports: nCrStride is the stride of both chroma planes, nCbStride
// is not used; width and height are handled rounded up to even; top row first.
typedef void (*PFN_YCBCR_CONVERT)(const uint8_t* pY, int nYStride, const uint8_t* pCb,
                                  int nCbStride, const uint8_t* pCr, int nCrStride, int nWidth,
                                  int nHeight, uint8_t* pDst, int nDstStride);
enum {
    YCBCR_TO_RGB24 = 0,
    YCBCR_TO_RGB32 = 1,
    YCBCR_TO_RGB565 = 2,
    YCBCR_TO_RGB555 = 3,
    YCBCR_CONVERSIONS = 4
};
extern PFN_YCBCR_CONVERT g_pfnYCbCrConvert[YCBCR_CONVERSIONS];

// Builds the coefficient tables, the full lookup table and the routine table, and picks the
// fastest kernels for this processor (PAVO_CPU_MASK may narrow the choice; see colour_kernels.h).
// Run it before the first conversion; it must not run while conversions do.
void InitColorSpace(void);

// Nearest-neighbour scaling and conversion to 32-bit pixels in one pass.
// pClipRect: null or (left, top, right, bottom) in percent of the picture; only left and top
// are used: they give the source origin x0 = left * nSrcWidth / 100, y0 = top * nSrcHeight / 100.
// pXIndex: nDstWidth source columns, pYIndex: nDstHeight source rows, both relative to that
// origin and inside the picture. Destination pixel (i, j) at pDst + j * nDstPitch + 4 * i is
// the lookup table's entry for the source sample the index tables name. The three mode
// arguments are 0 (other values are treated the same way).
void ScaleYCbCrToRGB32(const uint8_t* pY, int nYStride, const uint8_t* pCb, int nCbStride,
                       const uint8_t* pCr, int nCrStride, int nSrcWidth, int nSrcHeight,
                       const int32_t* pClipRect, void* pDst, int nDstPitch, int nDstWidth,
                       int nDstHeight, const int32_t* pXIndex, const int32_t* pYIndex,
                       int nMode1, int nMode2, int nMode3);

// Per-pixel conversion into rows of 3-byte pixels blue, green, red. bMirror takes each row's
// pixels right to left; bFlip writes the picture's top row as the last destination row.
void YCbCr420ToBGR24(const uint8_t* pY, int nYStride, const uint8_t* pCb, int nCbStride,
                     const uint8_t* pCr, int nCrStride, int nWidth, int nHeight, void* pDst,
                     int nDstStride, int bMirror, int bFlip);

// One pixel with 16 fraction bits:
//     c = (Y - 16) * 76284
//     red   = clamp((c + (Cr - 128) * 104595) >> 16)
//     green = clamp((c - (Cr - 128) * 53281 - (Cb - 128) * 25625) >> 16)
//     blue  = clamp((c + (Cb - 128) * 132252) >> 16)
void YCbCrToRGBPixel(int Y, int Cb, int Cr, int32_t* pRed, int32_t* pGreen, int32_t* pBlue);

// Frees the full lookup table, for the module's unload: the conversions then compute the same
// values without it until InitColorSpace builds it again.
void ReleaseColorSpace(void);

#endif
