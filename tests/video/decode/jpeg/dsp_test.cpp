// Every SIMD routine set against the portable one: byte-identical results on random, extreme
// and sparse input, at every width, without writing outside its row.
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jpeg_test;
using pavo_jpeg::Dsp;

namespace {

// A xorshift generator. A given seed always gives the same sequence, so failing inputs repeat from
// run to run.
struct Rng {
    uint32_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Returns a value from lo to hi inclusive by taking a modulo. For -32768..32767 the span hi -
    // lo + 1 is 65536, which fits in uint32_t.
    int Range(int lo, int hi) { return lo + (int)(Next() % (uint32_t)(hi - lo + 1)); }
};

// Returns AllDsps with its first entry removed. The listing test checks that this entry is
// "portable", so what remains is the SIMD sets, which may be none.
std::vector<const Dsp*> SimdSets()
{
    std::vector<const Dsp*> v = AllDsps();
    v.erase(v.begin());
    return v;
}

TEST(JpegDsp, ListsTheSetsThisProcessorRuns)
{
    std::vector<const Dsp*> sets = AllDsps();
    ASSERT_GE(sets.size(), 1u);
    EXPECT_STREQ(sets[0]->name, "portable");
    // Every feature bit a set needs must be among the bits the processor reports.
    for (const Dsp* d : sets)
        EXPECT_EQ(d->features & ~pavo_jpeg::CpuFeatures(), 0u) << d->name;
}

// Blocks of several kinds: typical coefficients, the full 16-bit range, one coefficient only,
// sparse low-frequency blocks (layout positions; the layout is the same for every form).
std::vector<std::vector<int16_t>> IdctBlocks()
{
    Rng rng{2463534242u};
    std::vector<std::vector<int16_t>> blocks;
    // Builds 6 kinds × 2000 = 12000 blocks.
    for (int kind = 0; kind < 6; kind++) {
        for (int n = 0; n < 2000; n++) {
            std::vector<int16_t> b(64, 0);
            switch (kind) {
            // Typical blocks: AC coefficients within ±300 and a wider DC coefficient.
            case 0:
                for (auto& v : b)
                    v = (int16_t)rng.Range(-300, 300);
                b[0] = (int16_t)rng.Range(-1100, 1100);
                break;
            case 1:
                for (auto& v : b)
                    v = (int16_t)rng.Range(-32768, 32767);
                break;
            case 2:
                // Exactly one coefficient, at a random position, carries any 16-bit value.
                b[rng.Next() % 64] = (int16_t)rng.Range(-32768, 32767);
                break;
            case 3:
                for (int i = 0; i < 6; i++)
                    b[(rng.Next() % 4) * 8 + rng.Next() % 4] = (int16_t)rng.Range(-2000, 2000);
                break;
            case 4:
                for (int i = 0; i < 16; i++)
                    b[(i / 4) * 8 + i % 4] = (int16_t)rng.Range(-32768, 32767);
                break;
            default:
                for (auto& v : b)
                    v = (rng.Next() & 1) ? 32767 : -32768;
                break;
            }
            blocks.push_back(b);
        }
    }
    return blocks;
}

TEST(JpegDsp, InverseDctMatchesThePortableForm)
{
    const std::vector<std::vector<int16_t>> blocks = IdctBlocks();
    // This generator keeps running across routine sets, so each set meets different tables. The
    // two calls for one block always share the same q.
    Rng rng{31337};
    for (const Dsp* d : AllDsps()) {
        SCOPED_TRACE(d->name);
        for (size_t n = 0; n < blocks.size(); n++) {
            // Tables: all ones, 8-bit, and 16-bit entries (whose products wrap).
            uint16_t q[64];
            for (int i = 0; i < 64; i++)
                q[i] = n % 3 == 0 ? 1 : n % 3 == 1 ? (uint16_t)rng.Range(1, 255) : (uint16_t)rng.Next();
            // A stride of 13 leaves a 5-byte gap after each 8-byte row. It also makes rows 1 to 7
            // start at offsets that are not multiples of 8.
            const ptrdiff_t stride = 13;
            uint8_t want[8 * 13 + 8], got[8 * 13 + 8];
            std::memset(want, 0x77, sizeof(want));
            std::memset(got, 0x77, sizeof(got));
            pavo_jpeg::kDspPortable.idct(blocks[n].data(), q, want, stride);
            d->idct(blocks[n].data(), q, got, stride);
            // The whole buffer is compared, including the gaps and the bytes after the last row.
            // Any byte the tested form writes outside the 8x8 area, while the portable form leaves
            // it at 0x77, fails the test.
            ASSERT_EQ(0, std::memcmp(want, got, sizeof(want))) << "block " << n;
        }
    }
}

// The portable form against the real-valued inverse DCT (T.81 A.3.3) on valid-range blocks.
TEST(JpegDsp, InverseDctIsCloseToTheDefinition)
{
    Rng rng{99};
    double worst = 0;
    for (int n = 0; n < 500; n++) {
        int16_t b[64] = {};
        for (int i = 0; i < 64; i++)
            b[i] = (int16_t)(i < 20 ? rng.Range(-200, 200) : 0);
        b[0] = (int16_t)rng.Range(-1000, 1000);
        uint8_t out[64];
        uint16_t ones[64];
        for (auto& v : ones)
            v = 1;
        pavo_jpeg::kDspPortable.idct(b, ones, out, 8);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                double s = 0;
                for (int v = 0; v < 8; v++)
                    for (int u = 0; u < 8; u++) {
                        double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                        // The coefficient for (u, v) is read at row v and column kCoefPos[u] of
                        // the layout.
                        s += cu * cv * b[v * 8 + pavo_jpeg::kCoefPos[u]] * std::cos((2 * x + 1) * u * M_PI / 16) *
                             std::cos((2 * y + 1) * v * M_PI / 16);
                    }
                // Dividing by 4 applies the two 1/2 factors of the two-dimensional formula. Adding
                // 128 undoes the level shift, and the result is then rounded and clamped to
                // 0..255.
                double ref = std::min(255.0, std::max(0.0, std::round(s / 4 + 128)));
                worst = std::max(worst, std::fabs(ref - out[y * 8 + x]));
            }
        }
    }
    EXPECT_LE(worst, 1.0);
}

TEST(JpegDsp, ColourRoutinesMatchThePortableFormAtEveryWidth)
{
    Rng rng{7};
    // Every width from 1 to 150 is run three times, each time with fresh input.
    const int kMax = 150;
    std::vector<uint8_t> y0(kMax), y1(kMax), cb(kMax), cr(kMax);
    for (const Dsp* d : SimdSets()) {
        SCOPED_TRACE(d->name);
        for (int width = 1; width <= kMax; width++) {
            for (int round = 0; round < 3; round++) {
                for (int i = 0; i < kMax; i++) {
                    // Round 1: the extremes, where the sums saturate.
                    y0[i] = round == 1 ? (uint8_t)((rng.Next() & 1) * 255) : (uint8_t)rng.Next();
                    y1[i] = (uint8_t)rng.Next();
                    cb[i] = round == 1 ? (uint8_t)((rng.Next() & 1) * 255) : (uint8_t)rng.Next();
                    cr[i] = round == 1 ? (uint8_t)((rng.Next() & 1) * 255) : (uint8_t)rng.Next();
                }
                // After the 3 bytes a pixel there are 16 spare bytes filled with 0x3C; they catch
                // writes past the row.
                const size_t n = (size_t)width * 3 + 16;
                std::vector<uint8_t> a(n, 0x3C), b(n, 0x3C), a1(n, 0x3C), b1(n, 0x3C);
                pavo_jpeg::kDspPortable.ycc_h1(y0.data(), cb.data(), cr.data(), a.data(), width);
                d->ycc_h1(y0.data(), cb.data(), cr.data(), b.data(), width);
                // a and b are compared whole, tails included. A write past the row by h1, h2 or
                // h2v2 therefore shows as a mismatch unless the portable form makes the same
                // write.
                ASSERT_EQ(a, b) << "h1 width " << width;
                std::fill(a.begin(), a.end(), 0x3C);
                std::fill(b.begin(), b.end(), 0x3C);
                pavo_jpeg::kDspPortable.ycc_h2(y0.data(), cb.data(), cr.data(), a.data(), width);
                d->ycc_h2(y0.data(), cb.data(), cr.data(), b.data(), width);
                ASSERT_EQ(a, b) << "h2 width " << width;
                std::fill(a.begin(), a.end(), 0x3C);
                std::fill(b.begin(), b.end(), 0x3C);
                // h2v2 takes two luma rows and one pair of chroma rows and writes two output rows.
                // Both output rows are compared.
                pavo_jpeg::kDspPortable.ycc_h2v2(y0.data(), y1.data(), cb.data(), cr.data(), a.data(), a1.data(), width);
                d->ycc_h2v2(y0.data(), y1.data(), cb.data(), cr.data(), b.data(), b1.data(), width);
                ASSERT_EQ(a, b) << "h2v2 row 0 width " << width;
                ASSERT_EQ(a1, b1) << "h2v2 row 1 width " << width;
                std::fill(a.begin(), a.end(), 0x3C);
                std::fill(b.begin(), b.end(), 0x3C);
                pavo_jpeg::kDspPortable.gray(y0.data(), a.data(), width);
                d->gray(y0.data(), b.data(), width);
                ASSERT_EQ(a, b) << "gray width " << width;
                // Only after gray is the tail checked against 0x3C directly.
                for (size_t i = (size_t)width * 3; i < n; i++)
                    ASSERT_EQ(b[i], 0x3C) << "written past the row, width " << width;
            }
        }
    }
}

// The portable conversion against the JFIF equations, every Y, Cb, Cr in steps.
TEST(JpegDsp, ColourFollowsTheJfifEquations)
{
    int worst = 0;
    // Y in steps of 3 and Cr in steps of 5, with every Cb, gives 86 × 256 × 52 = 1,144,832
    // triples.
    for (int y = 0; y < 256; y += 3) {
        for (int cb = 0; cb < 256; cb++) {
            for (int cr = 0; cr < 256; cr += 5) {
                uint8_t Y = (uint8_t)y, Cb = (uint8_t)cb, Cr = (uint8_t)cr, bgr[3];
                pavo_jpeg::kDspPortable.ycc_h1(&Y, &Cb, &Cr, bgr, 1);
                // Example: Y = 128, Cb = 128, Cr = 255 gives R = 306.05, clamped to 255, G ≈ 37.3,
                // rounded to 37, and B = 128.
                double r = y + 1.402 * (cr - 128), g = y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                       b = y + 1.772 * (cb - 128);
                auto clamp = [](double v) { return (int)std::lround(std::min(255.0, std::max(0.0, v))); };
                // The output bytes are in B, G, R order. Each may differ from the rounded equation
                // by at most 1.
                worst = std::max({worst, std::abs(clamp(b) - bgr[0]), std::abs(clamp(g) - bgr[1]),
                                  std::abs(clamp(r) - bgr[2])});
            }
        }
    }
    EXPECT_LE(worst, 1);
}

// PAVO_CPU_MASK-style masks pick the sets they allow and nothing the processor lacks.
TEST(JpegDsp, MasksSelectTheirSet)
{
    // Mask 0 allows no features, which leaves the portable set.
    EXPECT_STREQ(pavo_jpeg::DspForMask(0)->name, "portable");
    unsigned f = pavo_jpeg::CpuFeatures();
    // A set is chosen only when the mask allows it and the processor reports it; otherwise
    // selection falls back to the portable set.
    EXPECT_STREQ(pavo_jpeg::DspForMask(pavo_jpeg::kCpuSse2)->name, (f & pavo_jpeg::kCpuSse2) ? "sse2" : "portable");
    const char* all = (f & pavo_jpeg::kCpuAvx2) ? "avx2" : (f & pavo_jpeg::kCpuSse2) ? "sse2" : "portable";
    // kCpuAll picks the widest set the processor reports, checking AVX2 first, then SSE2.
    EXPECT_STREQ(pavo_jpeg::DspForMask(pavo_jpeg::kCpuAll)->name, all);
    EXPECT_STREQ(pavo_jpeg::DspForMask(pavo_jpeg::kCpuAvx2)->name, "portable");   // AVX2 set needs SSE2 too
}

}  // namespace
