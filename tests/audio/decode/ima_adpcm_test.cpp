// IMA ADPCM: the product form (DecodeADPCMC) and the shift-add form (block step, WAVE
// blocks), every step index and code, and WAVE blocks against ffmpeg's adpcm_ima_wav.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/decode/codecs/ima_adpcm.h"
#include "audio_test_data.h"

namespace {

using namespace audio_test;

// Saturates v into [lo, hi]. The tests use it for the int16 sample range and for the step-index
// range 0..88, so Clamp(91, 0, 88) gives 88.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Spot-checks chosen entries of the step table and requires all 89 entries to rise strictly. The
// 16 index adjustments must depend only on the low three bits, so codes 8..15 repeat the
// adjustments of codes 0..7.
TEST(ImaTables, AreTheStandardOnes)
{
    const struct { int index, step; } steps[] = {
        {0, 7}, {1, 8}, {8, 16}, {10, 19}, {20, 50}, {30, 130}, {44, 494}, {60, 2272},
        {70, 5894}, {80, 15289}, {87, 29794}, {88, 32767}};
    for (const auto& s : steps)
        EXPECT_EQ(pavo_ima_step_table[s.index], s.step) << s.index;
    for (int i = 1; i < 89; ++i)
        EXPECT_GT(pavo_ima_step_table[i], pavo_ima_step_table[i - 1]);
    const int adj[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(pavo_ima_index_table[c], adj[c & 7]);
}

// Models DecodeADPCMC here and compares every case. The start index is clamped to 0..88 before
// use, the difference is ((2m + 1) * step) / 8 with m the low three bits, bit 3 selects
// subtraction, and the sum saturates to int16. Example: index 10 (step 19) with code 5 gives (11 *
// 19) / 8 = 209 / 8 = 26.
TEST(DecodeADPCMC, EveryIndexAndCodeFollowsTheProductRule)
{
    // Indices -3..-1 and 89..91 lie outside the table, so both clamp sides are exercised.
    for (int index = -3; index <= 91; ++index) {
        for (int code = 0; code < 16; ++code) {
            // Predictors at and near the int16 limits make saturation reachable. For example,
            // 32767 plus any difference stays 32767.
            for (int pred : {-32768, -30000, -5, 0, 7, 30000, 32767}) {
                ADPCMState st{static_cast<int16_t>(pred), static_cast<int8_t>(index)};
                const int step = pavo_ima_step_table[Clamp(index, 0, 88)];
                const int diff = ((2 * (code & 7) + 1) * step) / 8;
                const int expected = Clamp(code & 8 ? pred - diff : pred + diff, -32768, 32767);
                ASSERT_EQ(DecodeADPCMC(code, &st), expected) << index << "/" << code << "/" << pred;
                EXPECT_EQ(st.valprev, expected);
                // The next index is the clamped start index plus the table adjustment, clamped
                // again. Index 91 with code 7 (adjustment 8) therefore ends at 88.
                EXPECT_EQ(st.index, Clamp(Clamp(index, 0, 88) + pavo_ima_index_table[code], 0, 88));
            }
        }
    }
}

// A code outside 0..15, or a null state, makes DecodeADPCMC return 0 and print a fixed line. The
// rejected codes must leave predictor and index as they were.
TEST(DecodeADPCMC, RejectsABadCodeOrStateWithItsMessage)
{
    ADPCMState st{1234, 20};
    // Stderr is captured so the exact messages can be compared, each followed by an empty line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeADPCMC(16, &st), 0);
    EXPECT_EQ(DecodeADPCMC(-1, &st), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[DecodeADPCMC] Error in ADPCM sample, aborting.\n\n"
                   "[DecodeADPCMC] Error in ADPCM sample, aborting.\n\n");
    EXPECT_EQ(st.valprev, 1234);
    EXPECT_EQ(st.index, 20);

    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeADPCMC(3, nullptr), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[DecodeADPCMC] Error in ADPCMState, aborting.\n\n");
}

// Models the shift-add form. The difference is step/8, plus step for bit 2, step/2 for bit 1 and
// step/4 for bit 0, each truncated on its own. Example: step 19 with code 5 gives 2 + 19 + 4 = 25,
// one less than the product form's 26.
TEST(ImaBlockStep, EveryIndexAndCodeFollowsTheShiftAddRule)
{
    for (int index = 0; index <= 88; ++index) {
        for (int code = 0; code < 16; ++code) {
            for (int pred : {-32768, -100, 0, 100, 32767}) {
                // The code sits in the low nibble with a zero high nibble, and only one sample is
                // requested, so only the low nibble is decoded.
                const uint8_t byte = static_cast<uint8_t>(code);
                ADPCMState st{static_cast<int16_t>(pred), static_cast<int8_t>(index)};
                int16_t out = 0;
                pavo_ima_adpcm_block_step(&byte, &out, 1, &st);
                const int step = pavo_ima_step_table[index];
                const int diff = step / 8 + (code & 4 ? step : 0) + (code & 2 ? step / 2 : 0) +
                                 (code & 1 ? step / 4 : 0);
                const int expected = Clamp(code & 8 ? pred - diff : pred + diff, -32768, 32767);
                ASSERT_EQ(out, expected) << index << "/" << code;
                EXPECT_EQ(st.valprev, expected);
                EXPECT_EQ(st.index, Clamp(index + pavo_ima_index_table[code], 0, 88));
            }
        }
    }
}

TEST(ImaBlockStep, TakesLowNibbleFirstAndClampsAStartIndexOutsideTheTable)
{
    const uint8_t codes[4] = {0x71, 0x8F, 0x34, 0xC2};
    // Decodes 8 samples from the four bytes starting at predictor 500 and the given index. It
    // appends the final predictor and index, so a comparison covers both the output and the end
    // state.
    auto run = [&](int8_t index) {
        ADPCMState st{500, index};
        std::vector<int16_t> out(8);
        pavo_ima_adpcm_block_step(codes, out.data(), 8, &st);
        out.push_back(st.valprev);
        out.push_back(st.index);
        return out;
    };
    // Start indices below 0 must behave as 0, and those above 88 as 88, including the int8
    // extremes.
    EXPECT_EQ(run(-5), run(0));
    EXPECT_EQ(run(-128), run(0));
    EXPECT_EQ(run(89), run(88));
    EXPECT_EQ(run(127), run(88));

    // Low nibble first: the first sample comes from code 1, the second from code 7.
    ADPCMState a{0, 30}, b{0, 30};
    int16_t out[2];
    pavo_ima_adpcm_block_step(codes, out, 2, &a);
    EXPECT_EQ(out[0], pavo_ima_adpcm_step(1, &b));
    EXPECT_EQ(out[1], pavo_ima_adpcm_step(7, &b));
}

TEST(ImaForms, TheProductAndShiftAddFormsRoundDifferently)
{
    // Step 7 (index 0), code 7: (15 * 7) / 8 = 13 against 0 + 7 + 3 + 1 = 11.
    ADPCMState p{0, 0}, s{0, 0};
    // Both forms start from predictor 0, so each result is exactly that form's difference.
    EXPECT_EQ(DecodeADPCMC(7, &p), 13);
    EXPECT_EQ(pavo_ima_adpcm_step(7, &s), 11);
}

// ffmpeg's adpcm_ima_wav computes each difference in the product form, ((2m + 1) * step) / 8,
// where the IMA reference and this block decoder add shifted steps. Replaying the blocks in
// the product form therefore gives ffmpeg's samples exactly (the framing: header sample,
// predictor and index, low nibble first); the block decoder itself stays within the rounding
// difference of the two forms.
TEST(ImaBlock, SpeechBlocksFrameLikeFfmpegAndStayWithinTheRoundingDifference)
{
    std::vector<uint8_t> data, ref_bytes;
    ASSERT_TRUE(ReadFile(DataPath("speech_ima.bin"), &data));
    ASSERT_TRUE(ReadFile(DataPath("speech_ima_ref.s16"), &ref_bytes));
    const std::vector<int16_t> ref = ToSamples(ref_bytes);
    // A mono block is 256 bytes: a 4-byte header and 252 code bytes. That yields 504 coded samples
    // plus the header sample, 505 in all.
    ASSERT_EQ(data.size() % 256, 0u);
    std::vector<int16_t> out, product;
    for (size_t off = 0; off < data.size(); off += 256) {
        const uint8_t* block = data.data() + off;
        int16_t samples[505];
        ASSERT_EQ(pavo_ima_adpcm_decode_block(block, 256, 1, samples), 505);
        out.insert(out.end(), samples, samples + 505);
        // The header holds the little-endian first sample in bytes 0-1 and the step index in byte
        // 2. The replay skips byte 3 and reads codes from byte 4 onward.
        ADPCMState st{static_cast<int16_t>(block[0] | (block[1] << 8)), static_cast<int8_t>(block[2])};
        product.push_back(st.valprev);
        // Each byte is replayed low nibble first, then high nibble, through the product-form
        // decoder.
        for (int i = 4; i < 256; ++i) {
            product.push_back(DecodeADPCMC(block[i] & 15, &st));
            product.push_back(DecodeADPCMC(block[i] >> 4, &st));
        }
    }
    ASSERT_EQ(out.size(), ref.size());
    // FirstDifference must report -1 here, meaning the product-form replay matches the reference
    // sample for sample.
    EXPECT_EQ(FirstDifference(product, ref), -1);
    int max_diff = 0;
    double sig = 0, err = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const int d = std::abs(out[i] - ref[i]);
        max_diff = std::max(max_diff, d);
        sig += double(ref[i]) * ref[i];
        err += double(d) * d;
    }
    // 50 dB means the error energy is under one hundred-thousandth of the signal energy, since 10
    // * log10(1e5) = 50.
    EXPECT_LE(max_diff, 64);
    EXPECT_GT(10 * log10(sig / err), 50.0);
    // Every block's header sample is ffmpeg's.
    for (size_t b = 0; b < ref.size(); b += 505)
        EXPECT_EQ(out[b], ref[b]);
}

// Two channels: 4-byte code words alternate between the channels after both headers.
TEST(ImaBlock, StereoBlocksDeinterleaveFourByteWords)
{
    // Two mono blocks, each a 4-byte header and 16 code bytes, filled from simple byte formulas.
    // Byte 2 is then set to the in-range indices 40 and 12.
    uint8_t left[4 + 16], right[4 + 16];
    for (int i = 0; i < 20; ++i) {
        left[i] = static_cast<uint8_t>(i * 29 + 3);
        right[i] = static_cast<uint8_t>(i * 53 + 11);
    }
    left[2] = 40;
    right[2] = 12;
    // The stereo layout is both headers (left at 0, right at 4), then 4-byte words alternating
    // left and right. Word w of left lands at 8 + 8w and of right at 12 + 8w.
    uint8_t stereo[8 + 32];
    memcpy(stereo, left, 4);
    memcpy(stereo + 4, right, 4);
    for (int w = 0; w < 4; ++w) {
        memcpy(stereo + 8 + 8 * w, left + 4 + 4 * w, 4);
        memcpy(stereo + 12 + 8 * w, right + 4 + 4 * w, 4);
    }
    // 16 code bytes give 32 samples plus the header sample, 33 per channel. The stereo output
    // interleaves them L, R into 66.
    int16_t l[33], r[33], lr[66];
    ASSERT_EQ(pavo_ima_adpcm_decode_block(left, sizeof left, 1, l), 33);
    ASSERT_EQ(pavo_ima_adpcm_decode_block(right, sizeof right, 1, r), 33);
    ASSERT_EQ(pavo_ima_adpcm_decode_block(stereo, sizeof stereo, 2, lr), 33);
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(lr[2 * i], l[i]) << i;
        EXPECT_EQ(lr[2 * i + 1], r[i]) << i;
    }
}

TEST(ImaBlock, RefusesShortBlocksAndOtherChannelCounts)
{
    uint8_t block[256] = {};
    int16_t out[600];
    // 3 bytes cannot hold a mono header, and 7 cannot hold the two 8 bytes of stereo headers.
    // Channel counts 3 and 0 are refused outright.
    EXPECT_EQ(pavo_ima_adpcm_decode_block(block, 3, 1, out), 0);
    EXPECT_EQ(pavo_ima_adpcm_decode_block(block, 7, 2, out), 0);
    EXPECT_EQ(pavo_ima_adpcm_decode_block(block, 256, 3, out), 0);
    EXPECT_EQ(pavo_ima_adpcm_decode_block(block, 256, 0, out), 0);
    // A header-only mono block still yields its header sample.
    EXPECT_EQ(pavo_ima_adpcm_decode_block(block, 4, 1, out), 1);
}

TEST(ImaEncoder, TracksTheSignalAndStaysInStepWithTheDecoder)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFile(DataPath("speech.s16"), &bytes));
    const std::vector<int16_t> pcm = ToSamples(bytes);
    // Encoder and decoder start from the same state. Each encoded code fed to the decoder must
    // reproduce the encoder's reconstructed predictor and index, so the two never drift apart.
    ADPCMState enc{0, 0}, dec{0, 0};
    double sig = 0, err = 0;
    for (int16_t x : pcm) {
        const int code = pavo_ima_adpcm_encode(x, &enc);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 15);
        const int y = pavo_ima_adpcm_step(code, &dec);
        ASSERT_EQ(y, enc.valprev);
        ASSERT_EQ(dec.index, enc.index);
        sig += double(x) * x;
        err += double(x - y) * (x - y);
    }
    // 12 dB allows an error energy up to about 1/15.8 of the signal energy.
    EXPECT_GT(10 * log10(sig / err), 12.0);
}

}  // namespace
