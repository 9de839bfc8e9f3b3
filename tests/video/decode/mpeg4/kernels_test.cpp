// Every fast kernel against the portable one, byte for byte: motion compensation on random
// planes with vectors reaching past the borders, and whole streams decoded both ways.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "stream_util.h"
#include "video/decode/mpeg4/colour.h"
#include "video/decode/mpeg4/internal.h"

namespace {

namespace m4 = pavo::mpeg4;
using namespace mpeg4_test;

TEST(Mpeg4Kernels, HalfSampleMatchesPortable) {
    const uint32_t cpu = m4::CpuFeatures();
    std::mt19937 rng(99);
    const int W = 64, H = 48, B = 32;
    std::vector<uint8_t> mem(size_t(W + 2 * B) * (H + 2 * B));
    for (auto& b : mem) b = uint8_t(rng());
    m4::Plane p = {mem.data() + (W + 2 * B + 1) * B, W + 2 * B, W, H, W, H, B};
    for (int i = 0; i < 4000; ++i) {
        const int w = (i & 1) ? 16 : 8, h = (i & 2) ? w : (i & 4 ? 4 : 8);
        const int x = int(rng() % (W / 8)) * 8, y = int(rng() % (H / 4)) * 4;
        const int mvx = int(rng() % 257) - 128, mvy = int(rng() % 257) - 128;
        const int rounding = int((i >> 3) & 1);
        uint8_t a[16 * 16 + 16], b[16 * 16 + 16];
        std::memset(a, 0x33, sizeof a);
        std::memset(b, 0x33, sizeof b);
        m4::PredictHalf(p, x, y, mvx, mvy, w, h, rounding, a, 16, 0);
        m4::PredictHalf(p, x, y, mvx, mvy, w, h, rounding, b, 16, cpu);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "w " << w << " h " << h << " mv " << mvx << "," << mvy << " r " << rounding;
    }
}

TEST(Mpeg4Kernels, StreamsDecodeIdenticallyOnEveryKernelSet) {
    for (const auto& s : ListStreams()) {
        SCOPED_TRACE(s.name);
        auto units = SplitAccessUnits(ReadFile(DataDir() + s.name + ".m4v"));
        HeapDecoder fast, portable;
        portable.dec.cpu = 0;
        for (const auto& au : units) {
            m4::Picture a, b;
            size_t used;
            int ra = fast.Decode(au.data(), au.size(), &a, &used);
            int rb = portable.Decode(au.data(), au.size(), &b, &used);
            ASSERT_EQ(ra, rb);
            if (ra == m4::kOk) {
                ASSERT_EQ(CopyPicture(a), CopyPicture(b));
            }
        }
    }
}

}  // namespace
