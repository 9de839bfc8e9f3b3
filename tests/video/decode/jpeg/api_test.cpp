// The record interface: result texts, defaults, settings checks, output layout, damaged and
// unsupported streams, and the processor-class rule.
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace jpeg_test;

namespace {

std::vector<uint8_t> Corpus(const char* name)
{
    // An empty read is recorded as a failure but still returned, so the calling test carries on
    // with it.
    std::vector<uint8_t> d = ReadFile(DataDir() + name + ".jpg");
    EXPECT_FALSE(d.empty()) << name;
    return d;
}

// Offset of the first marker `code` (its 0xFF byte), or -1.
long FindMarker(const std::vector<uint8_t>& d, uint8_t code)
{
    // Starts at 2 to step past the start-of-image marker. Each segment must begin directly with
    // 0xFF, so fill bytes make the search give up.
    size_t i = 2;
    // i + 3 < size keeps both length bytes readable.
    while (i + 3 < d.size()) {
        if (d[i] != 0xFF)
            return -1;
        uint8_t m = d[i + 1];
        if (m == code)
            return (long)i;
        if (m == 0xDA)
            return -1;   // entropy data follows
        // The big-endian length at i+2 counts its own two bytes but not the marker: a length of
        // 0x0011 moves i ahead by 19.
        i += 2 + (size_t)(d[i + 2] << 8 | d[i + 3]);
    }
    return -1;
}

TEST(JpegErrorString, GivesTheTextOfEveryCode)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {2, "ROI Success"}, {1, "Interrupt Success"}, {0, "Success"}, {-1, "Exception detected"},
        {-2, "Invalid Encoder"}, {-3, "Unsupported subsampling"}, {-4, "Unsupported bytes per pixel"},
        {-5, "Memory error"}, {-6, "Bad Huffman table"}, {-7, "Bad Quantization table"},
        {-8, "Invalid JPEG_PROPERTIES"}, {-9, "Error close file"}, {-10, "Invalid file name"},
        {-11, "Error EOF"}, {-12, "Not supported"}, {-13, "Not JPEG"}, {-14, "Error COMP"},
        {-15, "Error SOF"}, {-16, "Error DNL"}, {-17, "No Huffman table"}, {-18, "No Quantization table"},
        {-19, "No frame"}, {-20, "Multiply frame"}, {-21, "Data error"}, {-22, "No image"},
        {-23, "File error"}, {-24, "Internal error"}, {-25, "Bad RST marker"},
        {-26, "Thumbnail too small"}, {-27, "Thumbnail has wrong color"}, {-28, "Output buffer too small"},
        {-29, "Unsupported frame was found"}, {-30, "Error access to jpeg_comment buffer"},
        {-99, "Reserved"}, {-31, "Unknown error code"}, {-98, "Unknown error code"},
        {-100, "Unknown error code"}, {3, "Unknown error code"}, {INT32_MIN, "Unknown error code"},
        {INT32_MAX, "Unknown error code"},
    };
    // -99 is the only listed code below -30; -31 through -98 and every value outside -99..2 map to
    // "Unknown error code".
    for (const auto& c : cases)
        EXPECT_STREQ(JpegErrorString(c.code), c.text) << c.code;
}

TEST(JpegInit, SetsThePublicDefaults)
{
    JPEG_IO_PROPERTIES p;
    // Filling with 0xAB makes any public field JpegInit leaves unset show up as a mismatch; the
    // inner part is zeroed before the call.
    std::memset(&p, 0xAB, sizeof(p));
    std::memset(&p.inner, 0, sizeof(p.inner));
    ASSERT_EQ(JpegInit(&p), 0);
    // Values follow the order of actual; pointer fields are compared as 1 or 0 for non-null or
    // null, so all three pointers must come back null.
    const uint32_t expected[] = {0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 3, 3, 1, 0, 0, 1, 1, 75};
    const uint32_t actual[] = {p.bUseInner, p.pOut != nullptr, p.nOutWidth, (uint32_t)p.nOutHeight,
                               p.nOutPadBytes, p.nOutChannels, p.nOutColor, p.nOutSubsampling,
                               p.szInFile != nullptr, p.pIn != nullptr, p.nInSize, p.nJpegWidth,
                               p.nJpegHeight, p.nJpegChannels, p.nJpegColor, p.nJpegSubsampling,
                               p.nThumbWidth, p.nThumbHeight, p.bColorConvert, p.bUpsample, p.nQuality};
    // The message's field number is the 1-based position in these arrays.
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(actual[i], expected[i]) << "field " << i + 1;
    EXPECT_EQ(JpegFree(&p), 0);
    EXPECT_EQ(JpegFree(&p), 0);   // a second release finds nothing to free
}

TEST(JpegFree, AcceptsARecordThatWasNeverInitialised)
{
    JPEG_IO_PROPERTIES p;
    std::memset(&p, 0, sizeof(p));
    EXPECT_EQ(JpegFree(&p), 0);
    // A zeroed record has no working memory, so the read returns -8 rather than touching anything.
    EXPECT_EQ(JpegRead(&p, 3), -8);   // no working memory
}

TEST(JpegRead, RejectsWhatIsNotJpeg)
{
    // Lone bytes, an end-of-image marker by itself, another image format's header and 300 filler
    // bytes: none begins a JPEG stream, so each gives -13.
    const std::vector<std::vector<uint8_t>> inputs = {
        {0x00}, {0xFF}, {0xFF, 0xD9}, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},
        std::vector<uint8_t>(300, 0x55),
    };
    for (const auto& in : inputs)
        EXPECT_EQ(Decode(in, nullptr, 4, 4).result, -13);
}

TEST(JpegRead, ChecksItsSettings)
{
    std::vector<uint8_t> jpg = Corpus("q75_444_17x9");
    // Four bytes per pixel leaves room even for the four-channel case, so that case fails on the
    // setting and not on buffer size.
    std::vector<uint8_t> out(17 * 4 * 9);
    struct Case {
        const char* what;
        void (*change)(JPEG_IO_PROPERTIES&);
        int request;
        int expected;
    } cases[] = {
        {"four channels", [](JPEG_IO_PROPERTIES& p) { p.nOutChannels = 4; }, 3, -4},
        {"RGB order", [](JPEG_IO_PROPERTIES& p) { p.nOutColor = 1; }, 3, -12},
        {"subsampled output", [](JPEG_IO_PROPERTIES& p) { p.nOutSubsampling = 1; }, 3, -3},
        {"no colour conversion", [](JPEG_IO_PROPERTIES& p) { p.bColorConvert = 0; }, 3, -12},
        {"no upsampling", [](JPEG_IO_PROPERTIES& p) { p.bUpsample = 0; }, 3, -12},
        {"zero height", [](JPEG_IO_PROPERTIES& p) { p.nOutHeight = 0; }, 3, -8},
        {"negative height", [](JPEG_IO_PROPERTIES& p) { p.nOutHeight = -9; }, 3, -8},
        {"zero width", [](JPEG_IO_PROPERTIES& p) { p.nOutWidth = 0; }, 3, -8},
        {"huge width", [](JPEG_IO_PROPERTIES& p) { p.nOutWidth = 0x80000000u; }, 3, -8},
        {"no output", [](JPEG_IO_PROPERTIES& p) { p.pOut = nullptr; }, 3, -8},
        {"no input", [](JPEG_IO_PROPERTIES& p) { p.pIn = nullptr; }, 3, -8},
        {"file input", [](JPEG_IO_PROPERTIES& p) { p.szInFile = "x.jpg"; }, 3, -10},
        {"header-only request", [](JPEG_IO_PROPERTIES&) {}, 1, -12},
        {"other request", [](JPEG_IO_PROPERTIES&) {}, 4, -12},
        {"valid", [](JPEG_IO_PROPERTIES&) {}, 3, 0},
    };
    // Each case opens a fresh record, so one case's change never carries into the next; request 3
    // is the one every passing decode in these tests uses.
    for (const Case& c : cases) {
        JPEG_IO_PROPERTIES p;
        ASSERT_EQ(OpenRecord(p, jpg, out.data(), 17, 9), 0);
        c.change(p);
        EXPECT_EQ(JpegRead(&p, c.request), c.expected) << c.what;
        JpegFree(&p);
    }
}

TEST(JpegRead, FillsThePictureFields)
{
    // Subsampling codes follow the file names: 444 gives 0, 420 gives 1, 422 gives 2, 440 gives 3
    // and 411 gives 4; grey gives one channel, colour 4 and subsampling 0.
    const struct {
        const char* name;
        uint32_t w, h, channels, color, subsampling;
    } cases[] = {
        {"q75_444_17x9", 17, 9, 3, 3, 0}, {"q75_420_17x9", 17, 9, 3, 3, 1},
        {"q50_422_23x31", 23, 31, 3, 3, 2}, {"q75_440_31x23", 31, 23, 3, 3, 3},
        {"q75_411_45x19", 45, 19, 3, 3, 4}, {"q75_gray_19x21", 19, 21, 1, 4, 0},
        {"q75_yuv22_mixed_30x20", 30, 20, 3, 3, 3},   // luma 2x2, chroma 2x1: halved down only
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> jpg = Corpus(c.name);
        // Output sized exactly to the picture at three bytes per pixel, with no row padding.
        std::vector<uint8_t> out(c.w * 3 * c.h);
        JPEG_IO_PROPERTIES p;
        ASSERT_EQ(OpenRecord(p, jpg, out.data(), c.w, c.h), 0);
        EXPECT_EQ(JpegRead(&p, 3), 0) << c.name;
        EXPECT_EQ(p.nJpegWidth, c.w) << c.name;
        EXPECT_EQ(p.nJpegHeight, c.h) << c.name;
        EXPECT_EQ(p.nJpegChannels, c.channels) << c.name;
        EXPECT_EQ(p.nJpegColor, c.color) << c.name;
        EXPECT_EQ(p.nJpegSubsampling, c.subsampling) << c.name;
        JpegFree(&p);
    }
}

TEST(JpegRead, LeavesRowPaddingUntouched)
{
    std::vector<uint8_t> jpg = Corpus("q75_420_17x9");
    Decoded plain = Decode(jpg);
    ASSERT_EQ(plain.result, 0);
    for (uint32_t pad : {1u, 3u, 5u, 64u}) {
        // A row is 51 picture bytes plus pad: with pad 5 it is 56 bytes, and bytes 51 to 55 must
        // keep their 0xEE fill.
        const uint32_t stride = 17 * 3 + pad;
        std::vector<uint8_t> out(stride * 9, 0xEE);
        JPEG_IO_PROPERTIES p;
        ASSERT_EQ(OpenRecord(p, jpg, out.data(), 17, 9), 0);
        p.nOutPadBytes = pad;
        ASSERT_EQ(JpegRead(&p, 3), 0);
        JpegFree(&p);
        for (uint32_t y = 0; y < 9; y++) {
            // The first 51 bytes of each padded row must equal the matching row of the unpadded
            // decode.
            EXPECT_TRUE(std::equal(out.begin() + y * stride, out.begin() + y * stride + 51, plain.bgr.begin() + y * 51));
            for (uint32_t i = 51; i < stride; i++)
                ASSERT_EQ(out[y * stride + i], 0xEE) << "pad " << pad << " row " << y;
        }
    }
}

TEST(JpegRead, ClipsToASmallerOutputAndBlackensALargerOne)
{
    std::vector<uint8_t> jpg = Corpus("q75_422_rst_opt_352x288");
    Decoded full = Decode(jpg);
    ASSERT_EQ(full.result, 0);
    // A 100x37 output: each 300-byte row must match the left part of the full picture's row, whose
    // stride is 352*3 = 1056.
    Decoded small = Decode(jpg, nullptr, 100, 37);
    ASSERT_EQ(small.result, 0);
    for (uint32_t y = 0; y < 37; y++)
        ASSERT_TRUE(std::equal(small.bgr.begin() + y * 300, small.bgr.begin() + y * 300 + 300,
                               full.bgr.begin() + y * 352 * 3)) << y;
    // The output is larger than the 352x288 picture: the overlap must match the full decode and
    // every pixel outside it must be zero.
    Decoded large = Decode(jpg, nullptr, 400, 300);
    ASSERT_EQ(large.result, 0);
    for (uint32_t y = 0; y < 300; y++) {
        for (uint32_t x = 0; x < 400; x++) {
            const uint8_t* px = &large.bgr[(y * 400 + x) * 3];
            if (x < 352 && y < 288) {
                ASSERT_EQ(0, std::memcmp(px, &full.bgr[(y * 352 + x) * 3], 3)) << x << "," << y;
            } else {
                ASSERT_EQ(px[0] | px[1] | px[2], 0) << x << "," << y;
            }
        }
    }
}

TEST(JpegRead, ReusesTheInnerSettingsWhenAsked)
{
    std::vector<uint8_t> jpg = Corpus("q75_444_17x9");
    Decoded plain = Decode(jpg);
    std::vector<uint8_t> out(17 * 3 * 9, 0);
    JPEG_IO_PROPERTIES p;
    ASSERT_EQ(OpenRecord(p, jpg, out.data(), 17, 9), 0);
    ASSERT_EQ(JpegRead(&p, 3), 0);
    std::fill(out.begin(), out.end(), 0);
    // With bUseInner set, the public output fields are ignored and the settings kept from the
    // previous read are used. The null pointer, width and channel count below therefore change
    // nothing, and the pixels land in out again.
    p.bUseInner = 1;
    p.pOut = nullptr;
    p.nOutWidth = 5000;
    p.nOutChannels = 7;
    EXPECT_EQ(JpegRead(&p, 3), 0);
    EXPECT_EQ(out, plain.bgr);
    p.bUseInner = 0;
    p.pOut = out.data();
    EXPECT_EQ(JpegRead(&p, 3), -4);   // now the public fields count again
    JpegFree(&p);
}

TEST(JpegRead, SkipsBytesBeforeTheStartOfImage)
{
    std::vector<uint8_t> jpg = Corpus("q75_420_17x9");
    Decoded plain = Decode(jpg);
    for (size_t lead : {1u, 32u, 72u, 200u}) {
        // Runs of 0x11 bytes, from one to 200, come before the start-of-image marker.
        std::vector<uint8_t> in(lead, 0x11);
        in.insert(in.end(), jpg.begin(), jpg.end());
        Decoded d = Decode(in);
        EXPECT_EQ(d.result, 0) << lead;
        EXPECT_EQ(d.bgr, plain.bgr) << lead;
    }
}

// Extra segments, fill bytes before markers and stuffed bytes change nothing.
TEST(JpegRead, SkipsApplicationCommentAndFillBytes)
{
    std::vector<uint8_t> jpg = Corpus("q75_444_rst3b_41x27");
    Decoded plain = Decode(jpg);
    ASSERT_EQ(plain.result, 0);
    // Keeps only the start-of-image bytes, so the extra segments go in ahead of the rest of the
    // stream.
    std::vector<uint8_t> in(jpg.begin(), jpg.begin() + 2);
    // An APP1 segment of length 8 whose six payload bytes look like markers; it reads correctly
    // only if segments are skipped by their length.
    const uint8_t app[] = {0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0x00};
    // A comment segment whose four payload bytes end in what looks like a start-of-scan marker.
    const uint8_t com[] = {0xFF, 0xFE, 0x00, 0x06, 'h', 'i', 0xFF, 0xDA};
    in.insert(in.end(), app, app + sizeof(app));
    in.insert(in.end(), com, com + sizeof(com));
    // Every marker from here on gets two fill bytes (T.81 B.1.1.2), RSTn included.
    for (size_t i = 2; i < jpg.size(); i++) {
        // 0xFF followed by 0x00 is a stuffed data byte, not a marker, so it gets no fill bytes.
        if (jpg[i] == 0xFF && i + 1 < jpg.size() && jpg[i + 1] != 0x00) {
            in.push_back(0xFF);
            in.push_back(0xFF);
        }
        in.push_back(jpg[i]);
    }
    Decoded d = Decode(in);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.bgr, plain.bgr);
}

TEST(JpegRead, RefusesUnsupportedCodings)
{
    // Each usable line reads "name code"; lines that do not parse as both are skipped, and the
    // count check makes a shortened list fail.
    std::vector<uint8_t> list = ReadFile(DataDir() + "rejected.txt");
    std::string text(list.begin(), list.end());
    size_t pos = 0;
    int count = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol - pos);
        // A last line without a newline is still read, and the loop then ends.
        pos = eol == std::string::npos ? text.size() : eol + 1;
        char name[64];
        int code;
        if (std::sscanf(line.c_str(), "%63s %d", name, &code) != 2)
            continue;
        EXPECT_EQ(Decode(Corpus(name), nullptr, 24, 16).result, code) << name;
        count++;
    }
    EXPECT_EQ(count, 2);
}

// Headers changed by hand: each gives its own code.
TEST(JpegRead, ReportsDamagedHeadersByTheirCodes)
{
    const std::vector<uint8_t> base = Corpus("q75_444_rst3b_41x27");
    const long sof = FindMarker(base, 0xC0), dht = FindMarker(base, 0xC4), dqt = FindMarker(base, 0xDB);
    const long sos = FindMarker(base, 0xDA);
    ASSERT_GT(sof, 0);
    ASSERT_GT(dht, 0);
    ASSERT_GT(dqt, 0);
    ASSERT_GT(sos, 0);
    auto segment = [&](long at) {
        // Whole segment size: the two marker bytes plus a length that counts its own two bytes.
        size_t len = 2 + (size_t)(base[at + 2] << 8 | base[at + 3]);
        return std::vector<uint8_t>(base.begin() + at, base.begin() + at + (long)len);
    };
    auto without = [&](long at) {
        std::vector<uint8_t> d(base);
        size_t len = 2 + (size_t)(base[at + 2] << 8 | base[at + 3]);
        d.erase(d.begin() + at, d.begin() + at + (long)len);
        return d;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int expected;
    };
    std::vector<Case> cases;
    // Overwrites bytes from at without changing the length, so the other found offsets stay valid.
    auto patched = [&](long at, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> d(base);
        long i = at;
        for (uint8_t b : bytes)
            d[i++] = b;
        return d;
    };
    // Replaces the frame marker, copies the original length back, and sets precision 12 at sof+4.
    cases.push_back({"12-bit extended", patched(sof, {0xFF, 0xC1, base[sof + 2], base[sof + 3], 12}), -29});
    cases.push_back({"lossless", patched(sof, {0xFF, 0xC3}), -29});
    cases.push_back({"hierarchical", patched(sof, {0xFF, 0xC5}), -29});
    // sof+4 is the sample precision; 12 under a baseline marker gives -15, not the -29 of an
    // unsupported coding.
    cases.push_back({"12-bit baseline", patched(sof + 4, {12}), -15});
    // Height bytes at sof+5 and sof+6; a zero height means the height comes from a DNL segment,
    // refused with -16.
    cases.push_back({"height from DNL", patched(sof + 5, {0, 0}), -16});
    cases.push_back({"width zero", patched(sof + 7, {0, 0}), -15});
    // sof+11 is the first component's sampling byte, horizontal in the high nibble: 0x01 gives a
    // horizontal factor of 0, and 0x51 gives 5, above the standard's limit of 4.
    cases.push_back({"sampling 0", patched(sof + 11, {0x01}), -15});
    cases.push_back({"sampling 5", patched(sof + 11, {0x51}), -15});
    {
        // The first component is set three across and the second (sof+14) two across; 3/2 is not a
        // whole ratio, so the result is -3.
        std::vector<uint8_t> d = patched(sof + 11, {0x31});
        d[sof + 14] = 0x21;   // luma three across, chroma two: no whole ratio
        cases.push_back({"fractional sampling", d, -3});
    }
    cases.push_back({"quantisation selector 4", patched(sof + 12, {4}), -15});
    // sof+13 is the second component's id, set equal to the first component's at sof+10.
    cases.push_back({"two component ids alike", patched(sof + 13, {base[sof + 10]}), -14});
    // dht+4 holds the table class and id; class 2 does not exist.
    cases.push_back({"huffman class 2", patched(dht + 4, {0x20}), -6});
    // dqt+4 holds precision and id: 0x04 asks for table 4, beyond 0..3, and 0x20 gives precision
    // 2.
    cases.push_back({"quantisation table 4", patched(dqt + 4, {0x04}), -7});
    cases.push_back({"quantisation precision 2", patched(dqt + 4, {0x20}), -7});
    // sos+4 is the component count, so sos+5 is the first component selector of the scan.
    cases.push_back({"scan of unknown component", patched(sos + 5, {0x77}), -14});
    // Stepping past the count byte and three two-byte component entries lands on the spectral
    // start; a value of 1 gives -21.
    cases.push_back({"spectral selection", patched(sos + 4 + 1 + 6, {1}), -21});
    cases.push_back({"no huffman tables", without(dht), -17});
    {
        // The DQT goes after the SOS's tables are needed: only the frame header remains ahead.
        std::vector<uint8_t> d = without(dqt);
        cases.push_back({"no quantisation tables", d, -18});
    }
    {
        // The stream up to the frame header, followed by only the scan header, so no frame has
        // been seen when the scan arrives.
        std::vector<uint8_t> d(base.begin(), base.begin() + sof);
        std::vector<uint8_t> s = segment(sos);
        d.insert(d.end(), s.begin(), s.end());
        cases.push_back({"scan before frame", d, -19});
    }
    {
        // A copy of the frame header placed just before the scan, so the stream has two frame
        // headers.
        std::vector<uint8_t> d(base.begin(), base.begin() + sos);
        std::vector<uint8_t> s = segment(sof);
        d.insert(d.end(), s.begin(), s.end());
        d.insert(d.end(), base.begin() + sos, base.end());
        cases.push_back({"two frames", d, -20});
    }
    {
        std::vector<uint8_t> d(base.begin(), base.begin() + sos);
        d.push_back(0xFF);
        d.push_back(0xD9);
        cases.push_back({"end of image before any scan", d, -22});
    }
    {
        // Cut just before the scan header, so input runs out while headers are still expected.
        std::vector<uint8_t> d(base.begin(), base.begin() + sos);
        cases.push_back({"input ends before the scan", d, -11});
    }
    {
        std::vector<uint8_t> d(base);
        // Renames the first RST1 after the scan start to RST5, breaking the restart sequence.
        for (size_t i = (size_t)sos; i + 1 < d.size(); i++)
            if (d[i] == 0xFF && d[i + 1] == 0xD1) {
                d[i + 1] = 0xD5;
                break;
            }
        cases.push_back({"restart markers out of order", d, -25});
    }
    {
        std::vector<uint8_t> d(base);
        // Sixteen one-bit codes cannot exist.
        d[dht + 5] = 16;
        cases.push_back({"over-full huffman table", d, -6});
    }
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.data, nullptr, 41, 27).result, c.expected) << c.what;
}

// Every prefix of a stream fails until only the end-of-image marker is missing; nothing is read
// past the input (the input is copied to an exact-size buffer for the sanitizers).
TEST(JpegRead, FailsOnEveryTruncation)
{
    for (const char* name : {"q75_420_rst1_48x40", "q75_gray_19x21", "q75_420_scans_37x29", "ff_422_64x32"}) {
        std::vector<uint8_t> jpg = Corpus(name);
        ASSERT_EQ(Decode(jpg).result, 0);
        // The reference decode gives the output size used for every cut stream.
        Decoded ref = Decode(jpg);
        for (size_t len = 0; len < jpg.size(); len++) {
            std::vector<uint8_t> part(jpg.begin(), jpg.begin() + (long)len);
            int r = Decode(part, nullptr, ref.width, ref.height).result;
            // The last two bytes are the end-of-image marker, so cutting one or two bytes must
            // still decode: for a 600-byte stream, lengths 0 to 597 fail and 598 and 599 succeed.
            if (len + 2 < jpg.size())
                ASSERT_LT(r, 0) << name << " cut at " << len;
            else
                ASSERT_EQ(r, 0) << name << " without its end-of-image marker";
        }
    }
}

// Damaged bytes anywhere: a result, never a fault, and nothing outside the output is touched.
TEST(JpegRead, SurvivesDamagedBytes)
{
    uint32_t seed = 12345;
    auto rnd = [&seed]() {
        // A linear congruential generator with a fixed seed damages the same bytes on every run;
        // the shift drops the low bits.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const char* name : {"q75_420_rst1_48x40", "q95_422_opt_rst1b_40x24", "q75_420_scans_37x29", "q75_gray_rst2b_25x25"}) {
        std::vector<uint8_t> jpg = Corpus(name);
        Decoded ref = Decode(jpg);
        for (int trial = 0; trial < 400; trial++) {
            std::vector<uint8_t> d(jpg);
            int flips = 1 + (int)(rnd() % 4);
            for (int i = 0; i < flips; i++)
                d[rnd() % d.size()] ^= (uint8_t)(1 + rnd() % 255);
            const uint32_t stride = ref.width * 3 + 7;
            // Seven pad bytes per row plus 64 bytes after the last row, all 0x5A; none of them may
            // change.
            std::vector<uint8_t> out(stride * ref.height + 64, 0x5A);
            JPEG_IO_PROPERTIES p;
            ASSERT_EQ(OpenRecord(p, d, out.data(), ref.width, ref.height), 0);
            p.nOutPadBytes = 7;
            int r = JpegRead(&p, 3);
            JpegFree(&p);
            // Damaged input may still decode (0) or fail (negative), but must never give a
            // positive code.
            EXPECT_LE(r, 0);
            for (uint32_t y = 0; y < ref.height; y++)
                for (uint32_t i = ref.width * 3; i < stride; i++)
                    ASSERT_EQ(out[y * stride + i], 0x5A);
            for (size_t i = stride * ref.height; i < out.size(); i++)
                ASSERT_EQ(out[i], 0x5A);
        }
    }
}

// A useCpu of 0 to 6 is returned as given; any other value, such as 7, -2 or 100, falls back to
// the class read from the processor info.
TEST(JpegProcessorClass, FollowsTheRegistryValueThenTheProcessor)
{
    const struct {
        int32_t useCpu;
        uint32_t family;
        int mmx, sse, sse2;
        int expected;
    } cases[] = {
        {0, 15, 1, 1, 1, 0}, {3, 15, 1, 1, 1, 3}, {6, 5, 0, 0, 0, 6},   // the value wins when 0..6
        {-1, 5, 1, 0, 0, 3}, {-1, 5, 0, 0, 0, 1},                       // Pentium
        {-1, 6, 1, 0, 0, 4}, {-1, 6, 1, 1, 1, 5}, {-1, 6, 0, 0, 0, 2}, {-1, 6, 0, 1, 1, 2},
        {-1, 15, 1, 1, 1, 6}, {-1, 15, 1, 1, 0, 0},
        {-1, 4, 0, 0, 0, 0}, {-1, 16, 1, 1, 1, 0},
        {7, 15, 1, 1, 1, 6}, {-2, 6, 1, 1, 1, 5}, {100, 5, 1, 0, 0, 3},   // out of range: detected
    };
    for (const auto& c : cases) {
        // Family and the MMX, SSE and SSE2 flags, with the last field zero.
        JpegCpuInfo cpu = {c.family, c.mmx, c.sse, c.sse2, 0};
        EXPECT_EQ(JpegProcessorClass(c.useCpu, &cpu), c.expected)
            << c.useCpu << " family " << c.family << " mmx " << c.mmx << " sse " << c.sse << " sse2 " << c.sse2;
    }
    // With no value and no processor info, the class is 0.
    EXPECT_EQ(JpegProcessorClass(-1, nullptr), 0);
}

TEST(JpegConfigure, ChoosesOnceForTheProcess)
{
    // -1 asks for detection, and the first call fixes the choice for the process, so a later call
    // asking for something else returns the first result.
    int first = JpegConfigure(-1);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 6);
    EXPECT_EQ(JpegConfigure(first == 0 ? 6 : 0), first);
    const char* name = JpegRoutineSetName();
    EXPECT_TRUE(!std::strcmp(name, "portable") || !std::strcmp(name, "sse2") || !std::strcmp(name, "avx2")) << name;
}

// Run by CTest a second time with PAVO_CPU_MASK=0: the mask limits the process's choice.
TEST(JpegConfigure, HonoursTheCpuMask)
{
    const char* mask = std::getenv("PAVO_CPU_MASK");
    // Runs only when the variable is exactly "0".
    if (!mask || std::strcmp(mask, "0"))
        GTEST_SKIP() << "PAVO_CPU_MASK is not 0";
    EXPECT_STREQ(JpegRoutineSetName(), "portable");
    std::vector<uint8_t> jpg = Corpus("q75_420_17x9");
    Decoded viaRead = Decode(jpg);
    // Decoding through JpegRead must match decoding with the portable routine set passed
    // explicitly.
    Decoded portable = Decode(jpg, &pavo_jpeg::kDspPortable);
    EXPECT_EQ(viaRead.bgr, portable.bgr);
}

}  // namespace
