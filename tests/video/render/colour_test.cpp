// The colour conversions against an independent statement of their formulas: the tables and
// the lookup table swept exhaustively, the exported routines, the 16-bit error diffusion, the
// 24-bit snapshot conversion, the single-pixel formula and the scaled conversion.
#include <gtest/gtest.h>

#include <string.h>

#include "colour_test_util.h"
#include "colorspace.h"

using namespace colour_test;

namespace {

// Runs one routine of the routine table into a guarded destination and returns it.
struct Output {
    std::vector<uint8_t> bytes;
    int nStride;
};

Output Convert(int nRoutine, const Planes& p, int nBytesPerPixel, int nWidth, int nHeight)
{
    const int w2 = nWidth + (nWidth & 1), h2 = nHeight + (nHeight & 1);
    Output o;
    o.nStride = w2 * nBytesPerPixel + 5;
    o.bytes.assign((size_t)o.nStride * (h2 + 2), kGuard);
    g_pfnYCbCrConvert[nRoutine](p.y.data(), p.nYStride, p.cb.data(), 12345, p.cr.data(),
                                p.nCStride, nWidth, nHeight, o.bytes.data(), o.nStride);
    return o;
}

}  // namespace

TEST(ColourTables, CoefficientTablesHoldTheFormulas)
{
    EnsureColorSpace();
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(g_nYTable[i], (i - 16) * 9535) << i;
        EXPECT_EQ(g_nCbToBlue[i], (i - 128) * 16531) << i;
        EXPECT_EQ(g_nCbToGreen[i], (i - 128) * 3203) << i;
        EXPECT_EQ(g_nCrToGreen[i], (i - 128) * 6660) << i;
        EXPECT_EQ(g_nCrToRed[i], (i - 128) * 13074) << i;
    }
}

TEST(ColourTables, LookupTableMatchesTheFormulaEverywhere)
{
    EnsureColorSpace();
    ASSERT_NE(g_pYCbCrLookup, nullptr);
    uint32_t nMismatches = 0, nFirst = 0;
    for (uint32_t i = 0; i < YCBCR_LOOKUP_ENTRIES; i++) {
        if (g_pYCbCrLookup[i] != Entry13((int)(i >> 16), (int)(i >> 8 & 255), (int)(i & 255))) {
            if (nMismatches++ == 0) nFirst = i;
        }
    }
    EXPECT_EQ(nMismatches, 0u) << "first at index " << nFirst;
    // In memory the entry is a 32-bit pixel blue, green, red, 0xFF.
    uint8_t abPixel[4];
    memcpy(abPixel, &g_pYCbCrLookup[16u << 16 | 128u << 8 | 255u], 4);
    EXPECT_EQ(abPixel[0], 0);
    EXPECT_EQ(abPixel[1], 0);
    EXPECT_EQ(abPixel[2], 202);
    EXPECT_EQ(abPixel[3], 0xFF);
}

TEST(ColourTables, ExampleValues)
{
    EnsureColorSpace();
    EXPECT_EQ(g_pYCbCrLookup[16u << 16 | 128u << 8 | 128u], 0xFF000000u);
    EXPECT_EQ(g_pYCbCrLookup[235u << 16 | 128u << 8 | 128u], 0xFFFEFEFEu);  // 254, not 255
    EXPECT_EQ(g_pYCbCrLookup[16u << 16 | 128u << 8 | 255u], 0xFFCA0000u);   // red 202
    const Rgb u = Unclamped13(16, 128, 255);
    EXPECT_EQ(u.r, 202);
    EXPECT_LT(u.g, 0);  // clamped to 0
    EXPECT_EQ(u.b, 0);
}

TEST(ColourTables, InitAgainRebuildsTheSameBlock)
{
    EnsureColorSpace();
    uint32_t* const pBefore = g_pYCbCrLookup;
    g_pYCbCrLookup[0x123456] = 0;
    InitColorSpace();
    EXPECT_EQ(g_pYCbCrLookup, pBefore);
    EXPECT_EQ(g_pYCbCrLookup[0x123456], Entry13(0x12, 0x34, 0x56));
}

TEST(ColourPixel, SinglePixelFormula)
{
    int32_t r, g, b;
    YCbCrToRGBPixel(235, 128, 128, &r, &g, &b);
    EXPECT_EQ(r, 254);
    EXPECT_EQ(g, 254);
    EXPECT_EQ(b, 254);
    YCbCrToRGBPixel(16, 128, 128, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // Every sample triple against the 16-bit formula (floor division, then clamping).
    int nMismatches = 0;
    for (int Y = 0; Y < 256; Y++)
        for (int Cb = 0; Cb < 256; Cb++)
            for (int Cr = 0; Cr < 256; Cr++) {
                YCbCrToRGBPixel(Y, Cb, Cr, &r, &g, &b);
                const int64_t c = (int64_t)(Y - 16) * 76284;
                nMismatches += r != Clamp(FloorDiv(c + (int64_t)(Cr - 128) * 104595, 65536));
                nMismatches += g != Clamp(FloorDiv(
                    c - (int64_t)(Cr - 128) * 53281 - (int64_t)(Cb - 128) * 25625, 65536));
                nMismatches += b != Clamp(FloorDiv(c + (int64_t)(Cb - 128) * 132252, 65536));
            }
    EXPECT_EQ(nMismatches, 0);
    // Out-of-range integers are clamped, not overflowed.
    YCbCrToRGBPixel(1 << 30, -(1 << 30), 1 << 30, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 0);
}

// The 24- and 32-bit routines on random pictures of many sizes, pixel by pixel against the
// formula; the width and height are handled rounded up to even and nothing else is written.
TEST(ColourExports, PackedRoutinesMatchTheFormula)
{
    EnsureColorSpace();
    std::mt19937 rng(4);
    const int aSizes[][2] = {{1, 1}, {2, 2}, {5, 3}, {6, 4}, {7, 1}, {16, 2}, {33, 5},
                             {64, 6}, {67, 9}, {130, 3}};
    for (const auto& s : aSizes) {
        const int w = s[0], h = s[1], w2 = w + (w & 1), h2 = h + (h & 1);
        const Planes p(w, h, rng);
        const struct {
            int nRoutine, nBpp;
        } aRoutines[] = {{YCBCR_TO_RGB24, 3}, {YCBCR_TO_RGB32, 4}};
        for (const auto& rt : aRoutines) {
            const Output o = Convert(rt.nRoutine, p, rt.nBpp, w, h);
            for (int yy = 0; yy < h2 + 2; yy++) {
                for (int x = 0; x < o.nStride; x++) {
                    const uint8_t v = o.bytes[(size_t)yy * o.nStride + x];
                    const int px = x / rt.nBpp, k = x % rt.nBpp;
                    if (yy >= h2 || px >= w2) {
                        ASSERT_EQ(v, kGuard) << w << "x" << h << " row " << yy << " byte " << x;
                        continue;
                    }
                    const Rgb c = Formula13(p.Y(px, yy), p.Cb(px, yy), p.Cr(px, yy));
                    const int aWant[4] = {c.b, c.g, c.r, 0};
                    ASSERT_EQ(v, aWant[k]) << w << "x" << h << " bpp " << rt.nBpp << " pixel ("
                                           << px << ", " << yy << ")";
                }
            }
        }
    }
}

TEST(ColourExports, ExampleValues)
{
    EnsureColorSpace();
    // A uniform 2 x 2 picture (16, 128, 128): the 32-bit routine writes 0 as the fourth byte.
    const uint8_t aY[4] = {16, 16, 16, 16}, aCb[1] = {128}, aCr[1] = {128};
    uint8_t aDst[16];
    memset(aDst, kGuard, sizeof aDst);
    g_pfnYCbCrConvert[YCBCR_TO_RGB32](aY, 2, aCb, 1, aCr, 1, 2, 2, aDst, 8);
    for (int i = 0; i < 16; i++) EXPECT_EQ(aDst[i], 0) << i;

    // Width 5 writes 6 pixels a row, height 3 writes 4 rows.
    std::vector<uint8_t> y(6 * 4, 235), c(3 * 2, 128), dst(20 * 5, kGuard);
    g_pfnYCbCrConvert[YCBCR_TO_RGB24](y.data(), 6, c.data(), 3, c.data(), 3, 5, 3, dst.data(), 20);
    for (int row = 0; row < 5; row++)
        for (int x = 0; x < 20; x++)
            EXPECT_EQ(dst[row * 20 + x], (row < 4 && x < 18) ? 254 : kGuard)
                << "row " << row << " byte " << x;
}

TEST(ColourExports, CbStrideIsNotUsed)
{
    EnsureColorSpace();
    std::mt19937 rng(7);
    const Planes p(12, 6, rng);
    uint8_t aA[12 * 6 * 4], aB[12 * 6 * 4];
    g_pfnYCbCrConvert[YCBCR_TO_RGB32](p.y.data(), p.nYStride, p.cb.data(), 1, p.cr.data(),
                                      p.nCStride, 12, 6, aA, 48);
    g_pfnYCbCrConvert[YCBCR_TO_RGB32](p.y.data(), p.nYStride, p.cb.data(), -999, p.cr.data(),
                                      p.nCStride, 12, 6, aB, 48);
    EXPECT_EQ(memcmp(aA, aB, sizeof aA), 0);
}

// Zero and negative sizes convert nothing.
TEST(ColourExports, EmptySizesWriteNothing)
{
    EnsureColorSpace();
    uint8_t a[64];
    memset(a, kGuard, sizeof a);
    const uint8_t s[4] = {1, 2, 3, 4};
    for (int nRoutine = 0; nRoutine < YCBCR_CONVERSIONS; nRoutine++) {
        g_pfnYCbCrConvert[nRoutine](s, 2, s, 1, s, 1, 0, 2, a, 16);
        g_pfnYCbCrConvert[nRoutine](s, 2, s, 1, s, 1, 2, 0, a, 16);
        g_pfnYCbCrConvert[nRoutine](s, 2, s, 1, s, 1, -3, 2, a, 16);
        g_pfnYCbCrConvert[nRoutine](s, 2, s, 1, s, 1, 2, -1, a, 16);
    }
    for (uint8_t v : a) EXPECT_EQ(v, kGuard);
}

// ---------------------------------------------------------------------------------------------
// 16-bit formats with the error carried along each row.

namespace {

// Straightforward statement of the carry: per row and colour, the unclamped value is the
// previous unclamped value's low three bits plus the formula's value; each row starts at 0.
std::vector<uint16_t> Reference16(const Planes& p, bool b565)
{
    const int w2 = p.nWidth + (p.nWidth & 1), h2 = p.nHeight + (p.nHeight & 1);
    std::vector<uint16_t> out((size_t)w2 * h2);
    for (int yy = 0; yy < h2; yy++) {
        int cr = 0, cg = 0, cb = 0;
        for (int x = 0; x < w2; x++) {
            const Rgb u = Unclamped13(p.Y(x, yy), p.Cb(x, yy), p.Cr(x, yy));
            cr = (cr & 7) + u.r;
            cg = (cg & 7) + u.g;
            cb = (cb & 7) + u.b;
            const int r = Clamp(cr), g = Clamp(cg), b = Clamp(cb);
            out[(size_t)yy * w2 + x] =
                b565 ? (uint16_t)(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3))
                     : (uint16_t)(((r << 7) & 0x7C00) | ((g << 2) & 0x03E0) | (b >> 3));
        }
    }
    return out;
}

}  // namespace

TEST(Colour16Bit, MatchesTheCarryReference)
{
    EnsureColorSpace();
    std::mt19937 rng(565);
    const int aSizes[][2] = {{1, 1}, {2, 2}, {5, 3}, {9, 4}, {31, 7}, {64, 2}};
    for (const auto& s : aSizes) {
        const Planes p(s[0], s[1], rng);
        const int w2 = s[0] + (s[0] & 1), h2 = s[1] + (s[1] & 1);
        for (int nRoutine : {YCBCR_TO_RGB565, YCBCR_TO_RGB555}) {
            const std::vector<uint16_t> want = Reference16(p, nRoutine == YCBCR_TO_RGB565);
            const Output o = Convert(nRoutine, p, 2, s[0], s[1]);
            for (int yy = 0; yy < h2 + 2; yy++)
                for (int x = 0; x < o.nStride / 2; x++) {
                    const uint8_t* const b = &o.bytes[(size_t)yy * o.nStride + 2 * x];
                    if (yy >= h2 || x >= w2) {
                        ASSERT_EQ(b[0], kGuard);
                        if (2 * x + 1 < o.nStride) {
                            ASSERT_EQ(b[1], kGuard);
                        }
                        continue;
                    }
                    uint16_t v;
                    memcpy(&v, b, 2);
                    ASSERT_EQ(v, want[(size_t)yy * w2 + x])
                        << s[0] << "x" << s[1] << " routine " << nRoutine << " (" << x << ", "
                        << yy << ")";
                }
        }
    }
}

TEST(Colour16Bit, UniformGreyAlternatesOnlyWithLowBits)
{
    EnsureColorSpace();
    struct Case {
        uint8_t Y;
        int aBlue[4];  // blue field of the first four pixels
    } const aCases[] = {
        {130, {16, 17, 16, 17}},  // 132 in every colour: low bits 100 carry every other pixel
        {126, {16, 16, 16, 16}},  // 128: nothing to carry
    };
    for (const Case& c : aCases) {
        std::vector<uint8_t> y(8 * 2, c.Y), ch(4, 128);
        uint16_t a565[8 * 2], a555[8 * 2];
        g_pfnYCbCrConvert[YCBCR_TO_RGB565](y.data(), 8, ch.data(), 4, ch.data(), 4, 8, 2,
                                           (uint8_t*)a565, 16);
        g_pfnYCbCrConvert[YCBCR_TO_RGB555](y.data(), 8, ch.data(), 4, ch.data(), 4, 8, 2,
                                           (uint8_t*)a555, 16);
        for (int row = 0; row < 2; row++)  // each row starts without carry
            for (int x = 0; x < 4; x++) {
                EXPECT_EQ(a565[row * 8 + x] & 0x1F, c.aBlue[x]) << int(c.Y) << " x " << x;
                EXPECT_EQ(a555[row * 8 + x] & 0x1F, c.aBlue[x]) << int(c.Y) << " x " << x;
            }
    }
    // The unclamped value is carried: a saturated pixel (blue 318 before clamping, low bits 6)
    // pushes its neighbour from 132 to 138.
    const uint8_t aY[4] = {235, 130, 235, 130};
    const uint8_t aCb[1] = {200}, aCr[1] = {128};
    const Rgb u = Unclamped13(235, 200, 128);
    ASSERT_GT(u.b, 255);
    uint16_t a[4];
    g_pfnYCbCrConvert[YCBCR_TO_RGB565](aY, 2, aCb, 1, aCr, 1, 2, 2, (uint8_t*)a, 4);
    const Rgb v = Unclamped13(130, 200, 128);
    EXPECT_EQ(a[0] & 0x1F, 31);
    EXPECT_EQ(a[1] & 0x1F, Clamp((u.b & 7) + v.b) >> 3);
}

// ---------------------------------------------------------------------------------------------
// 24-bit snapshot conversion.

TEST(ColourBGR24, MirrorAndFlipAgainstTheFormula)
{
    EnsureColorSpace();
    std::mt19937 rng(24);
    for (int w : {1, 2, 7, 16}) {
        for (int h : {1, 3, 4}) {
            const Planes p(w, h, rng);
            for (int bMirror = 0; bMirror < 2; bMirror++)
                for (int bFlip = 0; bFlip < 2; bFlip++) {
                    const int nStride = 3 * w + 4;
                    std::vector<uint8_t> out((size_t)nStride * (h + 1), kGuard);
                    YCbCr420ToBGR24(p.y.data(), p.nYStride, p.cb.data(), p.nCStride,
                                    p.cr.data(), p.nCStride, w, h, out.data(), nStride, bMirror,
                                    bFlip);
                    for (int yy = 0; yy < h + 1; yy++)
                        for (int x = 0; x < nStride; x++) {
                            const uint8_t v = out[(size_t)yy * nStride + x];
                            if (yy >= h || x >= 3 * w) {
                                ASSERT_EQ(v, kGuard);
                                continue;
                            }
                            const int sy = bFlip ? h - 1 - yy : yy;
                            const int sx = bMirror ? w - 1 - x / 3 : x / 3;
                            const Rgb c = Formula13(p.Y(sx, sy), p.Cb(sx, sy), p.Cr(sx, sy));
                            const int aWant[3] = {c.b, c.g, c.r};
                            ASSERT_EQ(v, aWant[x % 3]) << w << "x" << h << " m" << bMirror
                                                       << " f" << bFlip << " (" << x / 3
                                                       << ", " << yy << ")";
                        }
                }
        }
    }
}

TEST(ColourBGR24, FlipPutsTheTopRowLastAndMirrorTheLastPixelFirst)
{
    EnsureColorSpace();
    // 4 x 2 picture: top row black except its last pixel white, bottom row grey.
    const uint8_t aY[8] = {16, 16, 16, 235, 126, 126, 126, 126};
    const uint8_t aC[2] = {128, 128};
    uint8_t out[2 * 12];
    YCbCr420ToBGR24(aY, 4, aC, 2, aC, 2, 4, 2, out, 12, 1, 1);
    EXPECT_EQ(out[12 + 0], 254);  // last destination row, first pixel: the top row's last
    EXPECT_EQ(out[12 + 3], 0);
    EXPECT_EQ(out[0], 128);       // first destination row: the bottom row
}

// ---------------------------------------------------------------------------------------------
// Scaled conversion.

namespace {

// The display path builds its index tables this way: entry i is the integer part of
// i * s + 0.5 with s = zoomed size / destination size as a single-precision float.
std::vector<int32_t> IndexTable(int nZoomed, int nDst)
{
    std::vector<int32_t> v((size_t)nDst);
    const float s = (float)nZoomed / (float)nDst;
    for (int i = 0; i < nDst; i++) v[(size_t)i] = (int32_t)((float)i * s + 0.5f);
    return v;
}

}  // namespace

TEST(ColourScale, ClipOriginAndIndexTables)
{
    EnsureColorSpace();
    std::mt19937 rng(704);
    const Planes p(704, 480, rng, 16);
    struct Case {
        int32_t aClip[4];
        bool bClip;
        int nDstW, nDstH;
    } const aCases[] = {
        {{50, 50, 100, 100}, true, 200, 130},  // origin luma (352, 240), chroma (176, 120)
        {{0, 0, 0, 0}, false, 640, 480},
        {{25, 10, 75, 90}, true, 351, 385},    // upscaled rows
        {{13, 7, 50, 60}, true, 97, 33},       // odd origin: luma 91, chroma column 45
    };
    for (const Case& c : aCases) {
        const int x0 = c.bClip ? c.aClip[0] * 704 / 100 : 0;
        const int y0 = c.bClip ? c.aClip[1] * 480 / 100 : 0;
        const int nZoomW = c.bClip ? (c.aClip[2] - c.aClip[0]) * 704 / 100 : 704;
        const int nZoomH = c.bClip ? (c.aClip[3] - c.aClip[1]) * 480 / 100 : 480;
        const std::vector<int32_t> xi = IndexTable(nZoomW, c.nDstW);
        const std::vector<int32_t> yi = IndexTable(nZoomH, c.nDstH);
        const int nPitch = 4 * c.nDstW + 12;
        std::vector<uint8_t> out((size_t)nPitch * (c.nDstH + 1), kGuard);
        ScaleYCbCrToRGB32(p.y.data(), p.nYStride, p.cb.data(), p.nCStride, p.cr.data(),
                          p.nCStride, 704, 480, c.bClip ? c.aClip : nullptr, out.data(), nPitch,
                          c.nDstW, c.nDstH, xi.data(), yi.data(), 0, 0, 0);
        for (int j = 0; j < c.nDstH + 1; j++)
            for (int i = 0; i < nPitch / 4; i++) {
                uint32_t v;
                memcpy(&v, &out[(size_t)j * nPitch + 4 * i], 4);
                if (j >= c.nDstH || i >= c.nDstW) {
                    ASSERT_EQ(v, 0xA5A5A5A5u);
                    continue;
                }
                // Chroma from the halved origin plus the halved index, not the halved sum.
                const int col = xi[(size_t)i], row = yi[(size_t)j];
                const int Y = p.y[(size_t)(y0 + row) * p.nYStride + x0 + col];
                const size_t nC = (size_t)(y0 / 2 + row / 2) * p.nCStride + x0 / 2 + col / 2;
                ASSERT_EQ(v, Entry13(Y, p.cb[nC], p.cr[nC])) << "(" << i << ", " << j << ")";
            }
    }
}

TEST(ColourScale, ClipOriginOfTheExample)
{
    EnsureColorSpace();
    // 704 x 480 picture, black but for the samples at the clip origin.
    std::vector<uint8_t> y(704 * 480, 16), cb(352 * 240, 128), cr(352 * 240, 128);
    y[240 * 704 + 352] = 235;
    cr[120 * 352 + 176] = 255;
    const int32_t aClip[4] = {50, 50, 100, 100};
    const int32_t aZero[1] = {0};
    uint32_t nPixel = 0;
    ScaleYCbCrToRGB32(y.data(), 704, cb.data(), 352, cr.data(), 352, 704, 480, aClip, &nPixel, 4,
                      1, 1, aZero, aZero, 0, 0, 0);
    EXPECT_EQ(nPixel, Entry13(235, 128, 255));
    // Mode arguments other than 0 change nothing.
    uint32_t nOther = 0;
    ScaleYCbCrToRGB32(y.data(), 704, cb.data(), 352, cr.data(), 352, 704, 480, aClip, &nOther, 4,
                      1, 1, aZero, aZero, 1, 2, 3);
    EXPECT_EQ(nOther, nPixel);
}

// Every sample triple through the scaled conversion: luma column 2i and chroma column i of a
// row hold the i-th triple, and the index table picks column 2i.
TEST(ColourScale, EveryTripleMatchesTheLookupTable)
{
    EnsureColorSpace();
    const int n = 65536;
    std::vector<uint8_t> y((size_t)2 * n * 256), cb((size_t)n), cr((size_t)n);
    for (int i = 0; i < n; i++) {
        cb[(size_t)i] = (uint8_t)(i >> 8);
        cr[(size_t)i] = (uint8_t)i;
    }
    for (int Y = 0; Y < 256; Y++) memset(&y[(size_t)Y * 2 * n], Y, (size_t)2 * n);
    std::vector<int32_t> xi((size_t)n), yi(256);
    for (int i = 0; i < n; i++) xi[(size_t)i] = 2 * i;
    for (int j = 0; j < 256; j++) yi[(size_t)j] = j;
    std::vector<uint32_t> out((size_t)n * 256);
    // Chroma stride 0: every row reads the same chroma row.
    ScaleYCbCrToRGB32(y.data(), 2 * n, cb.data(), 0, cr.data(), 0, 2 * n, 256, nullptr,
                      out.data(), 4 * n, n, 256, xi.data(), yi.data(), 0, 0, 0);
    EXPECT_EQ(memcmp(out.data(), g_pYCbCrLookup, out.size() * 4), 0);
}
