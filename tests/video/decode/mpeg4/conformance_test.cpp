// Whole streams made by tests/data/mpeg4/make_streams.sh against ffmpeg's decode of them: the
// same number of pictures and, per picture, luma PSNR >= 45 dB with a mean >= 50 dB; the chroma
// planes are held to the same bounds.
#include <gtest/gtest.h>

#include "stream_util.h"

namespace {

using namespace mpeg4_test;

// Streams whose layer uses a tool the core refuses (the VOPs report kErrorUnsupported).
bool ExpectRefused(const std::string&) { return false; }

TEST(Mpeg4Conformance, StreamsMatchReferenceDecoder) {
    auto streams = ListStreams();
    ASSERT_FALSE(streams.empty());
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        auto es = ReadFile(DataDir() + s.name + ".m4v");
        auto ref = ReadGzip(DataDir() + s.name + ".yref.gz");
        auto cref = ReadGzip(DataDir() + s.name + ".cref.gz");
        ASSERT_FALSE(es.empty());
        const size_t frame = size_t(s.width) * size_t(s.height);
        const size_t chroma = 2 * size_t((s.width + 1) / 2) * size_t((s.height + 1) / 2);
        ASSERT_EQ(ref.size(), frame * size_t(s.frames));
        ASSERT_EQ(cref.size(), chroma * size_t(s.frames));
        int status = 0;
        auto pics = DecodeDisplayOrder(es, &status);
        if (ExpectRefused(s.name)) {
            EXPECT_EQ(status, pavo::mpeg4::kErrorUnsupported);
            EXPECT_TRUE(pics.empty());
            continue;
        }
        EXPECT_EQ(status, 0);
        ASSERT_EQ(pics.size(), size_t(s.frames));
        double min = 1e9, sum = 0, cmin = 1e9, csum = 0;
        for (size_t i = 0; i < pics.size(); ++i) {
            ASSERT_EQ(pics[i].size(), frame + chroma);
            double p = Psnr(pics[i].data(), ref.data() + i * frame, frame);
            double c = Psnr(pics[i].data() + frame, cref.data() + i * chroma, chroma);
            min = p < min ? p : min;
            sum += p;
            cmin = c < cmin ? c : cmin;
            csum += c;
        }
        double mean = sum / double(pics.size()), cmean = csum / double(pics.size());
        std::printf("%-20s pictures %3zu  luma PSNR min %6.2f mean %6.2f dB  chroma min %6.2f mean %6.2f dB\n",
                    s.name.c_str(), pics.size(), min, mean, cmin, cmean);
        EXPECT_GE(min, 45.0);
        EXPECT_GE(mean, 50.0);
        EXPECT_GE(cmin, 45.0);
        EXPECT_GE(cmean, 50.0);
    }
}

}  // namespace
