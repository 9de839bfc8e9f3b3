// The decoder against libjpeg-turbo's djpeg (integer inverse DCT, sample-repeating upsampling)
// on the corpus of tests/data/jpeg, with every routine set.
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace jpeg_test;

namespace {

// Holds one manifest line: the picture name without its extension, the expected size, and the MD5
// of djpeg's RGB output.
struct Entry {
    std::string name;
    uint32_t width, height;
    std::string md5;
};

// Lines that do not parse as four fields are dropped. A missing manifest yields an empty list,
// which CorpusIsPresent then reports.
std::vector<Entry> Manifest()
{
    std::vector<Entry> v;
    std::ifstream f(DataDir() + "manifest.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        Entry e;
        if (s >> e.name >> e.width >> e.height >> e.md5)
            v.push_back(e);
    }
    return v;
}

// Small MD5 (RFC 1321), enough to compare against the recorded hashes.
std::string Md5(const std::vector<uint8_t>& msg)
{
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    // The padding is a 0x80 byte, then zeros up to 56 mod 64, then the bit length as 8
    // little-endian bytes. A 55-byte message fits in one 64-byte block; a 56-byte message needs
    // two.
    std::vector<uint8_t> m(msg);
    uint64_t bits = (uint64_t)msg.size() * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56)
        m.push_back(0);
    for (int i = 0; i < 8; i++)
        m.push_back((uint8_t)(bits >> (8 * i)));
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Each 64-byte block is read as sixteen little-endian words and mixed in 64 steps. Each group
    // of 16 steps has its own boolean function f and its own order g for picking the message word.
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; i++)
            w[i] = m[off + 4 * i] | m[off + 4 * i + 1] << 8 | m[off + 4 * i + 2] << 16 | (uint32_t)m[off + 4 * i + 3] << 24;
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; i++) {
            uint32_t f;
            int g;
            if (i < 16) { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
            else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
            else { f = c ^ (b | ~d); g = (7 * i) % 16; }
            uint32_t t = d;
            d = c;
            c = b;
            uint32_t x = a + f + K[i] + w[g];
            // Rotates x left by R[i]. No R entry is 0, so the right shift by 32 - R[i] stays below
            // 32.
            b = b + (x << R[i] | x >> (32 - R[i]));
            a = t;
        }
        // Adds the block's result to the running state, so every block depends on all the blocks
        // before it.
        h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    }
    char out[33];
    // Writes the four state words low byte first as 32 lowercase hex digits. A size of 3 for each
    // snprintf leaves room for the terminator, and the last write puts it at out[32].
    for (int i = 0; i < 16; i++)
        std::snprintf(out + 2 * i, 3, "%02x", (h[i / 4] >> (8 * (i % 4))) & 0xFF);
    return out;
}

// Swaps bytes 0 and 2 of each triple, turning the decoder's BGR into djpeg's RGB. A trailing
// partial triple, if any, stays zero.
std::vector<uint8_t> ToRgb(const std::vector<uint8_t>& bgr)
{
    std::vector<uint8_t> rgb(bgr.size());
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
    return rgb;
}

// djpeg's P6 output, RGB.
bool ReadPpm(const std::string& path, std::vector<uint8_t>* rgb)
{
    // The first three newline-ended lines (magic, size, maximum value) are taken as the header,
    // and everything after them as pixels. An empty or missing file returns false, and the test
    // then falls back to the MD5 check.
    std::vector<uint8_t> d = ReadFile(path);
    if (d.empty())
        return false;
    int newlines = 0;
    size_t i = 0;
    while (i < d.size() && newlines < 3)
        if (d[i++] == '\n')
            newlines++;
    rgb->assign(d.begin() + (long)i, d.end());
    return true;
}

class Conformance : public ::testing::TestWithParam<Entry> {};

TEST_P(Conformance, MatchesReferenceWithEveryRoutineSet)
{
    const Entry& e = GetParam();
    std::vector<uint8_t> jpg = ReadFile(DataDir() + e.name + ".jpg");
    ASSERT_FALSE(jpg.empty()) << e.name;
    std::vector<uint8_t> ref;
    bool haveRef = ReadPpm(DataDir() + e.name + ".ppm", &ref);
    std::string firstMd5;
    // Every routine set must produce the same MD5; the first set's hash becomes the reference for
    // the others.
    for (const pavo_jpeg::Dsp* dsp : AllDsps()) {
        SCOPED_TRACE(dsp->name);
        Decoded d = Decode(jpg, dsp);
        ASSERT_EQ(d.result, 0) << JpegErrorString(d.result);
        ASSERT_EQ(d.width, e.width);
        ASSERT_EQ(d.height, e.height);
        std::vector<uint8_t> rgb = ToRgb(d.bgr);
        std::string md5 = Md5(rgb);
        if (firstMd5.empty())
            firstMd5 = md5;
        EXPECT_EQ(md5, firstMd5) << "routine sets differ";
        if (haveRef) {
            ASSERT_EQ(ref.size(), rgb.size());
            for (int ch = 0; ch < 3; ch++) {
                int maxDiff = 0;
                double sum = 0;
                // In each channel the largest difference from djpeg may be 2 and the mean
                // difference 0.5. For example, 100 pixels with a total difference of 40 give a
                // mean of 0.4 and pass.
                for (size_t i = (size_t)ch; i < rgb.size(); i += 3) {
                    int diff = std::abs((int)rgb[i] - (int)ref[i]);
                    maxDiff = std::max(maxDiff, diff);
                    sum += diff;
                }
                EXPECT_LE(maxDiff, 2) << "channel " << ch;
                EXPECT_LE(sum / (rgb.size() / 3), 0.5) << "channel " << ch;
            }
        }
        // Without pixels in the corpus the output must be djpeg's, byte for byte.
        if (!haveRef) {
            EXPECT_EQ(md5, e.md5);
        }
    }
    // Recorded for every picture: whether the output is exactly djpeg's.
    RecordProperty("exact", firstMd5 == e.md5 ? "yes" : "no");
    EXPECT_EQ(firstMd5, e.md5) << "not bit-exact with djpeg (allowed within the bounds above)";
}

// The picture name becomes the test's name suffix, so each picture reports on its own.
std::string Name(const ::testing::TestParamInfo<Entry>& info)
{
    return info.param.name;
}

// Manifest() is read when the suite is instantiated, before any test body runs.
INSTANTIATE_TEST_SUITE_P(Corpus, Conformance, ::testing::ValuesIn(Manifest()), Name);

TEST(Conformance, CorpusIsPresent)
{
    // Fails when the manifest is missing or short, a case in which the parameterised suite would
    // get few or no pictures.
    EXPECT_GE(Manifest().size(), 20u);
}

}  // namespace
