// Every fast kernel against the portable one, byte for byte: motion compensation on random
// planes with vectors reaching past the borders, and whole streams decoded both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "stream_util.h"
#include "video/decode/mpeg4/colour.h"
#include "video/decode/mpeg4/internal.h"

namespace {

namespace m4 = pavo::mpeg4;
using namespace mpeg4_test;

// The plane origin lies B rows and B columns into the buffer, whose stride is W + 2B = 128. Random
// vectors reach past the picture into the border and beyond.
TEST(Mpeg4Kernels, HalfSampleMatchesPortable) {
    const uint32_t cpu = m4::CpuFeatures();
    std::mt19937 rng(99);
    const int W = 64, H = 48, B = 32;
    std::vector<uint8_t> mem(size_t(W + 2 * B) * (H + 2 * B));
    for (auto& b : mem) b = uint8_t(rng());
    m4::Plane p = {mem.data() + (W + 2 * B + 1) * B, W + 2 * B, W, H, W, H, B};
    for (int i = 0; i < 4000; ++i) {
        // Bit 0 of i picks width 8 or 16. Bit 1 makes the block square, and otherwise bit 2 picks
        // height 4 or 8. For example, i = 5 gives 16x4.
        const int w = (i & 1) ? 16 : 8, h = (i & 2) ? w : (i & 4 ? 4 : 8);
        // Block positions lie on an 8 x 4 grid inside the picture: x in 0 .. 56 and y in 0 .. 44.
        const int x = int(rng() % (W / 8)) * 8, y = int(rng() % (H / 4)) * 4;
        const int mvx = int(rng() % 257) - 128, mvy = int(rng() % 257) - 128;
        // The rounding control flips every 8 iterations, so both values meet every block shape.
        const int rounding = int((i >> 3) & 1);
        // Both outputs have stride 16 and start filled with 0x33. Bytes that a kernel leaves
        // untouched must therefore also agree.
        uint8_t a[16 * 16 + 16], b[16 * 16 + 16];
        std::memset(a, 0x33, sizeof a);
        std::memset(b, 0x33, sizeof b);
        m4::PredictHalf(p, x, y, mvx, mvy, w, h, rounding, a, 16, 0);
        m4::PredictHalf(p, x, y, mvx, mvy, w, h, rounding, b, 16, cpu);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "w " << w << " h " << h << " mv " << mvx << "," << mvy << " r " << rounding;
    }
}

// BGRA conversion on every kernel set: odd widths (the vector tails), aligned and unaligned
// rows, guard bytes around every row.
TEST(Mpeg4Kernels, BgraConversionMatchesPortable) {
    const uint32_t all = m4::CpuFeatures();
    const uint32_t sets[] = {m4::kCpuSse2, m4::kCpuSse2 | m4::kCpuAvx2};
    std::mt19937 rng(7);
    for (int w : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 100}) {
      for (int h : {1, 4, 5}) {
        // Chroma is half size rounded up, so w = 7 gives cw = 4.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> yp(size_t(w) * h), up(size_t(cw) * ch), vp(size_t(cw) * ch);
        for (auto& b : yp) b = uint8_t(rng());
        for (auto& b : up) b = uint8_t(rng());
        for (auto& b : vp) b = uint8_t(rng());
        // Extremes too, where the clamping matters.
        yp[0] = 0;
        yp[size_t(w) * h - 1] = 255;
        up[0] = 255;
        vp[0] = 0;
        m4::YuvPicture pic = {{yp.data(), up.data(), vp.data()}, {w, cw, cw}, w, h};
        // Top-down rows, aligned or not, and bottom-up rows (negative stride).
        for (int mode : {0, 4, -1}) {
            const int misalign = mode > 0 ? mode : 0;
            // The row length is rounded up to 16 bytes, plus 16 spare, plus the misalignment. For
            // example, w = 7 gives 32 + 16 + 4 = 52 in mode 4.
            const int stride = ((w * 4 + 15) & ~15) + 16 + misalign;
            const size_t size = size_t(stride) * h + 64;
            alignas(32) static uint8_t ref_mem[8192 + 64], out_mem[8192 + 64];
            ASSERT_LE(size, sizeof ref_mem);
            // The first 32 bytes stay as a guard. For bottom-up output, the first row goes at the
            // last row's place and the negative pitch walks back towards the guard.
            const size_t start = 32 + size_t(misalign) + (mode < 0 ? size_t(stride) * size_t(h - 1) : 0);
            const int pitch = mode < 0 ? -stride : stride;
            std::memset(ref_mem, 0x5A, sizeof ref_mem);
            m4::ConvertPicture(pic, m4::kLayoutBgra, ref_mem + start, pitch, 0);
            for (uint32_t set : sets) {
                if ((set & all) != set) continue;
                std::memset(out_mem, 0x5A, sizeof out_mem);
                m4::ConvertPicture(pic, m4::kLayoutBgra, out_mem + start, pitch, set);
                ASSERT_EQ(0, std::memcmp(ref_mem, out_mem, sizeof ref_mem))
                    << "width " << w << " height " << h << " mode " << mode << " cpu " << set;
                // The row converter writes 4 bytes in, with 4 guard bytes on each side of the w *
                // 4 output.
                std::vector<uint8_t> a(size_t(w) * 4 + 8, 0x11), b(a);
                m4::ConvertRow(m4::kLayoutBgra, 0, yp.data(), up.data(), vp.data(), w, a.data() + 4);
                m4::ConvertRow(m4::kLayoutBgra, set, yp.data(), up.data(), vp.data(), w, b.data() + 4);
                ASSERT_EQ(a, b) << "row, width " << w << " cpu " << set;
            }
        }
      }
    }
}

// Each stream is decoded twice, access unit by access unit. Setting cpu to 0 selects the portable
// routines, as the 0 argument does in the tests above. Statuses must match, and so must every
// picture's packed planes.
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
