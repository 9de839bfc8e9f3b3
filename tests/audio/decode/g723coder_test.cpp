// CG723Coder: sizes, packing order, decoding against spandsp's 24 kbit/s G.726, encoding,
// and the module's shared instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "audio/decode/codecs/bitpack.h"
#include "audio/decode/g723coder.h"
#include "audio_test_data.h"

namespace {

using namespace audio_test;

int DecodeCount(int n)
{
    CG723Coder coder;
    std::vector<uint8_t> codes(n, 0x5A);
    std::vector<int16_t> out(3 * n + 8);
    return coder.Decode(codes.data(), n, out.data(), static_cast<int>(out.size()));
}

TEST(G723Coder, SampleCounts)
{
    const struct { int bytes, samples; } cases[] = {
        {24, 64}, {25, 66}, {26, 69}, {3, 8}, {1, 2}, {2, 5}, {0, 0}, {7680, 20480}};
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCount(c.bytes), c.samples) << c.bytes;
}

// Decoding a group gives the samples of its code words in the packing order of the class.
TEST(G723Coder, GroupsUnpackLeastSignificantBitsFirst)
{
    const struct { uint8_t bytes[3]; uint8_t codes[8]; } cases[] = {
        {{0x07, 0x00, 0x00}, {7, 0, 0, 0, 0, 0, 0, 0}},
        {{0xC0, 0x01, 0x00}, {0, 0, 7, 0, 0, 0, 0, 0}},
        {{0x88, 0xC6, 0xFA}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        CG723Coder coder;
        int16_t out[8];
        ASSERT_EQ(coder.Decode(c.bytes, 3, out, 8), 8);
        G726State s;
        pavo_g726_init_state(&s);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], pavo_g726_decode(&s, 3, c.codes[i], G726_CODING_LINEAR)) << i;
    }
}

TEST(G723Coder, SpeechDecodesLikeSpandspAcrossCalls)
{
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726le_24.g726"), &codes));
    const std::vector<int16_t> expected = G726Reference(24, UnpackBits(codes, 3, false), nullptr);
    CG723Coder coder;
    std::vector<int16_t> out(expected.size() + 8);
    size_t done = 0;
    // Uneven pieces: partial groups inside the stream are not allowed (they would drop
    // bits), so the pieces are whole groups of varying size.
    for (size_t off = 0, k = 0; off < codes.size(); ++k) {
        const size_t piece = std::min<size_t>(3 * (1 + k % 37), codes.size() - off);
        done += coder.Decode(codes.data() + off, static_cast<int>(piece), out.data() + done,
                             static_cast<int>(out.size() - done));
        off += piece;
    }
    out.resize(done);
    EXPECT_EQ(FirstDifference(out, expected), -1);
}

TEST(G723Coder, DecodeWritesNoMoreThanTheCapacity)
{
    CG723Coder coder;
    const std::vector<uint8_t> codes(30, 0x33);
    std::vector<int16_t> out(80, 0x7777);
    EXPECT_EQ(coder.Decode(codes.data(), 30, out.data(), 10), 10);
    for (int i = 10; i < 80; ++i)
        ASSERT_EQ(out[i], 0x7777) << i;
    EXPECT_EQ(coder.Decode(codes.data(), 30, out.data(), 0), 0);
    EXPECT_EQ(coder.Decode(nullptr, 30, out.data(), 80), 0);
    EXPECT_EQ(coder.Decode(codes.data(), -3, out.data(), 80), 0);
}

TEST(G723Coder, EncodeSizes)
{
    CG723Coder coder;
    std::vector<int16_t> pcm(160, 1000);
    uint8_t out[64];
    EXPECT_EQ(coder.Encode(pcm.data(), 160, nullptr, 0), 60);
    EXPECT_EQ(coder.Encode(pcm.data(), 160, out, 59), -1);
    EXPECT_EQ(coder.Encode(pcm.data(), 160, out, 60), 60);
    EXPECT_EQ(coder.Encode(pcm.data(), 7, nullptr, 0), 2);
    EXPECT_EQ(coder.Encode(pcm.data(), 0, out, 64), 0);
}

// The encoder is G.726 at 24 kbit/s (spandsp's encoder gives the same code words), packed in
// the class's order; a last partial group is left out.
TEST(G723Coder, EncodesLikeSpandspAndPacksWholeGroups)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFile(DataPath("speech.s16"), &bytes));
    const std::vector<int16_t> pcm = ToSamples(bytes);
    g726_state_t* ref = g726_init(nullptr, 24000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    std::vector<uint8_t> ref_codes(pcm.size());
    g726_encode(ref, ref_codes.data(), pcm.data(), static_cast<int>(pcm.size()));
    g726_free(ref);

    CG723Coder coder;
    std::vector<uint8_t> out;
    size_t pos = 0;
    for (int k = 0; pos + 160 <= pcm.size(); ++k, pos += 160) {
        uint8_t frame[60];
        ASSERT_EQ(coder.Encode(pcm.data() + pos, 160, frame, 60), 60);
        out.insert(out.end(), frame, frame + 60);
    }
    ref_codes.resize(pos);
    EXPECT_EQ(UnpackBits(out, 3, false), ref_codes);

    // 20 samples: 7 bytes needed, 2 whole groups packed, the last byte zero; the encoder
    // state still takes all 20 samples.
    CG723Coder a, b;
    uint8_t got[8];
    memset(got, 0xEE, sizeof got);
    ASSERT_EQ(a.Encode(pcm.data() + 30000, 20, got, 8), 7);
    EXPECT_EQ(got[6], 0);
    EXPECT_EQ(got[7], 0xEE);
    uint8_t all[8];
    ASSERT_EQ(b.Encode(pcm.data() + 30000, 16, all, 8), 6);
    EXPECT_EQ(memcmp(got, all, 6), 0);
    EXPECT_NE(memcmp(&a.m_EncState, &b.m_EncState, sizeof(G726State)), 0);
}

TEST(G723Coder, TheModuleHasOneSharedInstance)
{
    // Two channels decoding through the one coder feed one predictor state, one call after
    // the other: two half streams give what one whole stream gives.
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726le_24.g726"), &codes));
    pavo_g726_init_state(&g_G723Coder.m_DecState);
    std::vector<int16_t> a(640), b(640);
    ASSERT_EQ(g_G723Coder.Decode(codes.data(), 240, a.data(), 640), 640);
    ASSERT_EQ(g_G723Coder.Decode(codes.data() + 240, 240, b.data(), 640), 640);
    CG723Coder own;
    std::vector<int16_t> whole(1280);
    ASSERT_EQ(own.Decode(codes.data(), 480, whole.data(), 1280), 1280);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, whole);
}

// The shared coder holds a lock around each call: calls from two threads each get their full
// count (the sanitizer build watches for races on the state).
TEST(G723Coder, CallsFromTwoThreadsComplete)
{
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726le_24.g726"), &codes));
    CG723Coder coder;
    auto run = [&](int16_t* out, int* total) {
        for (int k = 0; k < 200; ++k)
            *total += coder.Decode(codes.data() + 60 * k, 60, out, 160);
    };
    std::vector<int16_t> o1(160), o2(160);
    int n1 = 0, n2 = 0;
    std::thread t1(run, o1.data(), &n1), t2(run, o2.data(), &n2);
    t1.join();
    t2.join();
    EXPECT_EQ(n1, 200 * 160);
    EXPECT_EQ(n2, 200 * 160);
}

}  // namespace
