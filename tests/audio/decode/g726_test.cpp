// G.726 linear decoding and encoding against spandsp on the speech data of tests/data/audio,
// and the decoder's interface rules.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/decode/codecs/bitpack.h"
#include "audio/decode/codecs/g726.h"
#include "audio_test_data.h"

namespace {

using namespace audio_test;

// The bit order chooses the file, either speech_g726_<rate> or speech_g726le_<rate>, and each code
// word has rate / 8 bits (16 kbit/s gives 2, 40 gives 5). EXPECT_TRUE is used because ASSERT_*
// cannot be used in a function that returns a value; a missing file yields no codes.
std::vector<uint8_t> SpeechCodes(int rate, bool msb_first, std::vector<uint8_t>* packed = nullptr)
{
    std::vector<uint8_t> bytes;
    const std::string name = msb_first ? "speech_g726_" + std::to_string(rate) + ".g726"
                                       : "speech_g726le_" + std::to_string(rate) + ".g726";
    EXPECT_TRUE(ReadFile(DataPath(name), &bytes)) << name;
    if (packed)
        *packed = bytes;
    return UnpackBits(bytes, rate / 8, msb_first);
}

// The parameter is the rate in kbit/s.
class G726Speech : public ::testing::TestWithParam<int> {};

// Every sample equals spandsp's where sr stays within 14 bits and is the Annex A limit where
// it does not; the loud passages make sure the second case occurs.
TEST_P(G726Speech, LinearOutputIsSpandspsWithinFourteenBitsAndTheLimitBeyond)
{
    const int rate = GetParam();
    const std::vector<uint8_t> codes = SpeechCodes(rate, true);
    // 80000 codes are 10 seconds at 8000 samples per second.
    ASSERT_EQ(codes.size(), 80000u);
    int outside = 0;
    const std::vector<int16_t> expected = G726Reference(rate, codes, &outside);
    EXPECT_GT(outside, 100) << "the data should drive sr beyond 14 bits";

    G726State s;
    pavo_g726_init_state(&s);
    std::vector<int16_t> out(codes.size());
    pavo_g726_decode_linear(&s, rate / 8, codes.data(), out.data(), static_cast<int>(codes.size()));
    EXPECT_EQ(FirstDifference(out, expected), -1);

    // The one-sample decoders agree with the buffer form.
    G726State t;
    pavo_g726_init_state(&t);
    // Indexed by rate / 8 - 2, so 16 kbit/s selects entry 0 and 40 selects entry 3.
    int (*const one[4])(int, int, G726State*) = {pavo_g726_16_decoder, pavo_g726_24_decoder,
                                                 pavo_g726_32_decoder, pavo_g726_40_decoder};
    // t starts from reset, like s did, so its first 4000 outputs must repeat out's first 4000.
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ(one[rate / 8 - 2](codes[i], G726_CODING_LINEAR, &t), out[i]) << i;
}

TEST_P(G726Speech, LinearEncoderMatchesSpandsp)
{
    const int rate = GetParam();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFile(DataPath("speech.s16"), &bytes));
    const std::vector<int16_t> pcm = ToSamples(bytes);

    // With PACKING_NONE, spandsp writes one code word per byte, the same form as the decoder's
    // codes.
    g726_state_t* ref = g726_init(nullptr, rate * 1000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    std::vector<uint8_t> expected(pcm.size());
    g726_encode(ref, expected.data(), pcm.data(), static_cast<int>(pcm.size()));
    g726_free(ref);

    G726State s;
    pavo_g726_init_state(&s);
    std::vector<uint8_t> codes(pcm.size());
    pavo_g726_encode_linear(&s, rate / 8, pcm.data(), codes.data(), static_cast<int>(pcm.size()));
    EXPECT_EQ(FirstDifference(codes, expected), -1);
}

// Names the instances by rate, for example "32kbps".
INSTANTIATE_TEST_SUITE_P(Rates, G726Speech, ::testing::Values(16, 24, 32, 40),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "kbps";
                         });

// The tests' bit reader reads packed streams as spandsp's packings do: most significant bits
// first is its G726_PACKING_LEFT, least significant first its G726_PACKING_RIGHT.
TEST(G726, TheTestBitReaderAgreesWithSpandspsPackings)
{
    const struct { int rate; bool msb; } cases[] = {{16, true}, {24, true}, {32, true}, {40, true}, {24, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> packed;
        const std::vector<uint8_t> codes = SpeechCodes(c.rate, c.msb, &packed);
        g726_state_t* a = g726_init(nullptr, c.rate * 1000, G726_ENCODING_LINEAR,
                                    c.msb ? G726_PACKING_LEFT : G726_PACKING_RIGHT);
        g726_state_t* b = g726_init(nullptr, c.rate * 1000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        // from_packed has spare room, and n, the count spandsp returns for the packed input, trims
        // it.
        std::vector<int16_t> from_packed(codes.size() + 8), from_codes(codes.size());
        const int n = g726_decode(a, from_packed.data(), packed.data(), static_cast<int>(packed.size()));
        g726_decode(b, from_codes.data(), codes.data(), static_cast<int>(codes.size()));
        from_packed.resize(n);
        EXPECT_EQ(from_packed, from_codes) << c.rate << (c.msb ? " msb" : " lsb");
        g726_free(a);
        g726_free(b);
    }
}

TEST(G726, PackedStreamsUnpackLikeTheBitReader)
{
    for (int rate : {16, 24, 32, 40}) {
        std::vector<uint8_t> packed;
        const std::vector<uint8_t> codes = SpeechCodes(rate, true, &packed);
        std::vector<uint8_t> mine(codes.size());
        // mine has room for exactly the expected count, so padding after the last code cannot add
        // one.
        EXPECT_EQ(pavo_adpcm_unpack_msb(rate / 8, packed.data(), static_cast<int>(packed.size()),
                                        mine.data(), static_cast<int>(mine.size())),
                  static_cast<int>(codes.size()));
        EXPECT_EQ(mine, codes) << rate;
    }
    std::vector<uint8_t> packed;
    const std::vector<uint8_t> codes = SpeechCodes(24, false, &packed);
    std::vector<uint8_t> mine(codes.size());
    pavo_adpcm_unpack_lsb(3, packed.data(), static_cast<int>(packed.size()), mine.data(),
                          static_cast<int>(mine.size()));
    EXPECT_EQ(mine, codes);
}

TEST(G726, LsbFirstSpeechAt24MatchesSpandsp)
{
    const std::vector<uint8_t> codes = SpeechCodes(24, false);
    const std::vector<int16_t> expected = G726Reference(24, codes, nullptr);
    G726State s;
    pavo_g726_init_state(&s);
    std::vector<int16_t> out(codes.size());
    pavo_g726_decode_linear(&s, 3, codes.data(), out.data(), static_cast<int>(codes.size()));
    EXPECT_EQ(FirstDifference(out, expected), -1);
}

TEST(G726, ResetStateIsTheRecommendationsOne)
{
    G726State s;
    // Filling with 0x5A shows that init sets each checked field itself instead of relying on
    // zeroed memory.
    memset(&s, 0x5A, sizeof s);
    pavo_g726_init_state(&s);
    // 34816 is 544 * 64: yl starts at yu's value scaled by six more fractional bits.
    EXPECT_EQ(s.yl, 34816);
    EXPECT_EQ(s.yu, 544);
    EXPECT_EQ(s.dms, 0);
    EXPECT_EQ(s.dml, 0);
    EXPECT_EQ(s.ap, 0);
    EXPECT_EQ(s.td, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.a[i], 0);
        EXPECT_EQ(s.pk[i], 0);
        // 32 has sign 0 and exponent 0 in the floating form that G726Reference reads (sign bit 10,
        // exponent bits 6..9).
        EXPECT_EQ(s.sr[i], 32);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.b[i], 0);
        EXPECT_EQ(s.dq[i], 32);
    }
}

TEST(G726, UnknownSelectorOrRateGivesMinusOneAndLeavesTheState)
{
    G726State s, before;
    pavo_g726_init_state(&s);
    // Fifty decodes move the state off reset, so the unchanged check compares a state that is not
    // the reset one.
    for (int i = 0; i < 50; ++i)
        pavo_g726_decode(&s, 4, i * 7, G726_CODING_LINEAR);
    before = s;
    // The selectors 0, 4 and -1 and the widths 1, 6 and 0 lie outside those used elsewhere
    // (selectors 1..3, widths 2..5). Each bad pair must return -1 from both directions.
    const struct { int bits, coding; } cases[] = {{4, 0}, {4, 4}, {2, -1}, {1, 3}, {6, 3}, {0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(pavo_g726_decode(&s, c.bits, 5, c.coding), -1) << c.bits << "/" << c.coding;
        EXPECT_EQ(pavo_g726_encode(&s, c.bits, 100, c.coding), -1) << c.bits << "/" << c.coding;
        EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
    }
    // The one-sample decoder rejects an unknown selector in the same way.
    EXPECT_EQ(pavo_g726_32_decoder(3, 9, &s), -1);
}

TEST(G726, OnlyTheLowBitsOfACodeWordCount)
{
    for (int bits = 2; bits <= 5; ++bits) {
        G726State a, b;
        pavo_g726_init_state(&a);
        pavo_g726_init_state(&b);
        for (int i = 0; i < 300; ++i) {
            // b gets 0xA5 in the bits above the code width, and those bits must not change what it
            // decodes to.
            const int code = (i * 37) & ((1 << bits) - 1);
            ASSERT_EQ(pavo_g726_decode(&a, bits, code, G726_CODING_LINEAR),
                      pavo_g726_decode(&b, bits, code | (0xA5 << bits), G726_CODING_LINEAR));
        }
    }
}

// A state written from outside (a voice-library state block is the caller's memory) is held
// to G.726's word lengths: any bytes decode and encode without leaving the arithmetic's
// ranges (the sanitizer build checks the shifts and sums).
TEST(G726, AnyStateBytesAreHeldToTheWordLengths)
{
    // A fixed-seed linear congruential generator fills the bytes. Rounds 0 and 1 use all 0xFF and
    // all 0x80 for the extreme patterns.
    uint32_t x = 12345;
    for (int round = 0; round < 200; ++round) {
        G726State s;
        uint8_t* p = reinterpret_cast<uint8_t*>(&s);
        for (size_t i = 0; i < sizeof s; ++i) {
            x = x * 1103515245u + 12345u;
            p[i] = round == 0 ? 0xFF : round == 1 ? 0x80 : static_cast<uint8_t>(x >> 16);
        }
        // The width cycles through 2..5 and the selector through 1..3.
        const int bits = 2 + round % 4;
        for (int k = 0; k < 64; ++k) {
            const int v = pavo_g726_decode(&s, bits, k * 7, 1 + k % 3);
            ASSERT_GE(v, -32768);
            ASSERT_LE(v, 32767);
            const int c = pavo_g726_encode(&s, bits, (k * 2654435761u) & 0xFFFF, 1 + k % 3);
            ASSERT_GE(c, 0);
            ASSERT_LT(c, 1 << bits);
        }
        // After 64 steps the adaptation words are back inside G.726's ranges: yl below 2^19 and yu
        // between 544 and 5120.
        EXPECT_LT(s.yl, 1 << 19);
        EXPECT_GE(s.yu, 544);
        EXPECT_LE(s.yu, 5120);
    }
}

// One state serves every rate: a stream that changes rate goes on from its predictor history
// instead of starting over.
TEST(G726, ARateChangeKeepsThePredictorHistory)
{
    const std::vector<uint8_t> c32 = SpeechCodes(32, true);
    const std::vector<uint8_t> c16 = SpeechCodes(16, true);
    G726State s;
    pavo_g726_init_state(&s);
    std::vector<int16_t> kept(1000), fresh(1000);
    // The 16 kbit/s pass overwrites kept and continues from the state the 32 kbit/s pass left
    // behind.
    pavo_g726_decode_linear(&s, 4, c32.data(), kept.data(), 1000);
    pavo_g726_decode_linear(&s, 2, c16.data() + 1000, kept.data(), 1000);
    G726State r;
    pavo_g726_init_state(&r);
    pavo_g726_decode_linear(&r, 2, c16.data() + 1000, fresh.data(), 1000);
    // The two outputs differ only because s carried history that r, starting from reset, lacks.
    EXPECT_NE(kept, fresh);
}

}  // namespace
