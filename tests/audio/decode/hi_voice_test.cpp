// The HiSilicon voice codec: frame header and size rules, result codes, every mode's layout
// and a round trip per mode, resets and transcoding.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>

#include "audio/decode/codecs/bitpack.h"
#include "audio/decode/codecs/g711.h"
#include "audio/decode/codecs/g726.h"
#include "audio/decode/codecs/hi_voice.h"
#include "audio/decode/codecs/ima_adpcm.h"
#include "audio_test_data.h"

namespace {

using namespace audio_test;

// An encoder state and a decoder state side by side in one aligned buffer. The transcoding tests
// pass the whole buffer as one context and read each half's leading int16 as that half's mode,
// encoder half first.
struct Block {
    alignas(8) uint8_t bytes[HIV_STATE_BYTES * 2];
    void* enc() { return bytes; }
    void* dec() { return bytes + HIV_STATE_BYTES; }
};

// Little-endian type word, then a little-endian length w in 16-bit words, then 2w payload bytes:
// zero where the payload is short, cut off where it is long. Frame(0x0100, 80) is 164 bytes that
// begin 00 01 50 00.
std::vector<uint8_t> Frame(int type, int w, const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> f(4 + 2 * static_cast<size_t>(w), 0);
    f[0] = static_cast<uint8_t>(type);
    f[1] = static_cast<uint8_t>(type >> 8);
    f[2] = static_cast<uint8_t>(w);
    f[3] = static_cast<uint8_t>(w >> 8);
    for (size_t i = 0; i < payload.size() && 4 + i < f.size(); ++i)
        f[4 + i] = payload[i];
    return f;
}

// The output is pre-filled with 0x7777, with 8 slots beyond the maximum, and any slot past the
// reported count that changed fails the test. The frame is taken non-const because a G.726 decode
// rewrites its payload in place.
uint32_t Decode(void* state, std::vector<uint8_t>& frame, std::vector<int16_t>* out)
{
    out->assign(HIV_MAX_SAMPLES + 8, 0x7777);
    int16_t n = -1;
    const uint32_t r = hivoice_decode_frame(state, frame.data(), frame.size(), out->data(),
                                            HIV_MAX_SAMPLES, &n);
    // n starts at -1, so a decoder that never sets the count is caught here.
    EXPECT_GE(n, 0);
    for (size_t i = static_cast<size_t>(n); i < out->size(); ++i)
        EXPECT_EQ((*out)[i], 0x7777) << "written past the samples reported, at " << i;
    out->resize(n);
    return r;
}

// Reads the whole file on every call. The caller must keep offset + count within the file.
std::vector<int16_t> Speech(size_t offset, size_t count)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadFile(DataPath("speech.s16"), &bytes));
    const std::vector<int16_t> all = ToSamples(bytes);
    return std::vector<int16_t>(all.begin() + offset, all.begin() + offset + count);
}

double SnrDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    double s = 0, e = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        s += double(a[i]) * a[i];
        e += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    return e == 0 ? 200 : 10 * log10(s / e);
}

// Each payload byte is one mu-law code, so 80 words give 160 samples. 81 words would give 162
// samples, which is not a multiple of 80, so the frame is refused with no samples.
TEST(HiVoice, Mode2FrameOf80WordsGives160SamplesAnd81IsRefused)
{
    Block b;
    ASSERT_EQ(hivoice_dec_reset(b.dec(), 2), 0u);
    std::vector<uint8_t> payload(160);
    for (int i = 0; i < 160; ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> f = Frame(0x0100, 80, payload);
    std::vector<int16_t> out;
    ASSERT_EQ(Decode(b.dec(), f, &out), 0u);
    ASSERT_EQ(out.size(), 160u);
    for (int i = 0; i < 160; ++i)
        EXPECT_EQ(out[i], pavo_g711_ulaw_to_linear(payload[i]));

    std::vector<uint8_t> g = Frame(0x0100, 81);
    EXPECT_EQ(Decode(b.dec(), g, &out), HIV_ERR_DEC_SIZE);
    EXPECT_TRUE(out.empty());
}

TEST(HiVoice, FrameTypeIsCheckedBeforeTheLength)
{
    Block b;
    hivoice_dec_reset(b.dec(), 2);
    std::vector<int16_t> out;
    // 0x0200 with w = 0 gets the type error and not the size error, which shows the order of the
    // checks. Types 0x0500, 0x01FF and 0xFD00 are accepted (0xFD00 | 0x0100 is 0xFD00), so neither
    // the low byte nor every bit of the high byte is tested.
    const struct { int type, w; uint32_t result; } cases[] = {
        {0x0200, 0, HIV_ERR_DEC_FRAME_TYPE}, {0x0200, 80, HIV_ERR_DEC_FRAME_TYPE},
        {0x0000, 80, HIV_ERR_DEC_FRAME_TYPE}, {0x0300, 80, HIV_ERR_DEC_FRAME_TYPE},
        {0x0100, 0, HIV_ERR_DEC_SIZE}, {0x0500, 80, 0}, {0x01FF, 80, 0}, {0xFD00 | 0x0100, 80, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> f = Frame(c.type, c.w);
        EXPECT_EQ(Decode(b.dec(), f, &out), c.result) << std::hex << c.type << " w " << c.w;
    }
}

// Each case decodes an all-zero frame of w words on a fresh decoder. An accepted case must yield
// hivoice_frame_samples(mode, w) samples. Mode 4 (2-bit codes) with 10 words: 160 bits / 2 = 80
// samples; 11 words give 88, which is refused. Mode 7 (5-bit) with 25 words: 400 / 5 = 80.
TEST(HiVoice, SizeRulesOfEveryMode)
{
    // Modes other than the ADPCM ones need a multiple of 80 samples below 482.
    const struct { int mode, w; bool ok; } cases[] = {
        {1, 40, true}, {1, 240, true}, {1, 41, false}, {1, 241, false}, {65, 120, true},
        {66, 200, true}, {2, 1, false},
        {4, 10, true}, {4, 60, true}, {4, 11, false}, {36, 20, true},
        {5, 15, true}, {5, 90, true}, {5, 16, false}, {37, 30, true},
        {6, 20, true}, {6, 120, true}, {6, 21, false}, {38, 40, true},
        {7, 25, true}, {7, 150, true}, {7, 26, false}, {39, 50, true},
        // ADPCM: 4w - 7 below 482, a state header for 3 and 35, at most 481 samples.
        {3, 2, true}, {3, 122, true}, {3, 123, false}, {3, 1, false}, {35, 1, false},
        {35, 2, true}, {35, 122, true}, {35, 123, false}, {67, 1, true}, {67, 120, true},
        {67, 121, false}, {67, 122, false}};
    // ADPCM checks: mode 3 gives 4(w - 2) samples and mode 35 gives one more, so w = 122 gives 480
    // and 481, while w = 123 is refused. Mode 67 gives 4w, so w = 120 gives 480 and w = 121 (484)
    // is refused. With w = 1 there is no room for the header of mode 3 or 35.
    for (const auto& c : cases) {
        Block b;
        ASSERT_EQ(hivoice_dec_reset(b.dec(), c.mode), 0u) << c.mode;
        std::vector<uint8_t> f = Frame(0x0100, c.w);
        std::vector<int16_t> out;
        const uint32_t r = Decode(b.dec(), f, &out);
        EXPECT_EQ(r, c.ok ? 0u : HIV_ERR_DEC_SIZE) << "mode " << c.mode << " w " << c.w;
        if (c.ok) {
            EXPECT_EQ(static_cast<int>(out.size()), hivoice_frame_samples(c.mode, c.w));
        }
    }
}

// n is still 99 after every null-argument refusal, so these refusals leave the count untouched.
// Size refusals, by contrast, set it to 0.
TEST(HiVoice, NullArgumentsAndModes)
{
    Block b;
    std::vector<uint8_t> f = Frame(0x0100, 80);
    int16_t out[HIV_MAX_SAMPLES];
    int16_t n = 99;
    EXPECT_EQ(hivoice_dec_reset(nullptr, 2), HIV_ERR_NULL_STATE);
    EXPECT_EQ(hivoice_enc_reset(nullptr, 2), HIV_ERR_NULL_STATE);
    hivoice_dec_reset(b.dec(), 2);
    EXPECT_EQ(hivoice_decode_frame(nullptr, f.data(), f.size(), out, HIV_MAX_SAMPLES, &n),
              HIV_ERR_NULL_STATE);
    EXPECT_EQ(hivoice_decode_frame(b.dec(), nullptr, 0, out, HIV_MAX_SAMPLES, &n),
              HIV_ERR_NULL_INPUT);
    // A null sample buffer and a null count pointer give the same output error.
    EXPECT_EQ(hivoice_decode_frame(b.dec(), f.data(), f.size(), nullptr, 0, &n),
              HIV_ERR_NULL_OUTPUT);
    EXPECT_EQ(hivoice_decode_frame(b.dec(), f.data(), f.size(), out, HIV_MAX_SAMPLES, nullptr),
              HIV_ERR_NULL_OUTPUT);
    EXPECT_EQ(n, 99);

    // pcm holds 482 samples so that the 481-sample call has data. The encoder accepts 1 to 481
    // samples and refuses 0, negative counts and 482.
    int16_t pcm[482] = {};
    uint8_t frame[4 + 2 * 256];
    hivoice_enc_reset(b.enc(), 2);
    EXPECT_EQ(hivoice_encode_frame(nullptr, pcm, frame, 160), HIV_ERR_NULL_STATE);
    EXPECT_EQ(hivoice_encode_frame(b.enc(), nullptr, frame, 160), HIV_ERR_NULL_INPUT);
    EXPECT_EQ(hivoice_encode_frame(b.enc(), pcm, nullptr, 160), HIV_ERR_NULL_OUTPUT);
    EXPECT_EQ(hivoice_encode_frame(b.enc(), pcm, frame, 482), HIV_ERR_ENC_SIZE);
    EXPECT_EQ(hivoice_encode_frame(b.enc(), pcm, frame, 0), HIV_ERR_ENC_SIZE);
    EXPECT_EQ(hivoice_encode_frame(b.enc(), pcm, frame, -5), HIV_ERR_ENC_SIZE);
    EXPECT_EQ(hivoice_encode_frame(b.enc(), pcm, frame, 481), 0u);
}

TEST(HiVoice, UnsupportedModesAreStoredAndRefused)
{
    // Each mode sits next to an accepted range: 0 and 8 around 1–7, 34 and 40 around 35–39, 64 and
    // 68 around 65–67, plus 100 and -1.
    for (int mode : {0, 8, 34, 40, 64, 68, 69, 100, -1}) {
        Block b;
        EXPECT_EQ(hivoice_dec_reset(b.dec(), mode), HIV_ERR_DEC_MODE) << mode;
        EXPECT_EQ(hivoice_enc_reset(b.enc(), mode), HIV_ERR_ENC_MODE) << mode;
        int16_t stored;
        // The mode is read as the decoder state's leading int16. The refused mode is still stored
        // there, so the later decode and encode fail with the mode error.
        memcpy(&stored, b.dec(), 2);
        EXPECT_EQ(stored, mode);
        std::vector<uint8_t> f = Frame(0x0100, 80);
        std::vector<int16_t> out;
        EXPECT_EQ(Decode(b.dec(), f, &out), HIV_ERR_DEC_MODE) << mode;
        int16_t pcm[160] = {};
        uint8_t frame[4 + 320];
        EXPECT_EQ(hivoice_encode_frame(b.enc(), pcm, frame, 160), HIV_ERR_ENC_MODE) << mode;
    }
}

// Modes 65 (A-law) and 66 (mu-law) take the two bytes of each payload word in swapped order:
// sample i comes from byte i ^ 1, so sample 0 uses byte 1 and sample 1 uses byte 0.
TEST(HiVoice, SwappedG711ModesTakeTheHighByteFirst)
{
    std::vector<uint8_t> payload(160);
    for (int i = 0; i < 160; ++i)
        payload[i] = static_cast<uint8_t>(i * 13 + 1);
    for (int mode : {65, 66}) {
        Block b;
        hivoice_dec_reset(b.dec(), mode);
        std::vector<uint8_t> f = Frame(0x0100, 80, payload);
        std::vector<int16_t> out;
        ASSERT_EQ(Decode(b.dec(), f, &out), 0u);
        for (int i = 0; i < 160; ++i) {
            const uint8_t c = payload[i ^ 1];
            EXPECT_EQ(out[i], mode == 65 ? pavo_g711_alaw_to_linear(c) : pavo_g711_ulaw_to_linear(c));
        }
    }
}

TEST(HiVoice, AdpcmModesReadTheirStateHeaderAndNibbleOrder)
{
    // Predictor 0x1234 as a little-endian word, index 20 as a word, then four code bytes.
    std::vector<uint8_t> payload = {0x34, 0x12, 20, 0, 0x9A, 0x5C, 0x07, 0xF1};
    // Mode 3: predictor 0x1234, index 20, codes high nibble first: 9, A, 5, C, 0, 7, F, 1.
    {
        Block b;
        hivoice_dec_reset(b.dec(), 3);
        std::vector<uint8_t> f = Frame(0x0100, 4, payload);
        std::vector<int16_t> out;
        ASSERT_EQ(Decode(b.dec(), f, &out), 0u);
        ASSERT_EQ(out.size(), 8u);
        // The reference decoder starts from the header's predictor and index, and each step yields
        // one sample.
        ADPCMState st{0x1234, 20};
        const int codes[8] = {9, 10, 5, 12, 0, 7, 15, 1};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], pavo_ima_adpcm_step(codes[i], &st)) << i;
    }
    // Mode 35: the predictor is the first sample; codes low nibble first.
    {
        Block b;
        hivoice_dec_reset(b.dec(), 35);
        std::vector<uint8_t> f = Frame(0x0100, 4, payload);
        std::vector<int16_t> out;
        ASSERT_EQ(Decode(b.dec(), f, &out), 0u);
        // Mode 35 first emits the predictor as a sample, so 4 words give 1 + 8 = 9 samples.
        ASSERT_EQ(out.size(), 9u);
        EXPECT_EQ(out[0], 0x1234);
        ADPCMState st{0x1234, 20};
        // Low nibble first: 0x9A gives A, then 9.
        const int codes[8] = {10, 9, 12, 5, 7, 0, 1, 15};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i + 1], pavo_ima_adpcm_step(codes[i], &st)) << i;
    }
    // Mode 67: no header; the state runs on from frame to frame.
    {
        // Mode 67 treats all four bytes as codes. The second frame goes on from the state the
        // first frame left, so the two outputs joined must equal one run of 16 steps from the
        // reset state.
        Block b;
        hivoice_dec_reset(b.dec(), 67);
        std::vector<uint8_t> f = Frame(0x0100, 4, payload);
        std::vector<int16_t> first, second;
        ASSERT_EQ(Decode(b.dec(), f, &first), 0u);
        std::vector<uint8_t> g = Frame(0x0100, 4, payload);
        ASSERT_EQ(Decode(b.dec(), g, &second), 0u);
        // The comparison takes the reset state as predictor 0, index 0.
        ADPCMState st{0, 0};
        std::vector<int16_t> expected;
        for (int rep = 0; rep < 2; ++rep)
            for (uint8_t byte : payload) {
                expected.push_back(pavo_ima_adpcm_step(byte >> 4, &st));
                expected.push_back(pavo_ima_adpcm_step(byte & 15, &st));
            }
        first.insert(first.end(), second.begin(), second.end());
        EXPECT_EQ(first, expected);
    }
}

// G.726 modes against spandsp: the decoded samples of an encoded frame are spandsp's decoding
// of the frame's code words (read by the test's own bit reader), and the code words are
// spandsp's encoding of the samples.
TEST(HiVoice, G726ModesMatchSpandspInBothBitOrders)
{
    for (int mode : {4, 5, 6, 7, 36, 37, 38, 39}) {
        // Bits per code: 4–7 map to 2–5, and 36–39 map to 2–5, packed most-significant bit first.
        // For example, mode 38 gives 4 bits, that is 32 kbit/s.
        const int bits = mode <= 7 ? mode - 2 : mode - 34;
        const bool msb = mode >= 36;
        Block b;
        ASSERT_EQ(hivoice_enc_reset(b.enc(), mode), 0u);
        ASSERT_EQ(hivoice_dec_reset(b.dec(), mode), 0u);
        // One spandsp reference for each direction, with linear samples and unpacked codes, one
        // per byte. Each keeps its running state across the six frames, just as the codec's own
        // encoder and decoder do.
        g726_state_t* ref_enc = g726_init(nullptr, bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        g726_state_t* ref_dec = g726_init(nullptr, bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        for (int k = 0; k < 6; ++k) {
            const std::vector<int16_t> pcm = Speech(8000 + 480 * k, 480);
            std::vector<uint8_t> f(4 + 2 * 256);
            ASSERT_EQ(hivoice_encode_frame(b.enc(), pcm.data(), f.data(), 480), 0u);
            const int w = f[2] | (f[3] << 8);
            // 480 codes of bits bits each fill 480 * bits / 16 words: 60 words at 2 bits, 150 at
            // 5.
            ASSERT_EQ(w, 480 * bits / 16);
            EXPECT_EQ(f[0] | (f[1] << 8), 0x0100);
            f.resize(4 + 2 * w);
            const std::vector<uint8_t> payload(f.begin() + 4, f.end());
            // UnpackBits is the test's own reader of bits-wide codes in the given bit order.
            const std::vector<uint8_t> codes = UnpackBits(payload, bits, msb);
            ASSERT_EQ(codes.size(), 480u);
            std::vector<uint8_t> ref_codes(480);
            g726_encode(ref_enc, ref_codes.data(), pcm.data(), 480);
            EXPECT_EQ(codes, ref_codes) << "mode " << mode << " frame " << k;

            std::vector<int16_t> out, ref_out(480);
            ASSERT_EQ(Decode(b.dec(), f, &out), 0u);
            ASSERT_EQ(out.size(), 480u);
            g726_decode(ref_dec, ref_out.data(), codes.data(), 480);
            EXPECT_EQ(out, ref_out) << "mode " << mode << " frame " << k;
            // Decoding rewrote an MSB-first payload in place as LSB-first, so a caller that reuses
            // a frame after decoding it sees changed bytes.
            if (msb) {
                // The payload was turned into the least-significant-first order in place.
                const std::vector<uint8_t> now(f.begin() + 4, f.end());
                EXPECT_EQ(UnpackBits(now, bits, false), codes);
            }
        }
        g726_free(ref_enc);
        g726_free(ref_dec);
    }
}

// A round trip per mode: encode speech frames, decode them; G.711 modes give the companded
// samples exactly, ADPCM modes follow the signal.
TEST(HiVoice, RoundTripForEveryMode)
{
    // Mode, frame length, and minimum SNR. 200 means exact equality as SnrDb reports it. The ADPCM
    // thresholds rise with bits per code. Mode 35 uses 161 samples, its header sample plus 160
    // codes.
    const struct { int mode, samples; double min_snr; } cases[] = {
        {1, 160, 200}, {2, 160, 200}, {65, 240, 200}, {66, 480, 200}, {3, 160, 10},
        {35, 161, 10}, {67, 160, 10}, {4, 160, 3}, {36, 160, 3}, {5, 240, 7}, {37, 240, 7},
        {6, 320, 12}, {38, 320, 12}, {7, 400, 14}, {39, 400, 14}};
    for (const auto& c : cases) {
        Block b;
        ASSERT_EQ(hivoice_enc_reset(b.enc(), c.mode), 0u);
        ASSERT_EQ(hivoice_dec_reset(b.dec(), c.mode), 0u);
        std::vector<int16_t> all_in, all_out;
        for (int k = 0; k < 8; ++k) {
            std::vector<int16_t> pcm = Speech(16000 + c.samples * k, c.samples);
            // G.711 inputs are first passed through the same companding law, so the decoded
            // samples can equal them exactly.
            if (c.mode == 1 || c.mode == 65)
                for (auto& s : pcm)
                    s = pavo_g711_alaw_to_linear(pavo_g711_linear_to_alaw(s));
            if (c.mode == 2 || c.mode == 66)
                for (auto& s : pcm)
                    s = pavo_g711_ulaw_to_linear(pavo_g711_linear_to_ulaw(s));
            // 4 + 512 bytes holds the largest frame here: mode 66 with 480 samples needs 240
            // words.
            std::vector<uint8_t> f(4 + 2 * 256);
            ASSERT_EQ(hivoice_encode_frame(b.enc(), pcm.data(), f.data(),
                                           static_cast<int16_t>(c.samples)), 0u);
            // Trims the buffer to the length in the header, so Decode gets just the frame's bytes.
            f.resize(4 + 2 * (f[2] | (f[3] << 8)));
            std::vector<int16_t> out;
            ASSERT_EQ(Decode(b.dec(), f, &out), 0u) << "mode " << c.mode;
            ASSERT_EQ(out.size(), static_cast<size_t>(c.samples)) << "mode " << c.mode;
            all_in.insert(all_in.end(), pcm.begin(), pcm.end());
            all_out.insert(all_out.end(), out.begin(), out.end());
        }
        EXPECT_GE(SnrDb(all_in, all_out), c.min_snr) << "mode " << c.mode;
    }
}

// The encoder writes only whole words. 161 mu-law samples give 80 words; 1 sample of mode 65 gives
// 0. 7 samples of mode 67 give 1 word (4 codes), and 481 samples at 5 bits give 150 words (480
// codes). Mode 35 with 1 sample still gives its 2 header words.
TEST(HiVoice, EncoderFrameLengths)
{
    const struct { int mode, samples, w; } cases[] = {
        {1, 160, 80}, {2, 161, 80}, {65, 1, 0}, {3, 160, 42}, {3, 3, 2}, {35, 161, 42},
        {35, 1, 2}, {67, 160, 40}, {67, 7, 1}, {4, 160, 20}, {5, 160, 30}, {6, 160, 40},
        {7, 160, 50}, {37, 7, 1}, {7, 481, 150}};
    for (const auto& c : cases) {
        Block b;
        hivoice_enc_reset(b.enc(), c.mode);
        std::vector<int16_t> pcm = Speech(20000, c.samples);
        // Filled with 0xEE and 16 spare bytes, so any write beyond the reported frame shows up.
        std::vector<uint8_t> f(4 + 2 * 256 + 16, 0xEE);
        ASSERT_EQ(hivoice_encode_frame(b.enc(), pcm.data(), f.data(), static_cast<int16_t>(c.samples)), 0u);
        EXPECT_EQ(f[2] | (f[3] << 8), c.w) << "mode " << c.mode << ", " << c.samples << " samples";
        // Offset 4 + 2w is the first byte past the payload.
        EXPECT_EQ(f[4 + 2 * c.w], 0xEE) << "nothing written past w + 2 words";
    }
}

TEST(HiVoice, Mode3HeaderHoldsTheEncoderStateBeforeTheFrameAndMode35TheFirstSample)
{
    Block b;
    hivoice_enc_reset(b.enc(), 3);
    const std::vector<int16_t> pcm = Speech(30000, 160);
    std::vector<uint8_t> f(4 + 2 * 256), g(4 + 2 * 256);
    ASSERT_EQ(hivoice_encode_frame(b.enc(), pcm.data(), f.data(), 160), 0u);
    // A fresh mode-3 encoder writes predictor 0 and index 0 into its first header.
    EXPECT_EQ(f[4] | (f[5] << 8), 0);
    EXPECT_EQ(f[6], 0);
    ASSERT_EQ(hivoice_encode_frame(b.enc(), pcm.data(), g.data(), 160), 0u);
    // The second header is where the first frame left the encoder: decode frame 1 and look.
    Block d;
    hivoice_dec_reset(d.dec(), 3);
    std::vector<int16_t> out;
    // 84 payload bytes: the 42 words of a 160-sample mode-3 frame, 2 header words plus 40 code
    // words.
    f.resize(4 + 84);
    ASSERT_EQ(Decode(d.dec(), f, &out), 0u);
    // The second header's predictor equals the last sample decoded from frame one. So each header
    // carries the state the previous frame ended in.
    EXPECT_EQ(static_cast<int16_t>(g[4] | (g[5] << 8)), out.back());

    Block c;
    hivoice_enc_reset(c.enc(), 35);
    ASSERT_EQ(hivoice_encode_frame(c.enc(), pcm.data(), f.data(), 160), 0u);
    // Only the header word is checked: for mode 35 it is the frame's first input sample.
    EXPECT_EQ(static_cast<int16_t>(f[4] | (f[5] << 8)), pcm[0]);
}

// Four size refusals, each of which sets n to 0: a declared length one byte longer than the bytes
// given, only 3 bytes (less than a header), and room for 159 of the 160 samples. Room for exactly
// 160 is accepted.
TEST(HiVoice, AFrameLongerThanTheBytesGivenIsRefusedUnread)
{
    Block b;
    hivoice_dec_reset(b.dec(), 2);
    std::vector<uint8_t> f = Frame(0x0100, 80);
    int16_t out[HIV_MAX_SAMPLES];
    int16_t n = 5;
    EXPECT_EQ(hivoice_decode_frame(b.dec(), f.data(), f.size() - 1, out, HIV_MAX_SAMPLES, &n),
              HIV_ERR_DEC_SIZE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(hivoice_decode_frame(b.dec(), f.data(), 3, out, HIV_MAX_SAMPLES, &n), HIV_ERR_DEC_SIZE);
    EXPECT_EQ(hivoice_decode_frame(b.dec(), f.data(), f.size(), out, 159, &n), HIV_ERR_DEC_SIZE);
    EXPECT_EQ(hivoice_decode_frame(b.dec(), f.data(), f.size(), out, 160, &n), 0u);
    EXPECT_EQ(n, 160);
}

// A null context gets the transcoding error of its own. Modes 0, 96, 100, 101 and 1 are refused.
TEST(HiVoice, TranscodingResets)
{
    Block ctx;
    EXPECT_EQ(hivoice_transcode_reset(nullptr, 97), HIV_ERR_TRANS_NULL);
    for (int mode : {0, 96, 100, 101, 1})
        EXPECT_EQ(hivoice_transcode_reset(ctx.bytes, mode), HIV_ERR_TRANS_MODE) << mode;
    // Each transcoding mode stores an encoder mode and a decoder mode: 97 gives 1 and 65, 98 gives
    // 2 and 66, 99 gives 3 and 67.
    const struct { int mode, enc, dec; } cases[] = {{97, 1, 65}, {98, 2, 66}, {99, 3, 67}};
    for (const auto& c : cases) {
        ASSERT_EQ(hivoice_transcode_reset(ctx.bytes, c.mode), 0u);
        int16_t e, d;
        memcpy(&e, ctx.enc(), 2);
        memcpy(&d, ctx.dec(), 2);
        EXPECT_EQ(e, c.enc);
        EXPECT_EQ(d, c.dec);
    }
}

TEST(HiVoice, TranscodingSwapsG711BytesAndReencodesAdpcm)
{
    std::vector<uint8_t> payload(160);
    for (int i = 0; i < 160; ++i)
        payload[i] = static_cast<uint8_t>(i * 11 + 5);
    // For 97 and 98 the frame is transcoded in place. The plain mode (mode - 96) must then decode
    // it to the same samples the swapped mode (mode - 32) got from the original. A copy goes to
    // the first decode in case Decode changes it.
    for (int mode : {97, 98}) {
        Block ctx;
        ASSERT_EQ(hivoice_transcode_reset(ctx.bytes, mode), 0u);
        std::vector<uint8_t> f = Frame(0x0100, 80, payload);
        std::vector<int16_t> swapped, plain;
        Block d1, d2;
        hivoice_dec_reset(d1.dec(), mode - 32);
        std::vector<uint8_t> copy = f;
        ASSERT_EQ(Decode(d1.dec(), copy, &swapped), 0u);
        ASSERT_EQ(hivoice_transcode_frame(ctx.bytes, f.data()), 0u);
        hivoice_dec_reset(d2.dec(), mode - 96);
        ASSERT_EQ(Decode(d2.dec(), f, &plain), 0u);
        EXPECT_EQ(plain, swapped);
    }

    // 99: a mode-67 frame of 160 samples becomes a mode-3 frame of the same sound.
    Block ctx, enc;
    ASSERT_EQ(hivoice_transcode_reset(ctx.bytes, 99), 0u);
    hivoice_enc_reset(enc.enc(), 67);
    const std::vector<int16_t> pcm = Speech(40000, 160);
    std::vector<uint8_t> f(4 + 2 * 256);
    ASSERT_EQ(hivoice_encode_frame(enc.enc(), pcm.data(), f.data(), 160), 0u);
    // The original is copied out first because transcoding rewrites f in place.
    std::vector<uint8_t> orig(f.begin(), f.begin() + 4 + 80);
    Block d67;
    hivoice_dec_reset(d67.dec(), 67);
    std::vector<int16_t> via67;
    ASSERT_EQ(Decode(d67.dec(), orig, &via67), 0u);
    ASSERT_EQ(hivoice_transcode_frame(ctx.bytes, f.data()), 0u);
    EXPECT_EQ(f[2] | (f[3] << 8), 42);
    f.resize(4 + 84);
    Block d3;
    hivoice_dec_reset(d3.dec(), 3);
    std::vector<int16_t> via3;
    ASSERT_EQ(Decode(d3.dec(), f, &via3), 0u);
    EXPECT_GT(SnrDb(via67, via3), 12.0);

    // Other encoder modes, and a bad frame inside.
    Block other;
    hivoice_enc_reset(other.enc(), 6);
    EXPECT_EQ(hivoice_transcode_frame(other.bytes, f.data()), HIV_ERR_TRANS_MODE);
    EXPECT_EQ(hivoice_transcode_frame(nullptr, f.data()), HIV_ERR_TRANS_NULL);
    EXPECT_EQ(hivoice_transcode_frame(ctx.bytes, nullptr), HIV_ERR_NULL_INPUT);
    std::vector<uint8_t> bad = Frame(0x0200, 40);
    EXPECT_EQ(hivoice_transcode_frame(ctx.bytes, bad.data()), HIV_ERR_DEC_FRAME_TYPE);
}

TEST(HiVoice, Version)
{
    char text[64];
    // The buffer is filled with 'x', so the string compare passes only if the call writes the
    // terminator itself.
    memset(text, 'x', sizeof text);
    EXPECT_EQ(hivoice_get_version(text), 0);
    EXPECT_STREQ(text, "HI_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0");
    EXPECT_EQ(hivoice_get_version(nullptr), -1);
}

}  // namespace
