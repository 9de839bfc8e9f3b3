// colour_kernels.h - the row kernels behind the colour conversions, one table per processor
// level. The portable kernels define the results; every SIMD kernel gives exactly the same
// bytes (colour tests compare them on random pictures, odd widths and guard bytes).
#ifndef PAVO_VIDEO_RENDER_COLOUR_KERNELS_H
#define PAVO_VIDEO_RENDER_COLOUR_KERNELS_H

#include <stddef.h>
#include <stdint.h>

// Processor features, as bits of PAVO_CPU_MASK (the same bits in every part of the engine):
// 1 SSE2, 2 AVX2, 4 AVX-512 (its BW, VL and VBMI parts together). The environment variable
// (decimal or 0x hex) is ANDed with what the processor offers; PAVO_CPU_MASK=0 forces the
// portable kernels.
enum {
    COLOUR_CPU_SSE2 = 1u << 0,
    COLOUR_CPU_AVX2 = 1u << 1,
    COLOUR_CPU_AVX512 = 1u << 2
};

// Features of this processor (and its operating system), before the mask.
unsigned ColourCpuDetect(void);
// ColourCpuDetect() narrowed by PAVO_CPU_MASK when it is set.
unsigned ColourCpuFlags(void);

// The arguments of one scaled conversion, with the clip origin already in source pixels.
struct ScaleArgs {
    const uint8_t* pY;
    const uint8_t* pCb;
    const uint8_t* pCr;
    ptrdiff_t nYStride, nCbStride, nCrStride;
    int x0, y0;
    uint8_t* pDst;
    ptrdiff_t nDstPitch;
    int nDstWidth, nDstHeight;
    const int32_t* pXIndex;
    const int32_t* pYIndex;
};

// The source rows of destination row j of a scaled conversion, each at the clip origin's column:
// luma row y0 + pYIndex[j], chroma row y0 / 2 + (pYIndex[j] >> 1).
struct ScaleRows {
    const uint8_t* pY;
    const uint8_t* pCb;
    const uint8_t* pCr;
};

static inline ScaleRows ScaleSourceRows(const ScaleArgs& a, ptrdiff_t j)
{
    const int32_t r = a.pYIndex[j];
    const ptrdiff_t nChromaRow = (ptrdiff_t)(a.y0 / 2) + (r >> 1);
    ScaleRows s;
    s.pY = a.pY + a.nYStride * ((ptrdiff_t)a.y0 + r) + a.x0;
    s.pCb = a.pCb + a.nCbStride * nChromaRow + a.x0 / 2;
    s.pCr = a.pCr + a.nCrStride * nChromaRow + a.x0 / 2;
    return s;
}

struct ColourKernels {
    // One pair of rows of a 4:2:0 picture, nWidth (even) pixels: rows pY0/pY1 share the chroma
    // rows pCb/pCr and go to pDst0/pDst1. Returns the number of pixels done from the left,
    // even; the caller finishes the rest with the portable kernel.
    ptrdiff_t (*pfnRowPairToRGB32)(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                                   const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1,
                                   ptrdiff_t nWidth, uint8_t nAlpha);
    ptrdiff_t (*pfnRowPairToRGB24)(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                                   const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1,
                                   ptrdiff_t nWidth);
    // The scaled conversion after the clip origin (x0, y0) is known: destination pixel (i, j)
    // from luma row y0 + pYIndex[j], column x0 + pXIndex[i], and chroma row y0 / 2 +
    // (pYIndex[j] >> 1), column x0 / 2 + pXIndex[i] / 2, as lookup table entries.
    void (*pfnScale)(const ScaleArgs& a);
};

// The rows of one row pair, for the kernels that work in blocks of 32 pixels.
struct RowPairPointers {
    const uint8_t* pY0;
    const uint8_t* pY1;
    const uint8_t* pCb;
    const uint8_t* pCr;
    uint8_t* pDst0;
    uint8_t* pDst1;
};

// Where those blocks go in a row pair of nWidth pixels (even, at least 32). Stores that straddle
// cache lines are slow, so unless the first row's output is already 32-byte aligned, a head
// block at column 0 comes first and the other blocks start at the column whose output address
// is a multiple of 32 bytes (when a whole, even number of pixels reaches it); a tail block ends
// exactly at the row's end. Overlapping blocks write the same bytes again.
struct BlockPlan {
    bool bHead;
    ptrdiff_t x;        // first column of the aligned blocks
    ptrdiff_t nBlocks;  // their number
    bool bTail;
};

static inline BlockPlan PlanBlocks(const uint8_t* pDst0, ptrdiff_t nWidth)
{
    const uintptr_t nMisalign = (uintptr_t)pDst0 & 31;
    BlockPlan p;
    p.x = nMisalign % 8 == 0 ? (ptrdiff_t)((32 - nMisalign) & 31) / 4 : 0;
    p.bHead = p.x > 0;
    p.nBlocks = (nWidth - p.x) / 32;
    p.bTail = p.x + 32 * p.nBlocks < nWidth;
    return p;
}

// The kernels for a set of COLOUR_CPU_* features (0 = portable).
ColourKernels ColourKernelsFor(unsigned nCpuFlags);
// The kernels InitColorSpace chose; portable before InitColorSpace runs.
extern ColourKernels g_colourKernels;

// Portable kernels (colour_c.cpp).
ptrdiff_t RowPairToRGB32_C(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                           const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth,
                           uint8_t nAlpha);
ptrdiff_t RowPairToRGB24_C(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                           const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth);
void Scale_C(const ScaleArgs& a);

// x86 kernels (colour_x86.cpp, colour_avx512.cpp); declared on every build, defined where they compile.
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define PAVO_COLOUR_X86 1
ptrdiff_t RowPairToRGB32_SSE2(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                              const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1,
                              ptrdiff_t nWidth, uint8_t nAlpha);
ptrdiff_t RowPairToRGB32_AVX2(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                              const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1,
                              ptrdiff_t nWidth, uint8_t nAlpha);
// colour_avx512.cpp
ptrdiff_t RowPairToRGB32_AVX512(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                                const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1,
                                ptrdiff_t nWidth, uint8_t nAlpha);
void Scale_SSE2(const ScaleArgs& a);
void Scale_AVX2(const ScaleArgs& a);
#endif

static inline int32_t ColourClamp255(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The thirteen-bit formula for one sample triple, computed without the tables, as a lookup
// table entry: 0xFF000000 | red << 16 | green << 8 | blue.
static inline uint32_t ColourPixel13(int Y, int Cb, int Cr)
{
    const int32_t y = (Y - 16) * 9535;
    const int32_t b = ColourClamp255((y + (Cb - 128) * 16531) >> 13);
    const int32_t g = ColourClamp255((y - (Cb - 128) * 3203 - (Cr - 128) * 6660) >> 13);
    const int32_t r = ColourClamp255((y + (Cr - 128) * 13074) >> 13);
    return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

#endif
