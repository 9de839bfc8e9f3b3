// colorspace.cpp - the colour tables, the routine table and the conversions built on them.
#include "colorspace.h"

#include "colour_kernels.h"

#include <stdlib.h>
#include <string.h>

// The coefficient tables hold their values from the start (constant initialisation), so a
// conversion that runs before InitColorSpace still computes the right pixels; InitColorSpace
// fills them again.
#define COLOUR_ROW16(f, b)                                                                   \
    f((b) + 0), f((b) + 1), f((b) + 2), f((b) + 3), f((b) + 4), f((b) + 5), f((b) + 6),      \
        f((b) + 7), f((b) + 8), f((b) + 9), f((b) + 10), f((b) + 11), f((b) + 12),           \
        f((b) + 13), f((b) + 14), f((b) + 15)
#define COLOUR_TABLE(f)                                                                      \
    {COLOUR_ROW16(f, 0),   COLOUR_ROW16(f, 16),  COLOUR_ROW16(f, 32),  COLOUR_ROW16(f, 48),  \
     COLOUR_ROW16(f, 64),  COLOUR_ROW16(f, 80),  COLOUR_ROW16(f, 96),  COLOUR_ROW16(f, 112), \
     COLOUR_ROW16(f, 128), COLOUR_ROW16(f, 144), COLOUR_ROW16(f, 160), COLOUR_ROW16(f, 176), \
     COLOUR_ROW16(f, 192), COLOUR_ROW16(f, 208), COLOUR_ROW16(f, 224), COLOUR_ROW16(f, 240)}
#define COLOUR_Y(i) (((i) - 16) * 9535)
#define COLOUR_CB_BLUE(i) (((i) - 128) * 16531)
#define COLOUR_CB_GREEN(i) (((i) - 128) * 3203)
#define COLOUR_CR_GREEN(i) (((i) - 128) * 6660)
#define COLOUR_CR_RED(i) (((i) - 128) * 13074)

int32_t g_nYTable[256] = COLOUR_TABLE(COLOUR_Y);
int32_t g_nCbToBlue[256] = COLOUR_TABLE(COLOUR_CB_BLUE);
int32_t g_nCbToGreen[256] = COLOUR_TABLE(COLOUR_CB_GREEN);
int32_t g_nCrToGreen[256] = COLOUR_TABLE(COLOUR_CR_GREEN);
int32_t g_nCrToRed[256] = COLOUR_TABLE(COLOUR_CR_RED);

uint32_t* g_pYCbCrLookup = nullptr;

static constexpr ColourKernels kPortableKernels = {RowPairToRGB32_C, RowPairToRGB24_C, Scale_C};
ColourKernels g_colourKernels = kPortableKernels;

namespace {

// Width handled by the exported conversions: nWidth rounded up to even (0 for no width; in
// unsigned arithmetic, so that the largest int cannot overflow).
inline ptrdiff_t EvenWidth(int nWidth)
{
    return nWidth <= 0 ? 0 : (ptrdiff_t)(((unsigned)nWidth + 1u) & ~1u);
}

// One row pair through the kernel set k in pixels of kBytes bytes (the fourth byte 0).
template <int kBytes>
inline ptrdiff_t RowPair(const ColourKernels& k, const uint8_t* pY0, const uint8_t* pY1,
                         const uint8_t* pCb, const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1,
                         ptrdiff_t nWidth)
{
    if (kBytes == 4)
        return k.pfnRowPairToRGB32(pY0, pY1, pCb, pCr, pDst0, pDst1, nWidth, 0);
    return k.pfnRowPairToRGB24(pY0, pY1, pCb, pCr, pDst0, pDst1, nWidth);
}

// The 24-bit and 32-bit exports: row pairs through the chosen kernels, the columns a fast kernel
// leaves finished by the portable one.
template <int kBytes>
void ConvertToRGB(const uint8_t* pY, int nYStride, const uint8_t* pCb, int nCbStride,
                  const uint8_t* pCr, int nCrStride, int nWidth, int nHeight, uint8_t* pDst,
                  int nDstStride)
{
    (void)nCbStride;  // both chroma planes step by nCrStride
    const ptrdiff_t w2 = EvenWidth(nWidth);
    const ColourKernels k = g_colourKernels;
    for (int64_t y64 = 0; w2 > 0 && y64 < nHeight; y64 += 2) {
        const ptrdiff_t y = (ptrdiff_t)y64;
        const uint8_t* const pY0 = pY + y * nYStride;
        const uint8_t* const pY1 = pY0 + nYStride;
        const uint8_t* const pCbRow = pCb + (y >> 1) * nCrStride;
        const uint8_t* const pCrRow = pCr + (y >> 1) * nCrStride;
        uint8_t* const pDst0 = pDst + y * nDstStride;
        uint8_t* const pDst1 = pDst0 + nDstStride;
        const ptrdiff_t n = RowPair<kBytes>(k, pY0, pY1, pCbRow, pCrRow, pDst0, pDst1, w2);
        if (n < w2)
            RowPair<kBytes>(kPortableKernels, pY0 + n, pY1 + n, pCbRow + n / 2, pCrRow + n / 2,
                            pDst0 + kBytes * n, pDst1 + kBytes * n, w2 - n);
    }
}

// The 16-bit formats carry each colour's truncation error to the right: a pixel's unclamped
// value is the carried value's low three bits plus the formula's shifted value, and becomes
// the next pixel's carry. Every row starts with no carry. Three bits are kept for all three
// colours, green's 6-bit field included.
template <int kFormat>
inline uint16_t Pack16(int32_t r, int32_t g, int32_t b)
{
    if (kFormat == YCBCR_TO_RGB565)
        return (uint16_t)(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3));
    return (uint16_t)(((r << 7) & 0x7C00) | ((g << 2) & 0x03E0) | (b >> 3));
}

template <int kFormat>
void ConvertTo16(const uint8_t* pY, int nYStride, const uint8_t* pCb, int nCbStride,
                 const uint8_t* pCr, int nCrStride, int nWidth, int nHeight, uint8_t* pDst,
                 int nDstStride)
{
    (void)nCbStride;
    const ptrdiff_t w2 = EvenWidth(nWidth);
    for (int64_t y64 = 0; w2 > 0 && y64 < nHeight; y64 += 2) {
        const ptrdiff_t y = (ptrdiff_t)y64;
        const uint8_t* const apY[2] = {pY + y * nYStride, pY + (y + 1) * nYStride};
        uint8_t* const apDst[2] = {pDst + y * nDstStride, pDst + (y + 1) * nDstStride};
        const uint8_t* const pCbRow = pCb + (y >> 1) * nCrStride;
        const uint8_t* const pCrRow = pCr + (y >> 1) * nCrStride;
        int32_t anCarry[2][3] = {{0, 0, 0}, {0, 0, 0}};  // per row: blue, green, red
        for (ptrdiff_t x = 0; x < w2; x += 2) {
            const int32_t nBlue = g_nCbToBlue[pCbRow[x >> 1]];
            const int32_t nGreen = g_nCbToGreen[pCbRow[x >> 1]] + g_nCrToGreen[pCrRow[x >> 1]];
            const int32_t nRed = g_nCrToRed[pCrRow[x >> 1]];
            for (int nRow = 0; nRow < 2; nRow++) {
                int32_t* const c = anCarry[nRow];
                for (int k = 0; k < 2; k++) {
                    const int32_t v = g_nYTable[apY[nRow][x + k]];
                    c[0] = (c[0] & 7) + ((v + nBlue) >> 13);
                    c[1] = (c[1] & 7) + ((v - nGreen) >> 13);
                    c[2] = (c[2] & 7) + ((v + nRed) >> 13);
                    const uint16_t w = Pack16<kFormat>(ColourClamp255(c[2]), ColourClamp255(c[1]),
                                                       ColourClamp255(c[0]));
                    memcpy(apDst[nRow] + 2 * (x + k), &w, 2);
                }
            }
        }
    }
}

void FillLookupTable(uint32_t* pTable)
{
    for (unsigned Y = 0; Y < 256; Y++) {
        const int32_t y = g_nYTable[Y];
        for (unsigned Cb = 0; Cb < 256; Cb++) {
            const uint32_t nBlue = (uint32_t)ColourClamp255((y + g_nCbToBlue[Cb]) >> 13);
            const int32_t yg = y - g_nCbToGreen[Cb];
            uint32_t* const p = pTable + (Y << 16 | Cb << 8);
            for (unsigned Cr = 0; Cr < 256; Cr++) {
                const uint32_t nGreen = (uint32_t)ColourClamp255((yg - g_nCrToGreen[Cr]) >> 13);
                const uint32_t nRed = (uint32_t)ColourClamp255((y + g_nCrToRed[Cr]) >> 13);
                p[Cr] = 0xFF000000u | nRed << 16 | nGreen << 8 | nBlue;
            }
        }
    }
}

}  // namespace

PFN_YCBCR_CONVERT g_pfnYCbCrConvert[YCBCR_CONVERSIONS] = {
    ConvertToRGB<3>, ConvertToRGB<4>, ConvertTo16<YCBCR_TO_RGB565>, ConvertTo16<YCBCR_TO_RGB555>};

void InitColorSpace(void)
{
    for (int i = 0; i < 256; i++) {
        g_nYTable[i] = COLOUR_Y(i);
        g_nCbToBlue[i] = COLOUR_CB_BLUE(i);
        g_nCbToGreen[i] = COLOUR_CB_GREEN(i);
        g_nCrToGreen[i] = COLOUR_CR_GREEN(i);
        g_nCrToRed[i] = COLOUR_CR_RED(i);
    }

    // Kept for the life of the process; a later InitColorSpace refills the same block.
    if (!g_pYCbCrLookup)
        g_pYCbCrLookup = (uint32_t*)malloc((size_t)YCBCR_LOOKUP_ENTRIES * sizeof(uint32_t));
    if (g_pYCbCrLookup)
        FillLookupTable(g_pYCbCrLookup);

    g_pfnYCbCrConvert[YCBCR_TO_RGB24] = ConvertToRGB<3>;
    g_pfnYCbCrConvert[YCBCR_TO_RGB32] = ConvertToRGB<4>;
    g_pfnYCbCrConvert[YCBCR_TO_RGB565] = ConvertTo16<YCBCR_TO_RGB565>;
    g_pfnYCbCrConvert[YCBCR_TO_RGB555] = ConvertTo16<YCBCR_TO_RGB555>;
    g_colourKernels = ColourKernelsFor(ColourCpuFlags());
}

void ScaleYCbCrToRGB32(const uint8_t* pY, int nYStride, const uint8_t* pCb, int nCbStride,
                       const uint8_t* pCr, int nCrStride, int nSrcWidth, int nSrcHeight,
                       const int32_t* pClipRect, void* pDst, int nDstPitch, int nDstWidth,
                       int nDstHeight, const int32_t* pXIndex, const int32_t* pYIndex,
                       int nMode1, int nMode2, int nMode3)
{
    (void)nMode1;
    (void)nMode2;
    (void)nMode3;
    // Clip origin in the source, truncating like the integer division it is (the product is
    // formed in 64 bits so that no size can overflow it).
    int x0 = 0, y0 = 0;
    if (pClipRect) {
        x0 = (int)((int64_t)pClipRect[0] * nSrcWidth / 100);
        y0 = (int)((int64_t)pClipRect[1] * nSrcHeight / 100);
    }
    ScaleArgs a;
    a.pY = pY;
    a.pCb = pCb;
    a.pCr = pCr;
    a.nYStride = nYStride;
    a.nCbStride = nCbStride;
    a.nCrStride = nCrStride;
    a.x0 = x0;
    a.y0 = y0;
    a.pDst = (uint8_t*)pDst;
    a.nDstPitch = nDstPitch;
    a.nDstWidth = nDstWidth;
    a.nDstHeight = nDstHeight;
    a.pXIndex = pXIndex;
    a.pYIndex = pYIndex;
    g_colourKernels.pfnScale(a);
}

void YCbCr420ToBGR24(const uint8_t* pY, int nYStride, const uint8_t* pCb, int nCbStride,
                     const uint8_t* pCr, int nCrStride, int nWidth, int nHeight, void* pDst,
                     int nDstStride, int bMirror, int bFlip)
{
    for (ptrdiff_t y = 0; y < nHeight; y++) {
        const uint8_t* const pYRow = pY + y * nYStride;
        const uint8_t* const pCbRow = pCb + (y >> 1) * nCbStride;
        const uint8_t* const pCrRow = pCr + (y >> 1) * nCrStride;
        uint8_t* const pRow = (uint8_t*)pDst + (bFlip ? nHeight - 1 - y : y) * nDstStride;
        for (ptrdiff_t x = 0; x < nWidth; x++) {
            const ptrdiff_t sx = bMirror ? nWidth - 1 - x : x;
            const int32_t v = g_nYTable[pYRow[sx]];
            const uint8_t Cb = pCbRow[sx >> 1], Cr = pCrRow[sx >> 1];
            pRow[3 * x + 0] = (uint8_t)ColourClamp255((v + g_nCbToBlue[Cb]) >> 13);
            pRow[3 * x + 1] =
                (uint8_t)ColourClamp255((v - g_nCbToGreen[Cb] - g_nCrToGreen[Cr]) >> 13);
            pRow[3 * x + 2] = (uint8_t)ColourClamp255((v + g_nCrToRed[Cr]) >> 13);
        }
    }
}

void YCbCrToRGBPixel(int Y, int Cb, int Cr, int32_t* pRed, int32_t* pGreen, int32_t* pBlue)
{
    // 64-bit products: any int argument is safe; sample values 0..255 give the same results as
    // 32-bit arithmetic would.
    const int64_t c = ((int64_t)Y - 16) * 76284;
    const int64_t r = (c + ((int64_t)Cr - 128) * 104595) >> 16;
    const int64_t g = (c - ((int64_t)Cr - 128) * 53281 - ((int64_t)Cb - 128) * 25625) >> 16;
    const int64_t b = (c + ((int64_t)Cb - 128) * 132252) >> 16;
    *pRed = r < 0 ? 0 : (r > 255 ? 255 : (int32_t)r);
    *pGreen = g < 0 ? 0 : (g > 255 ? 255 : (int32_t)g);
    *pBlue = b < 0 ? 0 : (b > 255 ? 255 : (int32_t)b);
}

void ReleaseColorSpace(void)
{
    free(g_pYCbCrLookup);
    g_pYCbCrLookup = nullptr;
}
