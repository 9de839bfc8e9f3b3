// colour_c.cpp - the portable kernels: the reference for every faster variant.
#include "colour_kernels.h"
#include "colorspace.h"

#include <string.h>

namespace {

// One pair of rows into pixels of kBytes bytes: blue, green, red and, for 4 bytes, nAlpha.
template <int kBytes>
inline void RowPair_C(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                      const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth,
                      uint8_t nAlpha)
{
    // Steps two columns at a time, so columns 2k and 2k+1 share chroma sample k (x >> 1); nWidth
    // is even, so every pair of columns is complete.
    for (ptrdiff_t x = 0; x < nWidth; x += 2) {
        // One Cb and one Cr sample for the 2 x 2 block, looked up once.
        const int32_t nBlue = g_nCbToBlue[pCb[x >> 1]];
        // Green's two chroma terms are summed once per 2 x 2 block and later subtracted; with
        // neutral chroma (Cb = Cr = 128) all three terms are 0.
        const int32_t nGreen = g_nCbToGreen[pCb[x >> 1]] + g_nCrToGreen[pCr[x >> 1]];
        const int32_t nRed = g_nCrToRed[pCr[x >> 1]];
        const uint8_t* const apY[2] = {pY0, pY1};
        uint8_t* const apDst[2] = {pDst0, pDst1};
        for (int nRow = 0; nRow < 2; nRow++) {
            for (int k = 0; k < 2; k++) {
                // Worked value: Y = 235 gives 219 * 9535 = 2088165, and >> 13 yields 254; Y = 16
                // gives 0.
                const int32_t y = g_nYTable[apY[nRow][x + k]];
                uint8_t* const p = apDst[nRow] + kBytes * (x + k);
                // The shift comes before the clamp, so a negative sum rounds toward minus infinity
                // and then clamps to 0, as the formula in colorspace.h requires.
                p[0] = (uint8_t)ColourClamp255((y + nBlue) >> 13);
                p[1] = (uint8_t)ColourClamp255((y - nGreen) >> 13);
                p[2] = (uint8_t)ColourClamp255((y + nRed) >> 13);
                // kBytes is a template constant, so this branch disappears; 24-bit rows get only
                // blue, green and red.
                if (kBytes == 4)
                    p[3] = nAlpha;
            }
        }
    }
}

}  // namespace

ptrdiff_t RowPairToRGB32_C(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                           const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth,
                           uint8_t nAlpha)
{
    RowPair_C<4>(pY0, pY1, pCb, pCr, pDst0, pDst1, nWidth, nAlpha);
    // The portable kernel converts the whole width, so the caller has nothing left to finish.
    return nWidth;
}

ptrdiff_t RowPairToRGB24_C(const uint8_t* pY0, const uint8_t* pY1, const uint8_t* pCb,
                           const uint8_t* pCr, uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth)
{
    RowPair_C<3>(pY0, pY1, pCb, pCr, pDst0, pDst1, nWidth, 0);
    return nWidth;
}

void Scale_C(const ScaleArgs& a)
{
    // The table pointer is read once per call; when it is null, ColourPixel13 computes the same
    // entry.
    const uint32_t* const pLookup = g_pYCbCrLookup;
    for (ptrdiff_t j = 0; j < a.nDstHeight; j++) {
        const ScaleRows rows = ScaleSourceRows(a, j);
        uint8_t* const pDst = a.pDst + j * a.nDstPitch;
        for (ptrdiff_t i = 0; i < a.nDstWidth; i++) {
            const int32_t c = a.pXIndex[i];
            // The rows already start at the clip origin, so luma column c goes with chroma column
            // c / 2.
            const unsigned Y = rows.pY[c], Cb = rows.pCb[c / 2], Cr = rows.pCr[c / 2];
            const uint32_t nPixel = pLookup ? pLookup[Y << 16 | Cb << 8 | Cr]
                                            : ColourPixel13((int)Y, (int)Cb, (int)Cr);
            // memcpy writes the 32-bit pixel to any byte address, whatever the destination pitch.
            memcpy(pDst + 4 * i, &nPixel, 4);
        }
    }
}
