// The four exported colour conversions, called by their public names as a host would.
#include <gtest/gtest.h>

#include <string.h>

#include "colour_test_util.h"
#include "pavo.h"
#include "video/render/colour/colorspace.h"

using namespace colour_test;

// Each exported name must write the same bytes as its entry in g_pfnYCbCrConvert.
TEST(ColourExportNames, EachExportRunsItsRoutine)
{
    EnsureColorSpace();
    std::mt19937 rng(9);
    const Planes p(21, 7, rng);
    typedef void (*PFN_EXPORT)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, int,
                               int, uint8_t*, int);
    const struct {
        PFN_EXPORT pfn;
        int nRoutine;
    } aExports[] = {{Pavo_YCbCrToRGB, YCBCR_TO_RGB24},
                    {Pavo_YCbCrToRGBA, YCBCR_TO_RGB32},
                    {Pavo_YCbCrToRGB565, YCBCR_TO_RGB565},
                    {Pavo_YCbCrToRGB555, YCBCR_TO_RGB555}};
    for (const auto& e : aExports) {
        // An odd stride past 22 BGRA pixels, and kGuard in every byte, so writes outside the 21x7
        // picture also differ if either routine makes them.
        const int nStride = 4 * 22 + 3;
        std::vector<uint8_t> a((size_t)nStride * 9, kGuard), b = a;
        e.pfn(p.y.data(), p.nYStride, p.cb.data(), p.nCStride, p.cr.data(), p.nCStride, 21, 7,
              a.data(), nStride);
        g_pfnYCbCrConvert[e.nRoutine](p.y.data(), p.nYStride, p.cb.data(), p.nCStride,
                                      p.cr.data(), p.nCStride, 21, 7, b.data(), nStride);
        EXPECT_EQ(a, b) << e.nRoutine;
    }
}

TEST(ColourExportNames, ExampleValues)
{
    EnsureColorSpace();
    // One chroma sample of 128, 128 with luma 16 and 235 on a 2x2 picture; the Cr plane has stride
    // 1.
    const uint8_t aY[4] = {16, 235, 16, 235}, aCb[1] = {128}, aCr[1] = {128};
    uint8_t a[16];
    Pavo_YCbCrToRGBA(aY, 2, aCb, 2, aCr, 1, 2, 2, a, 8);
    // Luma 16 gives black and 235 gives 254 in each channel, with the fourth byte 0.
    const uint8_t aWant[16] = {0, 0, 0, 0, 254, 254, 254, 0, 0, 0, 0, 0, 254, 254, 254, 0};
    EXPECT_EQ(memcmp(a, aWant, 16), 0);
}
