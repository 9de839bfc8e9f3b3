// mc_dec_mp4v through its stream interface: the exported entry point of the shared library,
// the function table, the controls, the output FourCCs and the display order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/mp4v/mc_dec_mp4v.h"
#include "tests/video/decode/mpeg4/stream_util.h"
#include "video/decode/mpeg4/colour.h"

namespace {

using namespace mpeg4_test;

// Packs four characters little-endian, with the first character in the lowest byte.
constexpr uint32_t FourCC(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}

// Reads the first pointer-sized word of the stream as the address of its function table. Every
// call then goes through t, with s as the first argument.
struct Client {
    mp4v::Stream* s;
    const mp4v::StreamTable* t;
    explicit Client(mp4v::Stream* stream) : s(stream), t(*reinterpret_cast<const mp4v::StreamTable* const*>(stream)) {}
    // The table's control takes (stream, value, code, pointer, size), while this helper puts the
    // code first.
    intptr_t Control(uint32_t code, void* p = nullptr, uintptr_t size = 0, uintptr_t value = 0) {
        return t->control(s, value, code, p, size);
    }
    // Pushes the unit until all bytes are taken. A push that takes nothing fails the assertion
    // instead of looping forever. A null, zero-length push then ends the unit.
    void PushUnit(const std::vector<uint8_t>& au) {
        size_t at = 0;
        while (at < au.size()) {
            uintptr_t took = t->push(s, au.data() + at, au.size() - at);
            ASSERT_GT(took, 0u);
            at += took;
        }
        t->push(s, nullptr, 0);
    }
    bool Ready() { return (Control(mp4v::kCtlState) & mp4v::kStatePicture) != 0; }
    // Copies the luma plane row by row, dropping stride padding. It returns an empty vector when
    // kCtlGetPicture answers nonzero.
    std::vector<uint8_t> NativeLuma() {
        mp4v::PictureDesc d = {};
        if (Control(mp4v::kCtlGetPicture, &d, sizeof d) != 0) return {};
        std::vector<uint8_t> y(size_t(d.nWidth) * d.nHeight);
        for (uint32_t r = 0; r < d.nHeight; ++r) std::memcpy(&y[r * d.nWidth], d.pPlane[0] + ptrdiff_t(r) * d.nStride[0], d.nWidth);
        return y;
    }
};

TEST(Mp4v, SharedLibraryExportsTheEntryPoint) {
    // The library path comes from the build. The entry point is resolved by name, the stream is
    // released before dlclose, and all four table slots must be filled.
    void* lib = dlopen(MP4V_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using OpenFn = mp4v::Stream* (*)();
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "open_mpeg4in_Video_stream"));
    ASSERT_NE(open, nullptr);
    mp4v::Stream* s = open();
    ASSERT_NE(s, nullptr);
    Client c(s);
    EXPECT_NE(c.t->push, nullptr);
    EXPECT_NE(c.t->control, nullptr);
    EXPECT_NE(c.t->finish, nullptr);
    EXPECT_NE(c.t->release, nullptr);
    EXPECT_EQ(c.Control(mp4v::kCtlReset), 0);
    c.t->release(s);
    dlclose(lib);
}

TEST(Mp4v, ControlsAsTheBindingSendsThem) {
    Client c(open_mpeg4in_Video_stream());
    EXPECT_EQ(c.Control(mp4v::kCtlReset), 0);
    EXPECT_EQ(c.Control(0x101B3, nullptr, 0, 1), 0);
    for (uint32_t code : {0x101B5u, 0x101B7u, 0x10089u, 0x1008Au, 0x1008Du, 0x10202u}) EXPECT_EQ(c.Control(code), 0) << code;
    // The settings record is 676 bytes. The test stores the mode at offset 100 and 128 at offsets
    // 228 and 232.
    uint8_t settings[676] = {};
    const uint32_t mode = 2, half = 128;
    std::memcpy(settings + 100, &mode, 4);
    std::memcpy(settings + 228, &half, 4);
    std::memcpy(settings + 232, &half, 4);
    EXPECT_EQ(c.Control(mp4v::kCtlSettings, settings, sizeof settings), 0);
    // A size short of the record, or a null pointer, is refused with -1, as is an unlisted code.
    EXPECT_EQ(c.Control(mp4v::kCtlSettings, settings, 50), -1);
    EXPECT_EQ(c.Control(mp4v::kCtlSettings, nullptr, 676), -1);
    EXPECT_EQ(c.Control(0x12345), -1);
    EXPECT_EQ(c.Control(mp4v::kCtlState), 0);
    mp4v::PictureDesc d = {};
    EXPECT_EQ(c.Control(mp4v::kCtlGetPicture, &d, sizeof d), 1);  // nothing decoded yet
    EXPECT_EQ(c.Control(mp4v::kCtlOutput), 0);                     // re-arm without a descriptor
    c.t->push(c.s, nullptr, 0);                                     // an empty access unit
    EXPECT_FALSE(c.Ready());
    c.t->finish(c.s, 0);
    c.t->release(c.s);
}

// Pictures come out in display order, one per access unit, the held reference at finish.
TEST(Mp4v, DisplayOrderWithBVops) {
    const std::string name = "asp_b_176x144";
    auto es = ReadFile(DataDir() + name + ".m4v");
    auto ref = ReadGzip(DataDir() + name + ".yref.gz");
    const size_t frame = 176 * 144;
    // The reference holds n luma frames of 176 * 144 bytes each.
    const size_t n = ref.size() / frame;
    Client c(open_mpeg4in_Video_stream());
    c.Control(mp4v::kCtlReset);
    mp4v::PictureDesc native = {};
    ASSERT_EQ(c.Control(mp4v::kCtlOutput, &native, sizeof native), 0);
    std::vector<std::vector<uint8_t>> got;
    for (const auto& au : SplitAccessUnits(es)) {
        c.PushUnit(au);
        ASSERT_TRUE(c.Ready());  // every access unit that decodes yields a picture
        got.push_back(c.NativeLuma());
    }
    c.t->finish(c.s, 0);
    ASSERT_TRUE(c.Ready());
    got.push_back(c.NativeLuma());
    c.t->release(c.s);
    // I0 I0 B1 B2 P3 ... : picture k (k >= 1) is display picture k - 1.
    ASSERT_EQ(got.size(), n + 1);
    EXPECT_GE(Psnr(got[0].data(), ref.data(), frame), 45.0);
    for (size_t k = 1; k < got.size(); ++k) {
        EXPECT_GE(Psnr(got[k].data(), ref.data() + (k - 1) * frame, frame), 45.0) << k;
    }
}

TEST(Mp4v, LowDelayStreamNeedsNoReordering) {
    auto es = ReadFile(DataDir() + "sp_ip_176x144.m4v");
    auto ref = ReadGzip(DataDir() + "sp_ip_176x144.yref.gz");
    Client c(open_mpeg4in_Video_stream());
    mp4v::PictureDesc native = {};
    c.Control(mp4v::kCtlOutput, &native, sizeof native);
    size_t k = 0;
    for (const auto& au : SplitAccessUnits(es)) {
        c.PushUnit(au);
        ASSERT_TRUE(c.Ready());
        auto y = c.NativeLuma();
        EXPECT_GE(Psnr(y.data(), ref.data() + k * y.size(), y.size()), 45.0) << k;
        ++k;
    }
    c.t->finish(c.s, 0);
    // A low-delay stream holds nothing back, so no picture is left after finish.
    EXPECT_FALSE(c.Ready());
    c.t->release(c.s);
}

// A FourCC string and the layout it must select. BGRA and BGR4 both select kLayoutBgra.
struct FourCCCase {
    const char* fourcc;
    int layout;
};
void PrintTo(const FourCCCase& c, std::ostream* os) { *os << c.fourcc; }

class Mp4vFourCC : public ::testing::TestWithParam<FourCCCase> {};

TEST_P(Mp4vFourCC, WritesTheAskedLayout) {
    const FourCCCase fc = GetParam();
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_176x144.m4v"));
    const int w = 176, h = 144;
    const bool planar = fc.layout == pavo::mpeg4::kLayoutI420 || fc.layout == pavo::mpeg4::kLayoutYv12;
    // Planar layouts use luma stride w and w * h * 3 / 2 bytes in all. Packed layouts use
    // BytesPerPixel(layout) * w bytes per row.
    const int stride = planar ? w : w * pavo::mpeg4::BytesPerPixel(fc.layout);
    const size_t size = planar ? size_t(w) * h * 3 / 2 : size_t(stride) * h;
    // 64 bytes of 0xEE past the image act as guard bytes. A write past the picture would show up
    // as a mismatch.
    std::vector<uint8_t> target(size + 64, 0xEE);
    Client c(open_mpeg4in_Video_stream());
    mp4v::PictureDesc d = {};
    d.nWidth = w;
    d.nHeight = h;
    d.dwFourCC = FourCC(fc.fourcc);
    d.pPlane[0] = target.data();
    d.nStride[0] = stride;
    ASSERT_EQ(c.Control(mp4v::kCtlOutput, &d, sizeof d), 0);
    for (size_t u = 0; u < 3; ++u) {
        c.PushUnit(units[u]);
        // The state must report both a decoded picture and that it was written into the target.
        ASSERT_EQ(uint32_t(c.Control(mp4v::kCtlState)), mp4v::kStatePicture | mp4v::kStateWritten);
        mp4v::PictureDesc nat = {};
        ASSERT_EQ(c.Control(mp4v::kCtlGetPicture, &nat, sizeof nat), 0);
        std::vector<uint8_t> expect(size + 64, 0xEE);
        // The expected bytes come from converting the native picture with ConvertPicture into a
        // buffer preset the same way.
        pavo::mpeg4::YuvPicture y = {{nat.pPlane[0], nat.pPlane[1], nat.pPlane[2]}, {nat.nStride[0], nat.nStride[1], nat.nStride[2]}, w, h};
        pavo::mpeg4::ConvertPicture(y, fc.layout, expect.data(), stride);
        EXPECT_EQ(target, expect) << u;  // including the untouched guard bytes
    }
    c.t->release(c.s);
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp4vFourCC,
                         ::testing::Values(FourCCCase{"BGRA", pavo::mpeg4::kLayoutBgra}, FourCCCase{"BGR4", pavo::mpeg4::kLayoutBgra},
                                           FourCCCase{"BGR3", pavo::mpeg4::kLayoutBgr}, FourCCCase{"R565", pavo::mpeg4::kLayoutRgb565},
                                           FourCCCase{"R555", pavo::mpeg4::kLayoutRgb555}, FourCCCase{"YUY2", pavo::mpeg4::kLayoutYuy2},
                                           FourCCCase{"UYVY", pavo::mpeg4::kLayoutUyvy}, FourCCCase{"I420", pavo::mpeg4::kLayoutI420},
                                           FourCCCase{"YV12", pavo::mpeg4::kLayoutYv12}),
                         [](const ::testing::TestParamInfo<FourCCCase>& i) { return std::string(i.param.fourcc); });

TEST(Mp4v, PictureLargerThanTargetIsNotWritten) {
    // A 352x240 picture does not fit the 176x144 target. The state reports a picture without the
    // written bit, and every target byte must keep 0x11.
    auto units = SplitAccessUnits(ReadFile(DataDir() + "sp_ip_352x240.m4v"));
    std::vector<uint8_t> target(176 * 144 * 4, 0x11);
    Client c(open_mpeg4in_Video_stream());
    mp4v::PictureDesc d = {};
    d.nWidth = 176;
    d.nHeight = 144;
    d.dwFourCC = FourCC("BGRA");
    d.pPlane[0] = target.data();
    d.nStride[0] = 176 * 4;
    c.Control(mp4v::kCtlOutput, &d, sizeof d);
    c.PushUnit(units[0]);
    EXPECT_EQ(uint32_t(c.Control(mp4v::kCtlState)), mp4v::kStatePicture);  // no 0x200000
    for (uint8_t v : target) ASSERT_EQ(v, 0x11);
    c.t->release(c.s);
}

// The deinterlace mode of the settings record (byte 100): 1 rebuilds odd lines from their
// neighbours, 2 and 4 blend with 1-2-1, 0 leaves the decoded picture alone.
TEST(Mp4v, DeinterlaceModesOfTheSettingsRecord) {
    auto units = SplitAccessUnits(ReadFile(DataDir() + "asp_il_176x144.m4v"));
    HeapDecoder ref;
    pavo::mpeg4::Picture pic;
    size_t used;
    ASSERT_EQ(ref.Decode(units[0].data(), units[0].size(), &pic, &used), pavo::mpeg4::kOk);
    const int w = 176, h = 144;
    // Reads luma from the reference decoder's picture, which the expected values are built from.
    auto at = [&](int x, int y) { return int(pic.plane[0][y * pic.stride[0] + x]); };
    for (uint32_t mode : {0u, 1u, 2u, 4u}) {
        SCOPED_TRACE(mode);
        Client c(open_mpeg4in_Video_stream());
        uint8_t settings[676] = {};
        std::memcpy(settings + 100, &mode, 4);
        ASSERT_EQ(c.Control(mp4v::kCtlSettings, settings, sizeof settings), 0);
        c.PushUnit(units[0]);
        ASSERT_TRUE(c.Ready());
        auto y = c.NativeLuma();
        ASSERT_EQ(y.size(), size_t(w) * h);
        for (int row = 0; row < h; ++row) {
            // Every fifth column is checked to keep the test short.
            for (int x = 0; x < w; x += 5) {
                // At the edges the missing neighbour is mirrored: row 0 uses row 1 above it, and
                // the last row uses row h - 2 below it.
                const int up = at(x, row > 0 ? row - 1 : row + 1), mid = at(x, row), down = at(x, row + 1 < h ? row + 1 : row - 1);
                int expect = mid;
                if (mode == 1 && (row & 1)) expect = (up + down + 1) >> 1;
                // Example: up 10, mid 20, down 40 gives (10 + 40 + 40 + 2) >> 2 = 23 for modes 2
                // and 4. Mode 1 on an odd row gives (10 + 40 + 1) >> 1 = 25.
                if (mode == 2 || mode == 4) expect = (up + 2 * mid + down + 2) >> 2;
                ASSERT_EQ(y[size_t(row) * w + size_t(x)], expect) << x << "," << row;
            }
        }
        c.t->release(c.s);
    }
}

TEST(Mp4v, DamagedUnitsNeverCrash) {
    auto units = SplitAccessUnits(ReadFile(DataDir() + "asp_b_176x144.m4v"));
    Client c(open_mpeg4in_Video_stream());
    std::vector<uint8_t> target(176 * 144 * 4);
    mp4v::PictureDesc d = {176, 144, FourCC("BGRA"), 0, {target.data()}, {176 * 4}, {}};
    c.Control(mp4v::kCtlOutput, &d, sizeof d);
    for (size_t u = 0; u < units.size(); ++u) {
        std::vector<uint8_t> au = units[u];
        // Units damaged in turn: every third one from index 1 is cut to a third of its length.
        // Every third one from index 2 has every 13th byte from offset 10 XORed with 0x5A. The
        // test has no expectations and passes if nothing crashes.
        if (u % 3 == 1) au.resize(au.size() / 3);
        if (u % 3 == 2) for (size_t k = 10; k < au.size(); k += 13) au[k] ^= 0x5A;
        c.PushUnit(au);
        c.Control(mp4v::kCtlState);
    }
    c.t->finish(c.s, 0);
    c.t->release(c.s);
}

}  // namespace
