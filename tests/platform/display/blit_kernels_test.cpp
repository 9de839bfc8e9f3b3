// Every blit row kernel of the CPU-specific tables against the portable one: random pixels with
// many key hits, every width up to 70, guard bytes around the output, byte-exact.
#include "../../../platform/display/blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using pavo::display::BlitKernels;
using pavo::display::BlitKernelsFor;
using pavo::display::PortableBlitKernels;

// Pairs a test name with the CPU feature bits passed to BlitKernelsFor; the portable variant
// passes 0.
struct Variant {
    const char* name;
    unsigned features;
};

class BlitKernelTest : public ::testing::TestWithParam<Variant> {};

TEST_P(BlitKernelTest, MatchesPortable) {
    // The test is skipped when any requested feature bit is absent from what DetectCpuFeatures
    // reports, so the kernels are not run on a CPU lacking their instructions.
    if ((GetParam().features & ~pavo::display::DetectCpuFeatures()) != 0) GTEST_SKIP() << "not on this CPU";
    BlitKernels fast = BlitKernelsFor(GetParam().features);
    const BlitKernels& ref = PortableBlitKernels();
    // A fixed seed gives every run the same pixels, so a failure reproduces.
    std::mt19937 rng(1234);
    const int kGuard = 16;
    for (int bpp = 1; bpp <= 4; ++bpp) {
        // Bpp 3 and 4 both compare only 24 bits, so at bpp 4 the top byte of each pixel lies
        // outside the key mask.
        const DWORD mask = bpp == 4 ? 0xFFFFFF : bpp == 3 ? 0xFFFFFF : bpp == 2 ? 0xFFFF : 0xFF;
        for (int n = 0; n <= 70; ++n) {
            for (int trial = 0; trial < 4; ++trial) {
                // A small alphabet of values so that keys hit often; stray bits above the mask.
                std::vector<BYTE> src(size_t(n + 8) * size_t(bpp) + 64);
                // About one byte in three is 0xFF and the rest fall in 0 to 3, so the key taken
                // from the first pixel recurs often.
                for (size_t i = 0; i < src.size(); ++i) src[i] = BYTE(rng() % 3 == 0 ? 0xFF : rng() % 4);
                DWORD key = 0;
                std::memcpy(&key, src.data(), size_t(bpp));
                key &= mask;
                // On the fourth trial the range runs from key to key+2, so nearby values also
                // count as hits.
                DWORD lo = key, hi = trial == 3 ? key + 2 : key;   // one range case
                std::vector<int32_t> xoff(static_cast<size_t>(n));
                // Offsets are drawn below n+8, and the source holds (n+8)*bpp bytes plus 64 bytes
                // of slack.
                for (auto& x : xoff) x = int32_t(rng() % (n + 8));
                // The row has kGuard random bytes on each side and b starts as a copy of a, so
                // comparing whole vectors catches writes outside the row as well as wrong pixels.
                std::vector<BYTE> a(size_t(n * bpp + 2 * kGuard)), b;
                for (auto& v : a) v = BYTE(rng());
                b = a;
                ref.key_row[bpp](a.data() + kGuard, src.data(), n, lo, hi, mask);
                fast.key_row[bpp](b.data() + kGuard, src.data(), n, lo, hi, mask);
                ASSERT_EQ(a, b) << "key_row bpp " << bpp << " n " << n;
                // Each kernel runs on the buffers the previous one left; they are equal after
                // every assert, so both kernels start from the same bytes.
                ref.key_stretch_row[bpp](a.data() + kGuard, src.data(), xoff.data(), n, lo, hi, mask);
                fast.key_stretch_row[bpp](b.data() + kGuard, src.data(), xoff.data(), n, lo, hi, mask);
                ASSERT_EQ(a, b) << "key_stretch_row bpp " << bpp << " n " << n;
                ref.stretch_row[bpp](a.data() + kGuard, src.data(), xoff.data(), n);
                fast.stretch_row[bpp](b.data() + kGuard, src.data(), xoff.data(), n);
                ASSERT_EQ(a, b) << "stretch_row bpp " << bpp << " n " << n;
            }
        }
    }
}

// The avx2 variant also sets the SSE2 bit, and the lambda turns each variant's name into the test
// name suffix.
INSTANTIATE_TEST_SUITE_P(Cpu, BlitKernelTest,
                         ::testing::Values(Variant{"portable", 0u}, Variant{"sse2", pavo::display::kCpuSse2},
                                           Variant{"avx2", pavo::display::kCpuSse2 | pavo::display::kCpuAvx2}),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
