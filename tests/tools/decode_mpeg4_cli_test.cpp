// pavo decode-mpeg4: pictures as 4:2:0 through the outside library's own planes, or packed
// through the PENTA interface; clear errors with a non-zero exit.
#include "support/run_pavo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {


// Returns the whole file as bytes; a path that cannot be opened yields an empty string, which then
// fails the checks below instead of throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream the checks expect to be 176x144 with 30 pictures.
const std::string kStream = std::string(PAVO_SOURCE_DIR) + "/tests/data/mpeg4/asp_b_176x144.m4v";

class DecodeMpeg4Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so each test gets its own folder, which TearDown
        // removes.
        char dir[] = "/tmp/pavo-mpeg4-cli-XXXXXX";
        dir_ = mkdtemp(dir);
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + dir_ + "'";
        // The empty block only consumes rm's exit status; a failed removal does not fail the test.
        if (std::system(command.c_str()) != 0) {
        }
    }
    std::string dir_;
};

TEST_F(DecodeMpeg4Cli, WritesEveryPictureAsY4mOrPackedPictures)
{
    const std::string y4m = dir_ + "/out.y4m";
    PavoRun r = RunPavo("decode-mpeg4 '" + kStream + "' -o '" + y4m + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string video = ReadFile(y4m);
    // rfind with position 0 matches only when the file begins with this header.
    EXPECT_EQ(video.rfind("YUV4MPEG2 W176 H144", 0), 0u);
    size_t frames = 0;
    // In Y4M each picture is preceded by a FRAME line, so counting those lines counts pictures.
    for (size_t pos = video.find("FRAME\n"); pos != std::string::npos; pos = video.find("FRAME\n", pos + 1))
        ++frames;
    EXPECT_EQ(frames, 30u);

    struct Case {
        const char* format;
        size_t bytesPerPixel;
    } cases[] = {{"bgra", 4}, {"bgr3", 3}, {"r565", 2}, {"r555", 2}};
    for (const Case& c : cases) {
        const std::string raw = dir_ + "/out." + c.format;
        PavoRun packed = RunPavo("decode-mpeg4 '" + kStream + "' --format " + c.format + " -o '" + raw + "'");
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
        // Packed output has no header or padding: for bgra, 176*144*4*30 = 3,041,280 bytes.
        EXPECT_EQ(ReadFile(raw).size(), 176u * 144u * c.bytesPerPixel * 30u) << c.format;
    }
}

TEST_F(DecodeMpeg4Cli, ErrorsAreClearAndExitNonZero)
{
    struct Case {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"decode-mpeg4 /nonexistent.m4v -o " + dir_ + "/x.y4m", "cannot read '/nonexistent.m4v'"},
        {"decode-mpeg4 '" + kStream + "' --format bogus -o " + dir_ + "/x.raw", "unknown format 'bogus'"},
        {"decode-mpeg4 '" + kStream + "'", "decode-mpeg4"},
        {"decode-mpeg4 '" + std::string(PAVO_SOURCE_DIR) + "/README.md' -o " + dir_ + "/x.y4m", "decode-mpeg4"},
    };
    for (const Case& c : cases) {
        PavoRun r = RunPavo(c.arguments);
        EXPECT_NE(r.exitCode, 0) << c.arguments;
        // The captured output joins standard output and standard error, so the message may come
        // from either.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
}

}  // namespace
