// The PENTA command interface: buffer sizes, results 0, 2 and 3, the output flag, the four
// output layouts in both row orders, and decoding against the core.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/video/decode/mpeg4/stream_util.h"
#include "video/decode/mpeg4/colour.h"
#include "video/decode/penta/penta.h"

namespace {

using namespace pavo::penta;
using namespace mpeg4_test;

// Test harness that opens one decoder context through the command interface and decodes access
// units into a caller's destination; params keeps the buffer addresses that each kCmdDecode call
// needs.
struct Context {
    PentaParams params = {};
    // The seven work buffers, sized from kCmdGetSizes; they must outlive every Decode on this
    // context because params.pBuffer points into them.
    std::vector<std::vector<uint8_t>> buffers;
    // Resets params on each call, so a second Open on the same Context starts over with new
    // buffers; returns the kCmdGetSizes result without allocating when that command refuses the
    // picture.
    uint32_t Open(int w, int h, uintptr_t format) {
        params = {};
        params.nWidth = uintptr_t(w);
        params.nHeight = uintptr_t(h);
        params.nFormat = format;
        uint32_t sizes[7];
        uint32_t r = PentaCommand(1, kCmdGetSizes, &params, sizes);
        if (r) return r;
        // assign frees any earlier buffers before params gets the new addresses, so stale pointers
        // from a previous Open are overwritten.
        buffers.assign(7, {});
        for (int i = 0; i < 7; ++i) {
            // Buffers start zeroed; kCmdInit is what prepares them, as the test with a zeroed
            // state buffer shows.
            buffers[size_t(i)].assign(sizes[i], 0);
            params.pBuffer[i] = reinterpret_cast<uintptr_t>(buffers[size_t(i)].data());
        }
        // Init runs only after every pBuffer slot is filled.
        return PentaCommand(1, kCmdInit, &params, nullptr);
    }
    // row is the destination row length in pixels; output false asks for a decode that leaves dst
    // untouched.
    uint32_t Decode(const std::vector<uint8_t>& au, uint8_t* dst, bool output, int row) {
        // Field order: destination, payload, payload length, output flag, row length.
        PentaInput in = {reinterpret_cast<uintptr_t>(dst), reinterpret_cast<uintptr_t>(au.data()), au.size(),
                         uintptr_t(output ? 1 : 0), uintptr_t(row)};
        // The context's params goes in as the fourth argument, so decoding always uses the buffers
        // and picture size given to kCmdInit.
        return PentaCommand(1, kCmdDecode, &in, &params);
    }
};

TEST(Penta, ReportsBufferSizes) {
    PentaParams p = {};
    p.nWidth = 352;
    p.nHeight = 240;
    uint32_t sizes[7] = {};
    ASSERT_EQ(PentaCommand(1, kCmdGetSizes, &p, sizes), kResultDone);
    // At 352x240, buffers 0 to 2 are a luma plane padded by 64 in each direction plus two padded
    // chroma planes: 416*304 + 2*240*184 = 126464 + 88320 = 214784.
    const uint32_t expect[7] = {214784, 214784, 214784, 126720, 723484, 11332, 2216};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sizes[i], expect[i]) << i;
    p.nWidth = 704;
    p.nHeight = 576;
    ASSERT_EQ(PentaCommand(1, kCmdGetSizes, &p, sizes), kResultDone);
    // The same padding rule at 704x576: (704+64)*(576+64) luma plus two (352+64)*(288+64) chroma
    // planes.
    EXPECT_EQ(sizes[0], 768u * 640u + 2u * 416u * 352u);
    // Buffer 3 is an unpadded 4:2:0 picture of width*height*3/2 bytes, 126720 at 352x240.
    EXPECT_EQ(sizes[3], 704u * 576u * 3u / 2u);
}

TEST(Penta, BadArgumentsGiveTwo) {
    uint32_t sizes[7];
    PentaParams p = {};
    p.nWidth = 352;
    p.nHeight = 240;
    // Handle 0 refuses every command and touches nothing.
    std::memset(sizes, 0xAB, sizeof sizes);
    EXPECT_EQ(PentaCommand(0, kCmdGetSizes, &p, sizes), kResultBadArgument);
    EXPECT_EQ(sizes[0], 0xABABABABu);
    EXPECT_EQ(PentaCommand(0, kCmdInit, &p, nullptr), kResultBadArgument);
    EXPECT_EQ(PentaCommand(0, kCmdDecode, nullptr, nullptr), kResultBadArgument);
    EXPECT_EQ(PentaCommand(0, kCmdReset, nullptr, nullptr), kResultBadArgument);
    // Only handle 1 accepts commands; kCmdReset on it succeeds with no params at all.
    EXPECT_EQ(PentaCommand(1, kCmdReset, nullptr, nullptr), kResultDone);
    EXPECT_EQ(PentaCommand(1, 0x1234, nullptr, nullptr), kResultBadArgument);
    EXPECT_EQ(PentaCommand(1, kCmdGetSizes, nullptr, sizes), kResultBadArgument);
    EXPECT_EQ(PentaCommand(1, kCmdGetSizes, &p, nullptr), kResultBadArgument);
    // Zero sizes, 350 and 100 (not multiples of 16) and a width of 8192 are all refused by
    // kCmdGetSizes.
    const uintptr_t bad[][2] = {{0, 240}, {352, 0}, {350, 240}, {352, 100}, {8192, 240}};
    for (auto& b : bad) {
        p.nWidth = b[0];
        p.nHeight = b[1];
        EXPECT_EQ(PentaCommand(1, kCmdGetSizes, &p, sizes), kResultBadArgument) << b[0] << "x" << b[1];
    }
    Context c;
    // Sizes are reported for any valid picture, but a picture whose macroblock state does not
    // fit in the fixed state buffer cannot be started.
    EXPECT_EQ(c.Open(4096, 4096, kFormatBgra), kResultBadArgument);
    EXPECT_EQ(c.Open(1920, 1088, kFormatBgra), kResultDone);
    EXPECT_EQ(c.Open(176, 144, 3), kResultBadArgument);   // format code out of range
    EXPECT_EQ(c.Open(176, 144, 12), kResultBadArgument);
    ASSERT_EQ(c.Open(176, 144, kFormatBgra), kResultDone);
    // A start code followed by one more byte; each refusal below happens before the payload is
    // looked at.
    std::vector<uint8_t> au = {0, 0, 1, 0xB6, 0x10};
    std::vector<uint8_t> out(176 * 144 * 4);
    EXPECT_EQ(c.Decode(au, nullptr, true, 176), kResultBadArgument);     // no destination
    // A row of 100 pixels is shorter than the 176-pixel picture.
    EXPECT_EQ(c.Decode(au, out.data(), true, 100), kResultBadArgument);  // row too short
    PentaInput in = {reinterpret_cast<uintptr_t>(out.data()), 0, 5, 1, 176};
    EXPECT_EQ(PentaCommand(1, kCmdDecode, &in, &c.params), kResultBadArgument);  // no payload
    in.pData = reinterpret_cast<uintptr_t>(au.data());
    in.nLength = 0;
    // Restores a valid payload pointer so that only the zero length is wrong.
    EXPECT_EQ(PentaCommand(1, kCmdDecode, &in, &c.params), kResultBadArgument);
    // Decoding in buffers that were never started.
    PentaParams fresh = c.params;
    std::vector<uint8_t> zero(kStateBufferSize, 0);
    fresh.pBuffer[4] = reinterpret_cast<uintptr_t>(zero.data());
    // With the length restored, the unstarted state buffer is the only fault left.
    in.nLength = au.size();
    EXPECT_EQ(PentaCommand(1, kCmdDecode, &in, &fresh), kResultBadArgument);
}

TEST(Penta, PayloadWithoutPictureGivesThree) {
    Context c;
    ASSERT_EQ(c.Open(352, 240, kFormatBgra), kResultDone);
    std::vector<uint8_t> out(352 * 240 * 4);
    // Bytes with no start code in them decode to result 3, not 2.
    EXPECT_EQ(c.Decode({1, 2, 3, 4, 5, 6, 7, 8}, out.data(), true, 352), kResultNoPicture);
    // A P-VOP with no reference before it.
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_352x240.m4v"));
    // units[1] is the P-VOP; this context has never seen the I-VOP in units[0].
    EXPECT_EQ(c.Decode(units[1], out.data(), true, 352), kResultNoPicture);
    // A layer of another size than the context.
    Context small;
    ASSERT_EQ(small.Open(176, 144, kFormatBgra), kResultDone);
    // The 352x240 I-VOP is refused by a context opened at 176x144.
    EXPECT_EQ(small.Decode(units[0], out.data(), true, 176), kResultNoPicture);
}

// Packed reference for a decoded core picture.
std::vector<uint8_t> Expected(const pavo::mpeg4::Picture& p, int layout, int row_pixels, bool bottom_up) {
    const int bpp = pavo::mpeg4::BytesPerPixel(layout);
    // Prefilled with 0xCD like the destinations in the tests, so pixels past the picture width in
    // each row must stay untouched to compare equal.
    std::vector<uint8_t> out(size_t(row_pixels) * size_t(p.height) * size_t(bpp), 0xCD);
    pavo::mpeg4::YuvPicture y = {{p.plane[0], p.plane[1], p.plane[2]}, {p.stride[0], p.stride[1], p.stride[2]}, p.width, p.height};
    const int row = row_pixels * bpp;
    // Bottom-up starts at the last row and steps back; for 360 pixels at 4 bytes, row is 1440 and
    // the start offset is 1440*239.
    if (bottom_up) pavo::mpeg4::ConvertPicture(y, layout, out.data() + size_t(row) * size_t(p.height - 1), -row);
    else pavo::mpeg4::ConvertPicture(y, layout, out.data(), row);
    return out;
}

// One output format code with the core layout it must match and whether rows are written
// bottom-up.
struct FormatCase {
    uintptr_t code;
    int layout;
    bool bottom_up;
};
// Lets gtest print a case by its format code.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << "format " << c.code; }

class PentaFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PentaFormats, MatchesCoreDecode) {
    const FormatCase fc = GetParam();
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_352x240.m4v"));
    Context c;
    ASSERT_EQ(c.Open(352, 240, fc.code), kResultDone);
    HeapDecoder ref;
    // 360 pixels per destination row against a 352-pixel picture leaves 8 untouched pixels at the
    // end of each row.
    const int row = 360;  // destination rows longer than the picture
    const int bpp = pavo::mpeg4::BytesPerPixel(fc.layout);
    // Both decoders take every access unit in stream order, so P-VOPs see the same reference in
    // each.
    for (const auto& au : units) {
        std::vector<uint8_t> out(size_t(row) * 240 * size_t(bpp), 0xCD);
        ASSERT_EQ(c.Decode(au, out.data(), true, row), kResultDone);
        pavo::mpeg4::Picture pic;
        size_t used;
        ASSERT_EQ(ref.Decode(au.data(), au.size(), &pic, &used), pavo::mpeg4::kOk);
        EXPECT_EQ(out, Expected(pic, fc.layout, row, fc.bottom_up));
    }
}

// Codes 8 to 11 are the four top-down layouts; 4 and 7 are bottom-up BGRA and RGB565. Test names
// become Code8 and so on.
INSTANTIATE_TEST_SUITE_P(Codes, PentaFormats,
                         ::testing::Values(FormatCase{8, pavo::mpeg4::kLayoutBgra, false},
                                           FormatCase{9, pavo::mpeg4::kLayoutBgr, false},
                                           FormatCase{10, pavo::mpeg4::kLayoutRgb555, false},
                                           FormatCase{11, pavo::mpeg4::kLayoutRgb565, false},
                                           FormatCase{4, pavo::mpeg4::kLayoutBgra, true},
                                           FormatCase{7, pavo::mpeg4::kLayoutRgb565, true}),
                         [](const ::testing::TestParamInfo<FormatCase>& i) { return "Code" + std::to_string(i.param.code); });

TEST(Penta, OutputFlagZeroLeavesDestinationButAdvances) {
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_352x240.m4v"));
    Context c;
    ASSERT_EQ(c.Open(352, 240, kFormatBgra), kResultDone);
    std::vector<uint8_t> out(352 * 240 * 4, 0x5A);
    // Output flag 0 still decodes the I-VOP; only the destination write is skipped.
    ASSERT_EQ(c.Decode(units[0], out.data(), false, 352), kResultDone);
    for (uint8_t v : out) ASSERT_EQ(v, 0x5A);
    // The I-VOP went into the frame buffers: the P-VOP after it decodes and matches the core.
    ASSERT_EQ(c.Decode(units[1], out.data(), true, 352), kResultDone);
    HeapDecoder ref;
    pavo::mpeg4::Picture pic;
    size_t used;
    // The core decodes the I-VOP first so that its P-VOP has a reference; that first picture is
    // not checked.
    ref.Decode(units[0].data(), units[0].size(), &pic, &used);
    ASSERT_EQ(ref.Decode(units[1].data(), units[1].size(), &pic, &used), pavo::mpeg4::kOk);
    EXPECT_EQ(out, Expected(pic, pavo::mpeg4::kLayoutBgra, 352, false));
    // The 4:2:0 picture store holds the same picture.
    const uint8_t* store = c.buffers[3].data();
    for (int y = 0; y < 240; ++y) {
        ASSERT_EQ(0, std::memcmp(store + y * 352, pic.plane[0] + y * pic.stride[0], 352));
    }
}

TEST(Penta, KeyFrameDecodedTwiceAsTheModuleDoes) {
    // The module decodes the first frame after opening twice (output flag 0, then 1); the
    // second call sees the same I-VOP again and must give the same picture.
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_352x240.m4v"));
    Context c;
    ASSERT_EQ(c.Open(352, 240, kFormatBgra), kResultDone);
    std::vector<uint8_t> a(352 * 240 * 4), b(352 * 240 * 4);
    // First call with flag 0, second with flag 1, on the same I-VOP.
    ASSERT_EQ(c.Decode(units[0], a.data(), false, 352), kResultDone);
    ASSERT_EQ(c.Decode(units[0], a.data(), true, 352), kResultDone);
    ASSERT_EQ(c.Decode(units[1], b.data(), true, 352), kResultDone);
    // A second context decoding each unit once gives the pictures the repeated key frame must
    // reproduce.
    Context d;
    ASSERT_EQ(d.Open(352, 240, kFormatBgra), kResultDone);
    std::vector<uint8_t> a2(a.size()), b2(b.size());
    ASSERT_EQ(d.Decode(units[0], a2.data(), true, 352), kResultDone);
    ASSERT_EQ(d.Decode(units[1], b2.data(), true, 352), kResultDone);
    EXPECT_EQ(a, a2);
    EXPECT_EQ(b, b2);
}

TEST(Penta, MovedBuffersAreRefused) {
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_352x240.m4v"));
    Context c;
    ASSERT_EQ(c.Open(352, 240, kFormatBgra), kResultDone);
    std::vector<uint8_t> other(c.buffers[0].size());
    // After kCmdInit, pointing buffer 0 at another block of the same size makes the decode refuse.
    c.params.pBuffer[0] = reinterpret_cast<uintptr_t>(other.data());
    std::vector<uint8_t> out(352 * 240 * 4);
    EXPECT_EQ(c.Decode(units[0], out.data(), true, 352), kResultBadArgument);
}

}  // namespace
