// colour_exports.cpp - the four exported colour conversions. Each runs the routine that
// InitColorSpace stored for its pixel format.
#include "pavo.h"

#include "video/render/colour/colorspace.h"

// Expands to one exported function that passes its ten arguments unchanged to the routine in slot
// nIndex of g_pfnYCbCrConvert. It checks nothing and returns nothing, so that slot must already
// hold a routine when the export is first called.
#define PAVO_YCBCR_EXPORT(name, nIndex)                                                      \
    PAVO_API void PAVO_CALL name(const uint8_t* pY, int nYStride, const uint8_t* pCb,         \
                                 int nCbStride, const uint8_t* pCr, int nCrStride,            \
                                 int nWidth, int nHeight, uint8_t* pDst, int nDstStride)      \
    {                                                                                        \
        g_pfnYCbCrConvert[nIndex](pY, nYStride, pCb, nCbStride, pCr, nCrStride, nWidth,      \
                                  nHeight, pDst, nDstStride);                                \
    }

// There is one export per destination layout: 24-bit, 32-bit, 5-6-5 and 5-5-5 RGB, and each is
// bound to its own table slot.
PAVO_YCBCR_EXPORT(Pavo_YCbCrToRGB, YCBCR_TO_RGB24)
PAVO_YCBCR_EXPORT(Pavo_YCbCrToRGBA, YCBCR_TO_RGB32)
PAVO_YCBCR_EXPORT(Pavo_YCbCrToRGB565, YCBCR_TO_RGB565)
PAVO_YCBCR_EXPORT(Pavo_YCbCrToRGB555, YCBCR_TO_RGB555)
