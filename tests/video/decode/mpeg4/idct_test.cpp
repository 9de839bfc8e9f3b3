// The inverse DCT on its own against the accuracy rule of IEEE 1180-1990 (ISO/IEC 14496-2
// Annex A): random blocks in three ranges and both signs, 10000 blocks each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "video/decode/mpeg4/colour.h"
#include "video/decode/mpeg4/idct.h"

namespace {

// The generator of the IEEE 1180 procedure.
struct Ieee1180Random {
    // Holds the 32-bit state of the generator between calls; it starts at 1, so every test run
    // sees the same blocks.
    long randx = 1;
    // Returns an integer in [lo, hi]: the masked state divided by 0x7FFFFFFF is always below 1, so
    // the scaled value truncates to 0 .. hi - lo. For example, Next(-5, 5) scales by 11 and yields
    // -5 .. 5.
    long Next(long lo, long hi) {
        // The state is kept to 32 bits even where long is wider, so the sequence does not depend
        // on the platform.
        randx = (randx * 1103515245 + 12345) & 0xFFFFFFFFL;
        long i = randx & 0x7FFFFFFEL;
        double x = double(i) / double(0x7FFFFFFF);
        x *= double(hi - lo + 1);
        return long(x) + lo;
    }
};

// Scale factors of the orthonormal 8x8 DCT: sqrt(1/8) for the zero frequency and 1/2 otherwise.
// Both transforms below use them, so the reference inverse undoes the forward transform.
double C(int k) { return k == 0 ? std::sqrt(0.125) : 0.5; }

// Direct floating-point forward DCT of a row-major block. out[v * 8 + u] holds horizontal
// frequency u and vertical frequency v.
void ForwardDct(const double* in, double* out) {
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    s += in[y * 8 + x] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                }
            }
            out[v * 8 + u] = C(u) * C(v) * s;
        }
    }
}

// Floating-point inverse DCT by the direct double sum. It is the exact answer that IdctC is
// measured against.
void ReferenceIdct(const double* in, double* out) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    s += C(u) * C(v) * in[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                }
            }
            out[y * 8 + x] = s;
        }
    }
}

// Rounds half away from zero with lround, then clamps to [lo, hi]. For example, Clip(2047.6,
// -2048, 2047) gives 2047.
int Clip(double v, int lo, int hi) {
    long r = std::lround(v);
    return int(r < lo ? lo : r > hi ? hi : r);
}

// One random range [-lo, hi] and a sign that multiplies every sample drawn from it.
struct Case {
    int lo, hi, sign;
};
void PrintTo(const Case& c, std::ostream* os) { *os << "[-" << c.lo << ", " << c.hi << "] x " << c.sign; }

class Ieee1180 : public ::testing::TestWithParam<Case> {};

// For each of 10000 blocks, this draws samples, forward-transforms them and rounds the
// coefficients to 12 bits. It then runs the same integer coefficients through the reference and
// through IdctC, and collects the error at every position.
TEST_P(Ieee1180, MeetsAccuracyRule) {
    const Case c = GetParam();
    Ieee1180Random rnd;
    const int kBlocks = 10000;
    double err_sum[64] = {}, sq_sum[64] = {};
    int peak = 0;
    for (int b = 0; b < kBlocks; ++b) {
        double pix[64], coef[64], ref[64];
        // With Case{256, 255, -1}, samples are drawn in -256 .. 255 and negated to -255 .. 256.
        for (int i = 0; i < 64; ++i) pix[i] = double(rnd.Next(-c.lo, c.hi) * c.sign);
        ForwardDct(pix, coef);
        int16_t block[64];
        double qcoef[64];
        for (int i = 0; i < 64; ++i) {
            // The coefficients are clamped to [-2048, 2047]. qcoef repeats the same integers, so
            // the reference and IdctC get identical input and only the transform differs.
            block[i] = int16_t(Clip(coef[i], -2048, 2047));
            qcoef[i] = block[i];
        }
        ReferenceIdct(qcoef, ref);
        pavo::mpeg4::IdctC(block);
        for (int i = 0; i < 64; ++i) {
            int r = Clip(ref[i], -256, 255);
            // The tested output is clamped to the same [-256, 255] as the reference before the two
            // are compared.
            int t = block[i] < -256 ? -256 : block[i] > 255 ? 255 : block[i];
            int e = t - r;
            peak = std::abs(e) > peak ? std::abs(e) : peak;
            err_sum[i] += e;
            sq_sum[i] += double(e) * e;
        }
    }
    double total_err = 0, total_sq = 0;
    for (int i = 0; i < 64; ++i) {
        // Per position: the mean error may not exceed 0.015 in size, and the mean square error may
        // not exceed 0.06.
        EXPECT_LE(std::fabs(err_sum[i] / kBlocks), 0.015) << "mean error at " << i;
        EXPECT_LE(sq_sum[i] / kBlocks, 0.06) << "mean square error at " << i;
        total_err += err_sum[i];
        total_sq += sq_sum[i];
    }
    // No single output sample may differ by more than 1. Over all 640000 samples, the mean error
    // is held to 0.0015 and the mean square error to 0.02.
    EXPECT_LE(peak, 1);
    EXPECT_LE(std::fabs(total_err / (64.0 * kBlocks)), 0.0015);
    EXPECT_LE(total_sq / (64.0 * kBlocks), 0.02);
}

// Six ranges, each with both signs. The name generator turns Case{256, 255, 1} into
// "L256H255Plus".
INSTANTIATE_TEST_SUITE_P(Ranges, Ieee1180,
                         ::testing::Values(Case{256, 255, 1}, Case{5, 5, 1}, Case{300, 300, 1},
                                           Case{256, 255, -1}, Case{5, 5, -1}, Case{300, 300, -1}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return "L" + std::to_string(i.param.lo) + "H" + std::to_string(i.param.hi) +
                                    (i.param.sign > 0 ? "Plus" : "Minus");
                         });

// An all-zero block must come back all zero, with no bias added by rounding.
TEST(Idct, ZeroInZeroOut) {
    int16_t block[64] = {};
    pavo::mpeg4::IdctC(block);
    for (int16_t v : block) EXPECT_EQ(v, 0);
}

// Put and Add write into an 8-row, 12-wide buffer. Each gets a fresh copy of coef, so its input
// matches what IdctC transformed into t, whatever it does to its argument.
TEST(Idct, PutAndAddClampAndMatchTransform) {
    int16_t coef[64] = {};
    coef[0] = 2000;
    coef[1] = -700;
    coef[9] = 300;
    int16_t t[64];
    std::memcpy(t, coef, sizeof t);
    pavo::mpeg4::IdctC(t);
    uint8_t put[8 * 12];
    std::memset(put, 0xEE, sizeof put);
    int16_t c1[64];
    std::memcpy(c1, coef, sizeof c1);
    pavo::mpeg4::IdctPutC(c1, put, 12);
    uint8_t add[8 * 12];
    std::memset(add, 100, sizeof add);
    int16_t c2[64];
    std::memcpy(c2, coef, sizeof c2);
    pavo::mpeg4::IdctAddC(c2, add, 12);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int v = t[y * 8 + x];
            // Put stores the transform clamped to 0 .. 255. Add clamps 100 plus the transform, so
            // a value of -150 gives 0.
            EXPECT_EQ(put[y * 12 + x], v < 0 ? 0 : v > 255 ? 255 : v);
            int a = v + 100;
            EXPECT_EQ(add[y * 12 + x], a < 0 ? 0 : a > 255 ? 255 : a);
        }
        for (int x = 8; x < 12; ++x) EXPECT_EQ(put[y * 12 + x], 0xEE);  // nothing past the block
    }
}

// The fast kernels against the portable ones, byte for byte: sparse and dense blocks, DC-only
// blocks, the extremes of the coefficient range; the output written with a stride and guard
// bytes on every side.
TEST(Idct, KernelsMatchPortable) {
    // Each of the 20000 blocks goes through the portable and the CPU-selected inverse, put and
    // add, and any byte difference stops the test.
    const uint32_t cpu = pavo::mpeg4::CpuFeatures();
    std::mt19937 rng(1180);
    const int kStride = 13;
    for (int n = 0; n < 20000; ++n) {
        int16_t coef[64] = {};
        // The shapes: 0 is DC only, 1 is up to six values in the first two rows, 2 is up to six
        // anywhere, 3 is up to six at full range, 4 is 64 draws, and 5 has every coefficient at an
        // extreme.
        const int shape = n % 6;
        if (shape == 0) {
            coef[0] = int16_t(int(rng() % 4096) - 2048);  // DC only
        } else if (shape == 5) {
            for (auto& c : coef) c = (rng() & 1) ? 2047 : -2048;
        } else {
            const int count = shape == 4 ? 64 : 1 + int(rng() % 6);
            const int reach = shape == 1 ? 16 : 64;
            // range / 2 centres the draw, so a range of 64 gives -32 .. 31 and 4096 gives -2048 ..
            // 2047.
            const int range = shape == 3 ? 4096 : 64;
            for (int i = 0; i < count; ++i) coef[rng() % reach] = int16_t(int(rng() % range) - range / 2);
        }
        int16_t a[64], b[64];
        std::memcpy(a, coef, sizeof a);
        std::memcpy(b, coef, sizeof b);
        pavo::mpeg4::IdctC(a);
        pavo::mpeg4::Idct(b, cpu);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "block " << n;
        // Ten rows of stride 13 filled with random bytes. The block goes at row 1, column 1, which
        // leaves row 0, row 9, column 0 and columns 9 .. 12 as guards that the whole-buffer
        // comparison checks.
        uint8_t pa[10 * kStride], pb[10 * kStride];
        for (int i = 0; i < 10 * kStride; ++i) pa[i] = pb[i] = uint8_t(rng());
        std::memcpy(a, coef, sizeof a);
        std::memcpy(b, coef, sizeof b);
        pavo::mpeg4::IdctAddC(a, pa + kStride + 1, kStride);
        pavo::mpeg4::IdctAdd(b, pb + kStride + 1, kStride, cpu);
        ASSERT_EQ(0, std::memcmp(pa, pb, sizeof pa)) << "add, block " << n;
        std::memcpy(a, coef, sizeof a);
        std::memcpy(b, coef, sizeof b);
        pavo::mpeg4::IdctPutC(a, pa + kStride + 1, kStride);
        pavo::mpeg4::IdctPut(b, pb + kStride + 1, kStride, cpu);
        ASSERT_EQ(0, std::memcmp(pa, pb, sizeof pa)) << "put, block " << n;
    }
}

}  // namespace
