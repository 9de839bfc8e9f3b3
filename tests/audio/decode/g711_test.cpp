// G.711 companding against spandsp's tables and the G.711 formula, every code and every
// 16-bit input.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/decode/codecs/g711.h"
#include "audio_test_data.h"

namespace {

TEST(G711, MulawExpandsEveryCodeLikeSpandspAndTheFormula)
{
    for (int c = 0; c < 256; ++c) {
        const int u = ~c & 0xFF;
        const int t = (((u & 0x0F) << 3) + 132) << ((u >> 4) & 7);
        const int expected = (u & 0x80) ? 132 - t : t - 132;
        EXPECT_EQ(pavo_g711_ulaw_to_linear(static_cast<uint8_t>(c)), expected) << "code " << c;
        EXPECT_EQ(pavo_g711_ulaw_to_linear(static_cast<uint8_t>(c)),
                  ulaw_to_linear(static_cast<uint8_t>(c)))
            << "code " << c;
    }
}

TEST(G711, MulawEdgeCodes)
{
    const struct { uint8_t code; int value; } cases[] = {
        {0xFF, 0}, {0x7F, 0}, {0x00, -32124}, {0x80, 32124}, {0xFE, 8}, {0x7E, -8}};
    for (const auto& c : cases)
        EXPECT_EQ(pavo_g711_ulaw_to_linear(c.code), c.value) << std::hex << int(c.code);
}

TEST(G711, AlawExpandsEveryCodeLikeSpandsp)
{
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(pavo_g711_alaw_to_linear(static_cast<uint8_t>(c)),
                  alaw_to_linear(static_cast<uint8_t>(c)))
            << "code " << c;
    EXPECT_EQ(pavo_g711_alaw_to_linear(0x55), -8);
    EXPECT_EQ(pavo_g711_alaw_to_linear(0xD5), 8);
    EXPECT_EQ(pavo_g711_alaw_to_linear(0x2A), -32256);
    EXPECT_EQ(pavo_g711_alaw_to_linear(0xAA), 32256);
}

// The compressors round as ITU-T G.191 does: the 16-bit input is cut to G.711's 14 (mu-law)
// or 13 (A-law) bits and a negative value is taken in one's complement. spandsp agrees for
// A-law; for mu-law it takes a negative value's plain magnitude, so its code for v + 1 is this
// code for v (and -1 is a negative zero here).
TEST(G711, CompressorsFollowTheOnesComplementRuleAgainstSpandsp)
{
    for (int v = -32768; v <= 32767; ++v) {
        const int16_t s = static_cast<int16_t>(v);
        ASSERT_EQ(pavo_g711_linear_to_alaw(s), linear_to_alaw(s)) << "sample " << v;
        if (v >= 0) {
            ASSERT_EQ(pavo_g711_linear_to_ulaw(s), linear_to_ulaw(s)) << "sample " << v;
        } else if (v <= -2) {
            ASSERT_EQ(pavo_g711_linear_to_ulaw(s), linear_to_ulaw(v + 1)) << "sample " << v;
        }
    }
    EXPECT_EQ(pavo_g711_linear_to_ulaw(-1), 0x7F);
    EXPECT_EQ(pavo_g711_linear_to_ulaw(0), 0xFF);
    EXPECT_EQ(pavo_g711_linear_to_ulaw(-32768), 0x00);
    EXPECT_EQ(pavo_g711_linear_to_ulaw(32767), 0x80);
    EXPECT_EQ(pavo_g711_linear_to_alaw(-1), 0x55);
    EXPECT_EQ(pavo_g711_linear_to_alaw(0), 0xD5);
}

TEST(G711, CompressingAnExpandedCodeGivesItBack)
{
    for (int c = 0; c < 256; ++c) {
        const uint8_t code = static_cast<uint8_t>(c);
        // mu-law's negative zero comes back as the positive one.
        EXPECT_EQ(pavo_g711_linear_to_ulaw(pavo_g711_ulaw_to_linear(code)), c == 0x7F ? 0xFF : c);
        EXPECT_EQ(pavo_g711_linear_to_alaw(pavo_g711_alaw_to_linear(code)), c);
    }
}

TEST(G711, SpeechFileDecodesLikeFfmpeg)
{
    std::vector<uint8_t> codes, ref;
    ASSERT_TRUE(audio_test::ReadFile(audio_test::DataPath("speech.ulaw"), &codes));
    ASSERT_TRUE(audio_test::ReadFile(audio_test::DataPath("speech_ulaw_ref.s16"), &ref));
    std::vector<int16_t> out(codes.size());
    pavo_g711_ulaw_expand(codes.data(), out.data(), static_cast<int>(codes.size()));
    EXPECT_EQ(audio_test::FirstDifference(out, audio_test::ToSamples(ref)), -1);
}

}  // namespace
