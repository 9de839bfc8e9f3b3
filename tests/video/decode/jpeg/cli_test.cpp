// `pavo decode-jpeg`, run as a program: BMP files in each surface format, and the result text
// with a non-zero exit for a bad file.
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace jpeg_test;

namespace {

// Puts the process id in every name, so two runs of the test binary that share one temporary
// directory do not overwrite each other's files.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "pavo_jpeg_cli_" + std::to_string(getpid()) + "_" + name;
}

// Runs the command line tool through the shell with stderr sent to a temporary file. It copies
// that file into *err, which must not be null, and deletes the file. It returns the exit code, or
// -1 when the process did not exit normally, for example when a signal ended it.
int RunPavo(const std::string& args, std::string* err)
{
    std::string errFile = TempPath("stderr.txt");
    std::string cmd = std::string(PAVO_CLI) + " " + args + " 2>" + errFile;
    int status = std::system(cmd.c_str());
    std::vector<uint8_t> e = ReadFile(errFile);
    err->assign(e.begin(), e.end());
    std::remove(errFile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a little-endian 32-bit field, the way BMP headers store them. The top byte is cast before
// the shift because a byte promoted to int and shifted by 24 would reach the sign bit for values
// of 0x80 and above.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at)
{
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}

TEST(PavoDecodeJpeg, WritesABmpInEachFormat)
{
    const std::string in = DataDir() + "q75_420_17x9.jpg";
    // The library decode of the same file supplies the expected pixels: three bytes a pixel, with
    // rows packed from the top row down.
    Decoded ref = Decode(ReadFile(in));
    ASSERT_EQ(ref.result, 0);
    const struct {
        const char* format;
        uint32_t bits;
    } cases[] = {{"bgra", 32}, {"bgr3", 24}, {"r565", 16}, {"r555", 16}};
    for (const auto& c : cases) {
        std::string out = TempPath((std::string(c.format) + ".bmp").c_str());
        std::string err;
        ASSERT_EQ(RunPavo("decode-jpeg " + in + " -o " + out + " --format " + c.format, &err), 0) << err;
        std::vector<uint8_t> bmp = ReadFile(out);
        std::remove(out.c_str());
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        // These are BMP header fields: file size at offset 2, width at 18, height at 22 and bits
        // per pixel at 28. The stored size must equal the number of bytes actually written.
        EXPECT_EQ(Le32(bmp, 2), bmp.size());
        EXPECT_EQ(Le32(bmp, 18), 17u);
        EXPECT_EQ(Le32(bmp, 22), 9u);
        EXPECT_EQ(bmp[28], c.bits);
        // Top-left pixel: the last row of the file, first pixel.
        uint32_t rowBytes = (17 * c.bits / 8 + 3) / 4 * 4;
        // Rows are padded to 4 bytes and stored bottom-up, so row 8 of 9 is the picture's top row.
        // For 24 bits a row takes (51 + 3) / 4 * 4 = 52 bytes, for 16 bits (34 + 3) / 4 * 4 = 36
        // bytes, and for 32 bits 68 bytes. Offset 10 holds the start of the pixel data.
        const uint8_t* px = &bmp[Le32(bmp, 10) + 8 * rowBytes];
        const uint8_t* want = ref.bgr.data();
        // Only the three colour bytes are compared, so the fourth byte of a bgra pixel goes
        // unchecked.
        if (c.bits >= 24) {
            EXPECT_EQ(0, std::memcmp(px, want, 3)) << c.format;
        } else {
            uint32_t v = px[0] | px[1] << 8;
            // Character 2 of the format name tells "r565" from "r555". Example with B = 0xFF, G =
            // 0x80, R = 0x40: 565 gives 0x4000 | 0x400 | 0x1F = 0x441F, and 555 gives 0x2000 |
            // 0x200 | 0x1F = 0x221F.
            uint32_t expect = c.format[2] == '6'
                ? ((want[2] & 0xF8u) << 8) | ((want[1] & 0xFCu) << 3) | (want[0] >> 3)
                : ((want[2] & 0xF8u) << 7) | ((want[1] & 0xF8u) << 2) | (want[0] >> 3);
            EXPECT_EQ(v, expect) << c.format;
        }
    }
}

TEST(PavoDecodeJpeg, PrintsTheResultTextForABadFile)
{
    std::string bad = TempPath("bad.jpg");
    FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("this is not a picture", f);
    std::fclose(f);
    std::string err;
    // Both runs must end with a non-zero exit and print the decoder's result text on stderr. Plain
    // text gives "Not JPEG", and the progressive file gives "Unsupported frame was found".
    EXPECT_NE(RunPavo("decode-jpeg " + bad + " -o " + TempPath("bad.bmp"), &err), 0);
    EXPECT_NE(err.find("Not JPEG"), std::string::npos) << err;
    std::remove(bad.c_str());

    // Each RunPavo call overwrites err, so this search sees only the second run's output.
    EXPECT_NE(RunPavo("decode-jpeg " + DataDir() + "bad_progressive.jpg -o " + TempPath("p.bmp"), &err), 0);
    EXPECT_NE(err.find("Unsupported frame was found"), std::string::npos) << err;
    std::remove(TempPath("p.bmp").c_str());
}

}  // namespace
