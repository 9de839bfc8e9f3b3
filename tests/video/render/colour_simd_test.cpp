// Every processor-dependent colour kernel against the portable one: random samples, every width
// up to a few vector lengths, odd sizes, guard bytes around the output, byte-exact equality.
// Kernels the processor lacks are skipped.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "colour_kernels.h"
#include "colour_test_util.h"
#include "colorspace.h"

using namespace colour_test;

namespace {

struct Level {
    const char* pName;
    unsigned nFlags;
};

const Level kLevels[] = {{"SSE2", COLOUR_CPU_SSE2},
                         {"AVX2", COLOUR_CPU_SSE2 | COLOUR_CPU_AVX2},
                         {"AVX-512", COLOUR_CPU_SSE2 | COLOUR_CPU_AVX2 | COLOUR_CPU_AVX512}};

bool Available(const Level& l)
{
    return (ColourCpuDetect() & l.nFlags) == l.nFlags;
}

// Installs a kernel set for the lifetime of the object.
class KernelScope {
public:
    explicit KernelScope(unsigned nFlags) : m_saved(g_colourKernels)
    {
        g_colourKernels = ColourKernelsFor(nFlags);
    }
    ~KernelScope() { g_colourKernels = m_saved; }

private:
    ColourKernels m_saved;
};

std::vector<uint8_t> Random(size_t n, std::mt19937& rng)
{
    std::vector<uint8_t> v(n);
    std::uniform_int_distribution<int> d(0, 255);
    for (auto& b : v) b = (uint8_t)d(rng);
    return v;
}

}  // namespace

TEST(ColourSimd, RowPairKernelsMatchPortable)
{
    EnsureColorSpace();
    std::mt19937 rng(32);
    const ColourKernels c = ColourKernelsFor(0);
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        const ColourKernels k = ColourKernelsFor(l.nFlags);
        for (ptrdiff_t w = 2; w <= 98; w += 2) {
            const std::vector<uint8_t> y0 = Random((size_t)w, rng), y1 = Random((size_t)w, rng);
            const std::vector<uint8_t> cb = Random((size_t)w / 2, rng), cr = Random((size_t)w / 2, rng);
            for (uint8_t nAlpha : {(uint8_t)0, (uint8_t)0xFF}) {
                const size_t nBytes = (size_t)4 * w + 64;
                std::vector<uint8_t> a0(nBytes, kGuard), a1(nBytes, kGuard);
                std::vector<uint8_t> b0(nBytes, kGuard), b1(nBytes, kGuard);
                c.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(), a0.data() + 32,
                                    a1.data() + 32, w, nAlpha);
                // The fast kernel does what it can; the portable one finishes, as in the driver.
                const ptrdiff_t n = k.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(),
                                                        b0.data() + 32, b1.data() + 32, w, nAlpha);
                ASSERT_TRUE(n >= 0 && n <= w && n % 2 == 0) << l.pName << " " << n;
                c.pfnRowPairToRGB32(y0.data() + n, y1.data() + n, cb.data() + n / 2,
                                    cr.data() + n / 2, b0.data() + 32 + 4 * n,
                                    b1.data() + 32 + 4 * n, w - n, nAlpha);
                ASSERT_EQ(a0, b0) << l.pName << " width " << w;
                ASSERT_EQ(a1, b1) << l.pName << " width " << w;
            }
            // The 24-bit kernel of this level, when it has one.
            const size_t nBytes = (size_t)3 * w + 64;
            std::vector<uint8_t> a0(nBytes, kGuard), a1(nBytes, kGuard);
            std::vector<uint8_t> b0(nBytes, kGuard), b1(nBytes, kGuard);
            c.pfnRowPairToRGB24(y0.data(), y1.data(), cb.data(), cr.data(), a0.data() + 32,
                                a1.data() + 32, w);
            const ptrdiff_t n = k.pfnRowPairToRGB24(y0.data(), y1.data(), cb.data(), cr.data(),
                                                    b0.data() + 32, b1.data() + 32, w);
            c.pfnRowPairToRGB24(y0.data() + n, y1.data() + n, cb.data() + n / 2, cr.data() + n / 2,
                                b0.data() + 32 + 3 * n, b1.data() + 32 + 3 * n, w - n);
            ASSERT_EQ(a0, b0) << l.pName << " 24-bit width " << w;
            ASSERT_EQ(a1, b1) << l.pName << " 24-bit width " << w;
        }
    }
}

// The row-pair kernels at every placement of the output against a 32-byte boundary (byte
// offsets 0..35, so also rows that start in the middle of a pixel) and with the two rows placed
// differently; widths just above the vector length and long rows. Guard bytes on both sides.
TEST(ColourSimd, RowPairKernelsAtEveryOutputAlignment)
{
    EnsureColorSpace();
    std::mt19937 rng(4242);
    const ColourKernels c = ColourKernelsFor(0);
    const ptrdiff_t aWidths[] = {32, 34, 36, 62, 64, 66, 96, 130, 2046, 2048, 2050, 2112, 4222};
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        const ColourKernels k = ColourKernelsFor(l.nFlags);
        for (ptrdiff_t w : aWidths) {
            const std::vector<uint8_t> y0 = Random((size_t)w, rng), y1 = Random((size_t)w, rng);
            const std::vector<uint8_t> cb = Random((size_t)w / 2, rng);
            const std::vector<uint8_t> cr = Random((size_t)w / 2, rng);
            const size_t nBytes = (size_t)4 * w + 128;
            std::vector<uint8_t> a0(nBytes, kGuard), a1(nBytes, kGuard);
            c.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(), a0.data() + 64,
                                a1.data() + 64, w, 0);
            // Outputs placed at every offset from a 64-byte boundary, the second row shifted by
            // a further 0 or 4 bytes; the expected rows sit in the same frame of guard bytes.
            for (size_t nOffset = 0; nOffset < 36; nOffset++) {
                for (size_t nShift : {(size_t)0, (size_t)4}) {
                    for (uint8_t nAlpha : {(uint8_t)0, (uint8_t)0xFF}) {
                        std::vector<uint8_t> e0 = a0, e1 = a1;
                        if (nAlpha)
                            c.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(),
                                                e0.data() + 64, e1.data() + 64, w, nAlpha);
                        std::vector<uint8_t> buf0(nBytes + 128, kGuard);
                        std::vector<uint8_t> buf1(nBytes + 128, kGuard);
                        const uintptr_t nMask = ~(uintptr_t)63;
                        uint8_t* const p0 = (uint8_t*)(((uintptr_t)buf0.data() + 63) & nMask);
                        uint8_t* const p1 = (uint8_t*)(((uintptr_t)buf1.data() + 63) & nMask);
                        uint8_t* const d0 = p0 + 64 + nOffset;
                        uint8_t* const d1 = p1 + 64 + nOffset + nShift;
                        const ptrdiff_t n = k.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(),
                                                                cr.data(), d0, d1, w, nAlpha);
                        ASSERT_TRUE(n >= 0 && n <= w && n % 2 == 0) << l.pName << " " << n;
                        c.pfnRowPairToRGB32(y0.data() + n, y1.data() + n, cb.data() + n / 2,
                                            cr.data() + n / 2, d0 + 4 * n, d1 + 4 * n, w - n,
                                            nAlpha);
                        const std::vector<uint8_t> g0(d0 - 64, d0 - 64 + nBytes);
                        const std::vector<uint8_t> g1(d1 - 64, d1 - 64 + nBytes);
                        ASSERT_EQ(e0, g0) << l.pName << " width " << w << " offset " << nOffset
                                          << " alpha " << (int)nAlpha;
                        ASSERT_EQ(e1, g1) << l.pName << " width " << w << " offset " << nOffset
                                          << " shift " << nShift << " alpha " << (int)nAlpha;
                    }
                }
            }
        }
    }
}

// The extreme samples, where clamping and the arithmetic shift of negative sums matter.
TEST(ColourSimd, RowPairKernelsAtTheExtremes)
{
    EnsureColorSpace();
    const ColourKernels c = ColourKernelsFor(0);
    const uint8_t aValues[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 236, 239, 240, 254, 255};
    const int nValues = (int)sizeof aValues;
    // Every (Cb, Cr) pair of the list once per chroma sample, each with four luma values.
    const ptrdiff_t w = 2 * nValues * nValues;
    std::vector<uint8_t> y0((size_t)w), y1((size_t)w), cb((size_t)w / 2), cr((size_t)w / 2);
    for (int i = 0; i < nValues * nValues; i++) {
        cb[(size_t)i] = aValues[i / nValues];
        cr[(size_t)i] = aValues[i % nValues];
        for (int k = 0; k < 2; k++) {
            y0[(size_t)(2 * i + k)] = aValues[(i + k) % nValues];
            y1[(size_t)(2 * i + k)] = aValues[(i * 7 + k + 3) % nValues];
        }
    }
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        const ColourKernels k = ColourKernelsFor(l.nFlags);
        std::vector<uint8_t> a0((size_t)4 * w), a1((size_t)4 * w), b0((size_t)4 * w), b1((size_t)4 * w);
        c.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(), a0.data(), a1.data(), w, 0);
        const ptrdiff_t n = k.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(),
                                                b0.data(), b1.data(), w, 0);
        c.pfnRowPairToRGB32(y0.data() + n, y1.data() + n, cb.data() + n / 2, cr.data() + n / 2,
                            b0.data() + 4 * n, b1.data() + 4 * n, w - n, 0);
        EXPECT_EQ(a0, b0) << l.pName;
        EXPECT_EQ(a1, b1) << l.pName;
    }
}

// The scaled conversion on a picture whose planes are exactly as large as the picture, so that
// a read outside them faults under the address sanitizer: monotonic index tables (up and down
// scaling), random ones, clip origins at the edges, widths around the vector lengths.
TEST(ColourSimd, ScaleKernelsMatchPortable)
{
    EnsureColorSpace();
    std::mt19937 rng(640);
    const ColourKernels c = ColourKernelsFor(0);
    struct Source {
        int nWidth, nHeight;
    } const aSources[] = {{2, 2}, {18, 4}, {40, 10}, {352, 288}, {703, 33}};
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        const ColourKernels k = ColourKernelsFor(l.nFlags);
        for (const Source& src : aSources) {
            const int cw = (src.nWidth + 1) / 2, ch = (src.nHeight + 1) / 2;
            const std::vector<uint8_t> y = Random((size_t)src.nWidth * src.nHeight, rng);
            const std::vector<uint8_t> cb = Random((size_t)cw * ch, rng), cr = Random((size_t)cw * ch, rng);
            for (int nCase = 0; nCase < 12; nCase++) {
                // Clip origin and the zoomed size that stays inside the picture.
                std::uniform_int_distribution<int> dx(0, src.nWidth - 1), dy(0, src.nHeight - 1);
                const int x0 = nCase % 3 == 0 ? 0 : dx(rng), y0 = nCase % 4 == 0 ? 0 : dy(rng);
                const int zw = src.nWidth - x0, zh = src.nHeight - y0;
                const int aWidths[] = {1, 7, 15, 16, 17, 33, 255, 257, 600};
                const int w = aWidths[nCase % 9], h = 1 + nCase % 5;
                std::vector<int32_t> xi((size_t)w), yi((size_t)h);
                std::uniform_int_distribution<int32_t> dc(0, zw - 1), dr(0, zh - 1);
                for (int i = 0; i < w; i++)
                    xi[(size_t)i] = nCase % 2 ? dc(rng) : (int32_t)((int64_t)i * zw / w);
                for (int j = 0; j < h; j++) yi[(size_t)j] = dr(rng);
                const int nPitch = 4 * w + 8;
                std::vector<uint8_t> outC((size_t)nPitch * h + 8, kGuard), outK = outC;
                ScaleArgs a;
                a.pY = y.data();
                a.pCb = cb.data();
                a.pCr = cr.data();
                a.nYStride = src.nWidth;
                a.nCbStride = a.nCrStride = cw;
                a.x0 = x0;
                a.y0 = y0;
                a.nDstPitch = nPitch;
                a.nDstWidth = w;
                a.nDstHeight = h;
                a.pXIndex = xi.data();
                a.pYIndex = yi.data();
                a.pDst = outC.data() + 4;
                c.pfnScale(a);
                a.pDst = outK.data() + 4;
                k.pfnScale(a);
                ASSERT_EQ(outC, outK) << l.pName << " source " << src.nWidth << "x"
                                      << src.nHeight << " case " << nCase;
            }
        }
    }
}

// The complete routines through the drivers: every level gives the portable bytes for every
// size, including odd ones and rows that end inside a vector.
TEST(ColourSimd, DriversMatchPortable)
{
    EnsureColorSpace();
    std::mt19937 rng(1080);
    const int aSizes[][2] = {{1, 1}, {3, 3}, {15, 5}, {16, 2}, {17, 7}, {33, 3}, {47, 4}, {130, 9}};
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        for (const auto& s : aSizes) {
            const Planes p(s[0], s[1], rng);
            const int w2 = s[0] + (s[0] & 1), h2 = s[1] + (s[1] & 1);
            for (int nRoutine = 0; nRoutine < YCBCR_CONVERSIONS; nRoutine++) {
                const int nStride = 4 * w2 + 7;
                std::vector<uint8_t> a((size_t)nStride * (h2 + 1), kGuard), b = a;
                {
                    KernelScope portable(0);
                    g_pfnYCbCrConvert[nRoutine](p.y.data(), p.nYStride, p.cb.data(), 0,
                                                p.cr.data(), p.nCStride, s[0], s[1], a.data(),
                                                nStride);
                }
                {
                    KernelScope fast(l.nFlags);
                    g_pfnYCbCrConvert[nRoutine](p.y.data(), p.nYStride, p.cb.data(), 0,
                                                p.cr.data(), p.nCStride, s[0], s[1], b.data(),
                                                nStride);
                }
                ASSERT_EQ(a, b) << l.pName << " routine " << nRoutine << " " << s[0] << "x" << s[1];
            }
        }
    }
}

TEST(ColourSimd, EveryTripleThroughEachLevel)
{
    EnsureColorSpace();
    // Luma column 2i and chroma column i hold the i-th (Cb, Cr) pair; one row per luma value.
    const int n = 65536;
    std::vector<uint8_t> y((size_t)2 * n), cb((size_t)n), cr((size_t)n);
    for (int i = 0; i < n; i++) {
        cb[(size_t)i] = (uint8_t)(i >> 8);
        cr[(size_t)i] = (uint8_t)i;
    }
    std::vector<int32_t> xi((size_t)n);
    for (int i = 0; i < n; i++) xi[(size_t)i] = 2 * i;
    const int32_t aRow[1] = {0};
    std::vector<uint8_t> out((size_t)4 * n);
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        KernelScope scope(l.nFlags);
        int nBadRows = 0;
        for (int Y = 0; Y < 256; Y++) {
            memset(y.data(), Y, y.size());
            ScaleYCbCrToRGB32(y.data(), 2 * n, cb.data(), n, cr.data(), n, 2 * n, 1, nullptr,
                              out.data(), 4 * n, n, 1, xi.data(), aRow, 0, 0, 0);
            nBadRows += memcmp(out.data(), g_pYCbCrLookup + ((size_t)Y << 16), out.size()) != 0;
        }
        EXPECT_EQ(nBadRows, 0) << l.pName;
    }
}

// Every (Y, Cb, Cr) through the row-pair kernels: each chroma sample of a row pair is one
// (Cb, Cr) pair, its four luma samples four luma values; 64 row pairs cover all 256.
TEST(ColourSimd, RowPairKernelsOnEveryTriple)
{
    EnsureColorSpace();
    const ptrdiff_t w = 2 * 65536;
    std::vector<uint8_t> y0((size_t)w), y1((size_t)w), cb((size_t)w / 2), cr((size_t)w / 2);
    for (ptrdiff_t i = 0; i < w / 2; i++) {
        cb[(size_t)i] = (uint8_t)(i >> 8);
        cr[(size_t)i] = (uint8_t)i;
    }
    std::vector<uint8_t> out0((size_t)4 * w), out1((size_t)4 * w);
    for (const Level& l : kLevels) {
        if (!Available(l)) continue;
        const ColourKernels k = ColourKernelsFor(l.nFlags);
        int nBad = 0;
        for (int nPair = 0; nPair < 64; nPair++) {
            for (ptrdiff_t x = 0; x < w; x += 2) {
                y0[(size_t)x] = (uint8_t)(4 * nPair);
                y0[(size_t)x + 1] = (uint8_t)(4 * nPair + 1);
                y1[(size_t)x] = (uint8_t)(4 * nPair + 2);
                y1[(size_t)x + 1] = (uint8_t)(4 * nPair + 3);
            }
            const ptrdiff_t n = k.pfnRowPairToRGB32(y0.data(), y1.data(), cb.data(), cr.data(),
                                                    out0.data(), out1.data(), w, 0xFF);
            EXPECT_EQ(n, w) << l.pName;
            for (int nRow = 0; nRow < 2; nRow++) {
                const uint8_t* const pOut = nRow ? out1.data() : out0.data();
                for (ptrdiff_t x = 0; x < w; x++) {
                    uint32_t v;
                    memcpy(&v, pOut + 4 * x, 4);
                    const int Y = 4 * nPair + 2 * nRow + (int)(x & 1);
                    nBad += v != g_pYCbCrLookup[(size_t)Y << 16 | (size_t)(x / 2)];
                }
            }
        }
        EXPECT_EQ(nBad, 0) << l.pName;
    }
}

TEST(ColourSimd, CpuMaskNarrowsTheChoice)
{
    const char* const pSaved = getenv("PAVO_CPU_MASK");
    const std::string saved = pSaved ? pSaved : "";
    setenv("PAVO_CPU_MASK", "0", 1);
    EXPECT_EQ(ColourCpuFlags(), 0u);
    setenv("PAVO_CPU_MASK", "0x1", 1);
    EXPECT_EQ(ColourCpuFlags(), ColourCpuDetect() & COLOUR_CPU_SSE2);
    setenv("PAVO_CPU_MASK", "junk", 1);  // not a number: no narrowing
    EXPECT_EQ(ColourCpuFlags(), ColourCpuDetect());
    unsetenv("PAVO_CPU_MASK");
    EXPECT_EQ(ColourCpuFlags(), ColourCpuDetect());
    if (pSaved) setenv("PAVO_CPU_MASK", saved.c_str(), 1);

    const ColourKernels k = ColourKernelsFor(0);
    EXPECT_EQ(k.pfnRowPairToRGB32, RowPairToRGB32_C);
    EXPECT_EQ(k.pfnScale, Scale_C);
#if defined(PAVO_COLOUR_X86)
    // The AVX-512 row pairs need the AVX2 bit as well; without the AVX-512 bit the AVX2 ones run.
    EXPECT_EQ(ColourKernelsFor(COLOUR_CPU_SSE2 | COLOUR_CPU_AVX2).pfnRowPairToRGB32,
              RowPairToRGB32_AVX2);
    EXPECT_EQ(ColourKernelsFor(COLOUR_CPU_SSE2 | COLOUR_CPU_AVX2 | COLOUR_CPU_AVX512)
                  .pfnRowPairToRGB32,
              RowPairToRGB32_AVX512);
    EXPECT_EQ(ColourKernelsFor(COLOUR_CPU_SSE2 | COLOUR_CPU_AVX512).pfnRowPairToRGB32,
              RowPairToRGB32_SSE2);
#endif
}
