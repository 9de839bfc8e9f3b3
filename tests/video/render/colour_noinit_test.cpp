// The conversions of a process that has not built the colour tables yet (a host that converts
// before its first Pavo_InitMedia): the exported routines and the scaled conversion still give
// the formula's pixels. This program never calls InitColorSpace.
#include <gtest/gtest.h>

#include <string.h>

#include "colour_test_util.h"
#include "colorspace.h"

using namespace colour_test;

TEST(ColourBeforeInit, RoutinesComputeTheFormula)
{
    ASSERT_EQ(g_pYCbCrLookup, nullptr);
    std::mt19937 rng(1);
    const Planes p(37, 5, rng);
    const int w2 = 38, h2 = 6, nStride = 4 * w2;
    std::vector<uint8_t> out((size_t)nStride * h2);
    g_pfnYCbCrConvert[YCBCR_TO_RGB32](p.y.data(), p.nYStride, p.cb.data(), 0, p.cr.data(),
                                      p.nCStride, 37, 5, out.data(), nStride);
    for (int yy = 0; yy < h2; yy++)
        for (int x = 0; x < w2; x++) {
            const Rgb c = Formula13(p.Y(x, yy), p.Cb(x, yy), p.Cr(x, yy));
            const uint8_t* const px = &out[(size_t)yy * nStride + 4 * x];
            ASSERT_EQ(px[0], c.b);
            ASSERT_EQ(px[1], c.g);
            ASSERT_EQ(px[2], c.r);
            ASSERT_EQ(px[3], 0);
        }

    // The scaled conversion without its lookup table.
    std::vector<int32_t> xi(40), yi(3);
    for (int i = 0; i < 40; i++) xi[(size_t)i] = i * 37 / 40;
    for (int j = 0; j < 3; j++) yi[(size_t)j] = 2 * j;
    std::vector<uint32_t> scaled(40 * 3);
    ScaleYCbCrToRGB32(p.y.data(), p.nYStride, p.cb.data(), p.nCStride, p.cr.data(), p.nCStride,
                      37, 5, nullptr, scaled.data(), 160, 40, 3, xi.data(), yi.data(), 0, 0, 0);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 40; i++) {
            const int x = xi[(size_t)i], yy = yi[(size_t)j];
            EXPECT_EQ(scaled[(size_t)j * 40 + i], Entry13(p.Y(x, yy), p.Cb(x, yy), p.Cr(x, yy)));
        }
}
