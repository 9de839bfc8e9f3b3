// DecodeFromJPEGBuffer: accepted payloads and the 32-, 24- and 16-bit surface paths.
#include "jpeg_surface.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace jpeg_test;

namespace {

// The memory is pitch × h plus 32 bytes, all 0xA5, so any write into row padding or past the last
// row shows as a changed byte. desc receives the pointer, pitch, width, height and fourcc in the
// struct's member order.
struct Surface {
    std::vector<uint8_t> mem;
    JpegSurfaceDesc desc;
    Surface(uint32_t w, uint32_t h, int32_t pitch, uint32_t fourcc) : mem((size_t)pitch * h + 32, 0xA5)
    {
        desc = {mem.data(), pitch, w, h, fourcc};
    }
};

// Read once per process; every later call returns the same bytes.
const std::vector<uint8_t>& Picture()
{
    static std::vector<uint8_t> jpg = ReadFile(DataDir() + "q75_420_opt_57x35.jpg");
    return jpg;
}

// Decoded once. Its BGR rows, 57 × 3 bytes each from the top down, are the expected pixels in the
// surface tests.
const Decoded& PictureBgr()
{
    static Decoded d = Decode(Picture());
    return d;
}

// w and h go in as the requested size and come back as set by the call. Without a work buffer,
// null and 0 are passed. The return is 1 on success and 0 on refusal.
int DecodeInto(const std::vector<uint8_t>& payload, Surface& s, uint32_t* w, uint32_t* h,
               std::vector<uint8_t>* work = nullptr)
{
    std::vector<uint8_t> in(payload);   // exact size
    return DecodeFromJPEGBuffer(in.data(), (uint32_t)in.size(), &s.desc, w, h, work ? work->data() : nullptr,
                                work ? (uint32_t)work->size() : 0);
}

TEST(DecodeFromJPEGBuffer, AcceptsTheStartOfImageAtZeroThirtyTwoOrSeventyTwo)
{
    const struct {
        size_t offset;
        int expected;
    } cases[] = {{0, 1}, {32, 1}, {72, 1}, {16, 0}, {1, 0}, {73, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> payload(c.offset, 0x00);
        payload.insert(payload.end(), Picture().begin(), Picture().end());
        Surface s(57, 35, 57 * 3, JPEG_FOURCC_BGR3);
        uint32_t w = 57, h = 35;
        EXPECT_EQ(DecodeInto(payload, s, &w, &h), c.expected) << "offset " << c.offset;
        if (c.expected) {
            // On success the surface holds exactly the reference decode, and w and h come back as
            // 57 and 35.
            EXPECT_EQ(0, std::memcmp(s.mem.data(), PictureBgr().bgr.data(), PictureBgr().bgr.size()));
            EXPECT_EQ(w, 57u);
            EXPECT_EQ(h, 35u);
        }
    }
}

TEST(DecodeFromJPEGBuffer, RefusesShortAndDamagedPayloads)
{
    // Refused inputs: an empty payload, one byte, a bare start marker, a start marker plus an end
    // marker, and the picture cut to its first 300 bytes.
    const std::vector<std::vector<uint8_t>> payloads = {
        {}, {0xFF}, {0xFF, 0xD8}, {0xFF, 0xD8, 0xFF, 0xD9},
        std::vector<uint8_t>(Picture().begin(), Picture().begin() + 300),
    };
    for (const auto& p : payloads) {
        Surface s(57, 35, 57 * 3, JPEG_FOURCC_BGR3);
        uint32_t w = 57, h = 35;
        EXPECT_EQ(DecodeInto(p, s, &w, &h), 0) << p.size();
    }
    // A null payload with null outputs and a non-zero size returns 0.
    EXPECT_EQ(DecodeFromJPEGBuffer(nullptr, 10, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST(DecodeFromJPEGBuffer, ReportsTheDecoderResult)
{
    Surface s(57, 35, 57 * 3, JPEG_FOURCC_BGR3);
    uint32_t w = 57, h = 35;
    std::vector<uint8_t> p = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(DecodeInto(p, s, &w, &h), 0);
    // After a refused payload, the last result holds the decoder's own code, not the 0 that was
    // returned.
    EXPECT_EQ(DecodeFromJPEGBufferLastResult(), -19);
}

TEST(DecodeFromJPEGBuffer, Writes32BitSurfacesInPlaceAndKeepsThePitchBytes)
{
    // The pitch of 248 bytes holds 228 bytes of pixels and 20 bytes of padding. The 60x40 surface
    // is larger than the picture, so surface columns 57 to 59 fall inside the padding that must
    // stay untouched.
    const int32_t pitch = 57 * 4 + 20;
    Surface s(60, 40, pitch, JPEG_FOURCC_BGRA);
    uint32_t w = 57, h = 35;
    ASSERT_EQ(DecodeInto(Picture(), s, &w, &h), 1);
    const std::vector<uint8_t>& bgr = PictureBgr().bgr;
    for (uint32_t y = 0; y < 35; y++) {
        const uint8_t* row = s.mem.data() + y * pitch;
        for (uint32_t x = 0; x < 57; x++) {
            ASSERT_EQ(0, std::memcmp(row + 4 * x, &bgr[(y * 57 + x) * 3], 3)) << x << "," << y;
            // The fourth byte of each pixel is set to 0xFF.
            ASSERT_EQ(row[4 * x + 3], 0xFF);
        }
        for (int32_t i = 57 * 4; i < pitch; i++)
            ASSERT_EQ(row[i], 0xA5) << "row " << y;
    }
    // Rows 35 to 39 and the 32 spare bytes stay untouched.
    for (size_t i = (size_t)pitch * 35; i < s.mem.size(); i++)
        ASSERT_EQ(s.mem[i], 0xA5);
}

TEST(DecodeFromJPEGBuffer, Writes24BitSurfacesAndKeepsThePitchBytes)
{
    // The pitch of 180 bytes holds 171 bytes of pixels and 9 bytes of padding.
    const int32_t pitch = 57 * 3 + 9;
    Surface s(57, 35, pitch, JPEG_FOURCC_BGR3);
    uint32_t w = 57, h = 35;
    ASSERT_EQ(DecodeInto(Picture(), s, &w, &h), 1);
    for (uint32_t y = 0; y < 35; y++) {
        const uint8_t* row = s.mem.data() + y * pitch;
        ASSERT_EQ(0, std::memcmp(row, &PictureBgr().bgr[y * 57 * 3], 57 * 3));
        for (int32_t i = 57 * 3; i < pitch; i++)
            ASSERT_EQ(row[i], 0xA5);
    }
}

TEST(DecodeFromJPEGBuffer, Packs16BitSurfacesThroughTheWorkBuffer)
{
    for (uint32_t fourcc : {JPEG_FOURCC_R565, JPEG_FOURCC_R555}) {
        const int32_t pitch = 57 * 2 + 6;
        Surface s(57, 35, pitch, fourcc);
        // 57 × 3 × 35 = 5985 bytes, exactly one BGR frame; the size test shows that one byte less
        // is refused.
        std::vector<uint8_t> work(57 * 3 * 35);
        uint32_t w = 57, h = 35;
        ASSERT_EQ(DecodeInto(Picture(), s, &w, &h, &work), 1);
        const std::vector<uint8_t>& bgr = PictureBgr().bgr;
        for (uint32_t y = 0; y < 35; y++) {
            const uint8_t* row = s.mem.data() + y * pitch;
            for (uint32_t x = 0; x < 57; x++) {
                const uint8_t* p = &bgr[(y * 57 + x) * 3];
                uint32_t b = p[0], g = p[1], r = p[2];
                uint32_t want = fourcc == JPEG_FOURCC_R565 ? ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)
                                                           : ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
                // Each 16-bit pixel is stored low byte first.
                ASSERT_EQ((uint32_t)(row[2 * x] | row[2 * x + 1] << 8), want) << x << "," << y;
            }
            for (int32_t i = 57 * 2; i < pitch; i++)
                ASSERT_EQ(row[i], 0xA5);
        }
    }
}

TEST(DecodeFromJPEGBuffer, RefusesSizesTheSurfaceOrWorkBufferCannotHold)
{
    const struct {
        const char* what;
        uint32_t fourcc, surfW, surfH;
        int32_t pitch;
        uint32_t w, h;
        size_t work;
    } cases[] = {
        {"wider than the surface", JPEG_FOURCC_BGR3, 50, 35, 57 * 3, 57, 35, 0},
        {"taller than the surface", JPEG_FOURCC_BGR3, 57, 30, 57 * 3, 57, 35, 0},
        {"pitch below 3 bytes a pixel", JPEG_FOURCC_BGR3, 57, 35, 57 * 3 - 1, 57, 35, 0},
        {"pitch below 4 bytes a pixel", JPEG_FOURCC_BGRA, 57, 35, 57 * 3 + 10, 57, 35, 0},
        {"no work buffer", JPEG_FOURCC_R565, 57, 35, 57 * 2, 57, 35, 0},
        {"small work buffer", JPEG_FOURCC_R555, 57, 35, 57 * 2, 57, 35, 57 * 3 * 35 - 1},
        {"zero size", JPEG_FOURCC_BGR3, 57, 35, 57 * 3, 0, 35, 0},
    };
    // Every case must return 0 and leave all surface bytes at 0xA5, so nothing is drawn before a
    // size is refused. For BGRA a pitch of 181 is below the 228 bytes a row needs.
    for (const auto& c : cases) {
        Surface s(c.surfW, c.surfH, c.pitch, c.fourcc);
        std::vector<uint8_t> work(c.work);
        uint32_t w = c.w, h = c.h;
        // A work size of 0 passes a null work pointer.
        EXPECT_EQ(DecodeInto(Picture(), s, &w, &h, c.work ? &work : nullptr), 0) << c.what;
        for (uint8_t b : s.mem)
            ASSERT_EQ(b, 0xA5) << c.what;
    }
}

TEST(DecodeFromJPEGBuffer, DrawsNothingOnOtherFormatsAndSucceeds)
{
    // An unrecognised fourcc returns 1 and writes nothing to the surface.
    Surface s(57, 35, 57 * 2, JPEG_FOURCC('Y', 'U', 'Y', '2'));
    uint32_t w = 57, h = 35;
    EXPECT_EQ(DecodeInto(Picture(), s, &w, &h), 1);
    EXPECT_EQ(w, 0u);   // the record's output size, never set
    EXPECT_EQ(h, 0u);
    for (uint8_t b : s.mem)
        ASSERT_EQ(b, 0xA5);
}

// The cells ask for less than the picture: the top-left part is drawn, nothing beyond.
TEST(DecodeFromJPEGBuffer, ClipsThePictureToTheCells)
{
    // With a pitch of 60, ten rows take exactly 600 bytes, and only the 32 spare bytes follow
    // them.
    Surface s(20, 10, 20 * 3, JPEG_FOURCC_BGR3);
    uint32_t w = 20, h = 10;
    ASSERT_EQ(DecodeInto(Picture(), s, &w, &h), 1);
    for (uint32_t y = 0; y < 10; y++)
        ASSERT_EQ(0, std::memcmp(s.mem.data() + y * 60, &PictureBgr().bgr[y * 57 * 3], 60));
    for (size_t i = 600; i < s.mem.size(); i++)
        ASSERT_EQ(s.mem[i], 0xA5);
}

TEST(JpegSurfaceFourCC, FollowsThePixelFormatFields)
{
    const struct {
        uint32_t flags, bits, rmask, expected;
    } cases[] = {
        {0x40, 16, 0xF800, JPEG_FOURCC_R565}, {0x40, 16, 0x7C00, JPEG_FOURCC_R555},
        {0x40, 32, 0xFF0000, JPEG_FOURCC_BGRA}, {0x40, 24, 0xFF0000, JPEG_FOURCC_BGR3},
        {0x40, 8, 0, 0}, {0x04, 16, 0xF800, 0}, {0x41, 32, 0xFF0000, JPEG_FOURCC_BGRA},
    };
    // The 16-bit formats are told apart by the red mask. 8 bits, or flags of 0x04, give 0, and
    // flags of 0x41 give the same result as 0x40.
    for (const auto& c : cases)
        EXPECT_EQ(JpegSurfaceFourCC(c.flags, c.bits, c.rmask), c.expected) << c.flags << " " << c.bits;
    // Pins the constant's numeric value.
    EXPECT_EQ(JPEG_FOURCC_BGRA, 0x41524742u);
}

}  // namespace
