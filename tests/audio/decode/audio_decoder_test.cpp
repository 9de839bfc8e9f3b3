// CAudioDecoder: every code of its table, output sizes, buffer ownership, DecodeG726 with its
// four rates and size messages, and the limits on payloads (no read past a payload, no write
// past the work buffer, no work buffer handed out after a failed voice frame).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "audio/decode/audio_decoder.h"
#include "audio/decode/codecs/g711.h"
#include "audio/decode/codecs/hi_voice.h"
#include "audio/decode/codecs/ima_adpcm.h"
#include "audio/decode/g723coder.h"
#include "audio_test_data.h"
#include "support/debug_capture.h"

namespace {

using namespace audio_test;

// A payload in an exact-size heap block, so that a read past its end faults under the
// sanitizers.
class Payload {
public:
    // Allocates exactly bytes.size() bytes, or one byte for an empty vector, so data() is never
    // null while size() still reports 0.
    explicit Payload(const std::vector<uint8_t>& bytes)
        : m_size(bytes.size()), m_data(new uint8_t[bytes.size() ? bytes.size() : 1])
    {
        // The copy is skipped for an empty vector, whose data() need not point anywhere.
        if (!bytes.empty())
            memcpy(m_data.get(), bytes.data(), bytes.size());
    }
    const uint8_t* data() const { return m_data.get(); }
    // Narrowed to int because Decode and DecodeG726 take the payload length as an int.
    int size() const { return static_cast<int>(m_size); }

private:
    // The real byte count, which is 0 for an empty payload even though the block holds one byte.
    size_t m_size;
    std::unique_ptr<uint8_t[]> m_data;
};

// The two outputs that Decode and DecodeG726 fill. They start at null and 0, so a call that leaves
// them untouched reads as no output.
struct Result {
    uint8_t* out = nullptr;
    int len = 0;
};

class AudioDecoderTest : public ::testing::Test {
protected:
    // Heap-allocated, so that a write past m_WorkBuf (the last member) faults too.
    std::unique_ptr<CAudioDecoder> dec{new CAudioDecoder};

    // The Payload is destroyed on return, so r.out may only point at the work buffer or a newly
    // allocated one. Tests such as PcmIsCopiedUnchanged read r.out afterwards and depend on that.
    Result Decode(uint32_t codec, const std::vector<uint8_t>& bytes)
    {
        Payload p(bytes);
        Result r;
        dec->Decode(codec, p.data(), p.size(), &r.out, &r.len);
        return r;
    }
    // Always passes PAVO_AUDIO_G726_MULTI; only the rate and the payload vary.
    Result DecodeG726(int bitrate, const std::vector<uint8_t>& bytes)
    {
        Payload p(bytes);
        Result r;
        dec->DecodeG726(PAVO_AUDIO_G726_MULTI, bitrate, p.data(), p.size(), &r.out, &r.len);
        return r;
    }
    // Checks the half-open range [m_WorkBuf, m_WorkBuf + WORK_BUF_BYTES), so a pointer to the byte
    // just past the buffer counts as outside it.
    bool InWorkBuf(const uint8_t* p) const
    {
        return p >= dec->m_WorkBuf && p < dec->m_WorkBuf + CAudioDecoder::WORK_BUF_BYTES;
    }
    // What the media object does with a result nobody took.
    void Release(Result& r) { dec->ReleaseBuffer(&r.out); }

    // Copies r.len / 2 samples, so an odd length drops its last byte (PCM length 321 gives 160
    // samples). A null out with a nonzero length gives that many zeros, as in the unknown G726
    // rate case.
    static std::vector<int16_t> Samples(const Result& r)
    {
        std::vector<int16_t> s(r.len / 2);
        if (r.out)
            memcpy(s.data(), r.out, s.size() * 2);
        return s;
    }
};

// Deterministic pseudorandom bytes from xorshift32 steps, keeping the low byte of each state. The
// same n and seed always give the same bytes, which lets a test rebuild its input for a reference
// decode.
std::vector<uint8_t> Bytes(size_t n, int seed = 1)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 2463534242u * static_cast<uint32_t>(seed);
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

// Builds a frame with a 4-byte little-endian header (type, then the word count w), followed by the
// payload cut or zero-padded to 2*w bytes. VoiceFrame(80, 160 bytes) is 164 bytes long.
std::vector<uint8_t> VoiceFrame(int w, const std::vector<uint8_t>& payload, int type = 0x0100)
{
    std::vector<uint8_t> f = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                              static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    // Both pads and cuts, so a payload that does not match w still gives a frame of exactly 4 +
    // 2*w bytes.
    f.resize(4 + 2 * w);
    return f;
}

// Output length and buffer kind of every code (n = payload bytes).
TEST_F(AudioDecoderTest, OutputSizesAndBuffersOfEveryCode)
{
    // Worked lengths: HDR32 with 80 payload bytes gives 80*2 samples, or 320 bytes. G726_32K with
    // 100 bytes gives 200 samples, or 400 bytes. DVI4_BLOCK with 512 bytes gives two 505-sample
    // blocks (2020 bytes), while 300 bytes gives one block and drops 44 bytes. G723 at 25 bytes
    // gives 200/3 codes, rounded down to 66 samples (132 bytes), and 26 bytes gives 69 samples
    // (138 bytes).
    const struct {
        uint32_t codec;
        int n;
        int len;
        bool work_buf;
    } cases[] = {
        {PAVO_AUDIO_DVI4_HDR32, 32 + 80, 320, true},
        {PAVO_AUDIO_DVI4_HDR32, 32, 0, true},
        {PAVO_AUDIO_G726_32K, 100, 400, false},
        {PAVO_AUDIO_G711U, 160, 320, true},
        {PAVO_AUDIO_G711U, 0, 0, true},
        {PAVO_AUDIO_DVI4_HDR64, 64 + 80, 320, false},
        {PAVO_AUDIO_DVI4_HDR64_ALT, 64 + 81, 324, false},
        {PAVO_AUDIO_DVI4_BLOCK, 512, 2020, false},
        {PAVO_AUDIO_DVI4_BLOCK, 300, 1010, false},
        {PAVO_AUDIO_G723_WIDE, 24, 128, false},
        {PAVO_AUDIO_G723_KESSRA, 24, 128, false},
        {PAVO_AUDIO_G723_KESSRA, 25, 132, false},
        {PAVO_AUDIO_G723_KESSRA, 26, 138, false},
        {PAVO_AUDIO_PCM_QUILL, 321, 321, false},
        {PAVO_AUDIO_G711U_EX, 160, 320, false},
    };
    for (const auto& c : cases) {
        Result r = Decode(c.codec, Bytes(c.n, c.n));
        EXPECT_EQ(r.len, c.len) << AudioCodecName(c.codec) << " n " << c.n;
        // The buffer kind is checked only when there is output or a work-buffer result is
        // expected. An empty result from a code that allocates may be null, so it is not checked,
        // while G711U with n = 0 must still point into the work buffer.
        if (c.len > 0 || c.work_buf) {
            EXPECT_EQ(InWorkBuf(r.out), c.work_buf) << AudioCodecName(c.codec) << " n " << c.n;
        }
        // Decode records the last code it was given, whatever that code produced.
        EXPECT_EQ(dec->m_nCodec, c.codec);
        Release(r);   // frees the new buffers; leaves the work buffer alone
    }
}

TEST_F(AudioDecoderTest, SampleRatesAndNames)
{
    // G726_MULTI has a name but a rate of 0. The three unknown codes have rate 0 and a null name,
    // and so does the code 0.
    const struct { uint32_t codec; int rate; const char* name; } cases[] = {
        {PAVO_AUDIO_DVI4_HDR32, 8000, "DVI4_HDR32"}, {PAVO_AUDIO_G726_32K, 8000, "G726_32K"},
        {PAVO_AUDIO_G711U, 8000, "G711U"}, {PAVO_AUDIO_DVI4_HDR64, 8000, "DVI4_HDR64"},
        {PAVO_AUDIO_DVI4_BLOCK, 8000, "DVI4_BLOCK"}, {PAVO_AUDIO_G723_WIDE, 16000, "G723_WIDE"},
        {PAVO_AUDIO_G723_KESSRA, 8000, "G723_Kessra"}, {PAVO_AUDIO_PCM_QUILL, 16000, "PCM_Quill"},
        {PAVO_AUDIO_DVI4_HDR64_ALT, 8000, "DVI4_HDR64_ALT"},
        {PAVO_AUDIO_DVI4_HISILICON, 8000, "DVI4_HISILICON"},
        {PAVO_AUDIO_G711U_HISILICON, 8000, "G711U_HISILICON"},
        {PAVO_AUDIO_G726_MULTI, 0, "G726_MULTI"}, {PAVO_AUDIO_G711U_EX, 8000, "G711U_EX"},
        {0, 0, nullptr}, {0x20000000u, 0, nullptr}, {0x00030000u, 0, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(AudioCodecSampleRate(c.codec), c.rate) << std::hex << c.codec;
        if (c.name) {
            EXPECT_STREQ(AudioCodecName(c.codec), c.name);
        } else {
            EXPECT_EQ(AudioCodecName(c.codec), nullptr);
        }
    }
}

TEST_F(AudioDecoderTest, UnknownCodeLeavesTheOutputsAlone)
{
    uint8_t marker = 0;
    const std::vector<uint8_t> data = Bytes(100);
    // Covers 0 and codes above the known ones, including one with only the top bit set. Each must
    // leave both outputs exactly as they were.
    for (uint32_t codec : {0u, 0x00030000u, 0x20000000u, 0x80000000u}) {
        uint8_t* out = &marker;
        int len = 1234;
        dec->Decode(codec, data.data(), 100, &out, &len);
        EXPECT_EQ(out, &marker);
        EXPECT_EQ(len, 1234);
        EXPECT_EQ(dec->m_nCodec, codec);
        dec->ReleaseBuffer(&out);   // nothing to free for an unknown code
        EXPECT_EQ(out, &marker);
    }
    // G726_MULTI belongs to DecodeG726: Decode leaves the outputs alone for it too.
    uint8_t* out = &marker;
    int len = 1234;
    // Decode does not handle the multi-rate code; only DecodeG726 does.
    dec->Decode(PAVO_AUDIO_G726_MULTI, data.data(), 100, &out, &len);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(len, 1234);
}

TEST_F(AudioDecoderTest, MulawCodesExpandInTheWorkBufferOrANewOne)
{
    // All 256 mu-law codes in order, so s[i] is the expansion of code i.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    for (uint32_t codec : {PAVO_AUDIO_G711U, PAVO_AUDIO_G711U_EX}) {
        Result r = Decode(codec, all);
        ASSERT_EQ(r.len, 512);
        const std::vector<int16_t> s = Samples(r);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(s[i], pavo_g711_ulaw_to_linear(static_cast<uint8_t>(i)));
        // Fixed points of the table: 0xFF is silence and 0x00 and 0x80 are the two extremes.
        EXPECT_EQ(s[0xFF], 0);
        EXPECT_EQ(s[0x00], -32124);
        EXPECT_EQ(s[0x80], 32124);
        Release(r);
    }
    std::vector<uint8_t> codes, ref;
    ASSERT_TRUE(ReadFile(DataPath("speech.ulaw"), &codes));
    ASSERT_TRUE(ReadFile(DataPath("speech_ulaw_ref.s16"), &ref));
    std::vector<int16_t> out;
    // The file is fed in 160-byte payloads, each of which must give 320 bytes. Samples copies each
    // result before the next Decode reuses the same work buffer.
    for (size_t off = 0; off < codes.size(); off += 160) {
        Result r = Decode(PAVO_AUDIO_G711U, std::vector<uint8_t>(codes.begin() + off, codes.begin() + off + 160));
        const std::vector<int16_t> s = Samples(r);
        out.insert(out.end(), s.begin(), s.end());
    }
    // FirstDifference returns -1 when the two streams match sample for sample.
    EXPECT_EQ(FirstDifference(out, ToSamples(ref)), -1);
}

// The state comes from header bytes H-4..H-2; the second state at H-8..H-6 is ignored.
TEST_F(AudioDecoderTest, HeaderAdpcmTakesTheStateFromTheLastFourHeaderBytes)
{
    // The same layout is checked for both header sizes. Only the offset of the state bytes moves
    // with h.
    for (int h : {32, 64}) {
        std::vector<uint8_t> data = Bytes(h + 80, h);
        // Bytes H-4 and H-3 form the predictor as a little-endian int16: 0xF010 is -4080. Byte H-2
        // is the step index.
        data[h - 4] = 0x10;
        data[h - 3] = 0xF0;    // predictor -4080
        data[h - 2] = 33;
        // The copy differs only in the earlier state bytes, so equal output proves those bytes are
        // ignored.
        std::vector<uint8_t> other = data;
        other[h - 8] = 0x55;
        other[h - 7] = 0x11;
        other[h - 6] = 70;
        const uint32_t codec = h == 32 ? PAVO_AUDIO_DVI4_HDR32 : PAVO_AUDIO_DVI4_HDR64;
        Result a = Decode(codec, data);
        const std::vector<int16_t> sa = Samples(a);
        Release(a);
        Result b = Decode(codec, other);
        const std::vector<int16_t> sb = Samples(b);
        Release(b);
        ASSERT_EQ(sa.size(), 160u);
        EXPECT_EQ(sa, sb);
        // Decoding is checked against the reference nibble decoder, starting from the header
        // state.
        ADPCMState st{-4080, 33};
        for (int i = 0; i < 80; ++i) {
            // The low nibble of each byte is decoded before the high one, and the state runs on
            // across all 80 bytes.
            EXPECT_EQ(sa[2 * i], DecodeADPCMC(data[h + i] & 15, &st)) << i;
            EXPECT_EQ(sa[2 * i + 1], DecodeADPCMC(data[h + i] >> 4, &st)) << i;
        }
    }
}

// Payload bytes after the header that do not fill a group of 8 still give two samples each;
// nothing past the payload is read.
TEST_F(AudioDecoderTest, HeaderAdpcmDecodesAPartialGroupByteByByte)
{
    // 32 header bytes and 13 payload bytes, which is one full group of 8 and a tail of 5. The tail
    // must still give 2 samples per byte.
    std::vector<uint8_t> data = Bytes(32 + 13, 7);
    data[30] = 10;
    Result r = Decode(PAVO_AUDIO_DVI4_HDR32, data);
    // 13 bytes * 2 samples * 2 bytes per sample.
    ASSERT_EQ(r.len, 13 * 4);
    const std::vector<int16_t> s = Samples(r);
    // The predictor comes from bytes 28 and 29 (h-4 and h-3 for h = 32), and the index is the 10
    // written into byte 30.
    ADPCMState st{static_cast<int16_t>(data[28] | (data[29] << 8)), 10};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(s[2 * i], DecodeADPCMC(data[32 + i] & 15, &st));
        EXPECT_EQ(s[2 * i + 1], DecodeADPCMC(data[32 + i] >> 4, &st));
    }
}

TEST_F(AudioDecoderTest, HeaderAdpcmShorterThanItsHeaderYieldsNothing)
{
    // Includes HDR64 with exactly 64 bytes: a header with no payload still yields nothing.
    const struct { uint32_t codec; int n; } cases[] = {
        {PAVO_AUDIO_DVI4_HDR32, 0}, {PAVO_AUDIO_DVI4_HDR32, 31}, {PAVO_AUDIO_DVI4_HDR64, 1},
        {PAVO_AUDIO_DVI4_HDR64, 63}, {PAVO_AUDIO_DVI4_HDR64_ALT, 10}, {PAVO_AUDIO_DVI4_HDR64, 64}};
    for (const auto& c : cases) {
        Result r;
        // Outputs are preset to a non-null pointer and 99, so the test proves that Decode writes
        // null and 0 rather than leaving them, unlike the unknown-code case.
        r.out = reinterpret_cast<uint8_t*>(&r);
        r.len = 99;
        Payload p(Bytes(c.n));
        dec->Decode(c.codec, p.data(), p.size(), &r.out, &r.len);
        EXPECT_EQ(r.out, nullptr) << AudioCodecName(c.codec) << " n " << c.n;
        EXPECT_EQ(r.len, 0) << AudioCodecName(c.codec) << " n " << c.n;
        Release(r);
    }
}

TEST_F(AudioDecoderTest, BlocksDecodeLikeTheBlockDecoderAndDropAPartialBlock)
{
    std::vector<uint8_t> data, ref_bytes;
    ASSERT_TRUE(ReadFile(DataPath("speech_ima.bin"), &data));
    // The expected output is each 256-byte block decoded on its own into 505 samples.
    std::vector<int16_t> expected(505 * 3);
    for (int b = 0; b < 3; ++b)
        pavo_ima_adpcm_decode_block(data.data() + 256 * b, 256, 1, expected.data() + 505 * b);
    // Three full blocks plus 255 bytes. The partial block is dropped, so the length is 3 * 1010
    // bytes.
    Result r = Decode(PAVO_AUDIO_DVI4_BLOCK, std::vector<uint8_t>(data.begin(), data.begin() + 3 * 256 + 255));
    EXPECT_EQ(r.len, 3 * 1010);
    EXPECT_EQ(Samples(r), expected);
    Release(r);
    // Fewer than 256 bytes holds no full block, so the result is null with length 0.
    Result none = Decode(PAVO_AUDIO_DVI4_BLOCK, Bytes(255));
    EXPECT_EQ(none.len, 0);
    EXPECT_EQ(none.out, nullptr);
}

TEST_F(AudioDecoderTest, G723CodesGoThroughTheModulesCoder)
{
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726le_24.g726"), &codes));
    // The reference decodes the 3-bit codes unpacked with the order flag false, where the G726
    // tests use true.
    const std::vector<int16_t> expected = G726Reference(24, UnpackBits(codes, 3, false), nullptr);
    // Resets the decode state of the global g_G723Coder, so the stream starts from a known state
    // whatever earlier tests decoded.
    pavo_g726_init_state(&g_G723Coder.m_DecState);
    std::vector<int16_t> out;
    for (size_t off = 0; off < codes.size(); off += 60) {
        // Even 60-byte chunks use KESSRA and odd ones use WIDE. A match with one continuous
        // reference decode shows both codes carry one shared state. Each 60 bytes gives 160 codes,
        // or 320 bytes.
        Result r = Decode(off % 120 ? PAVO_AUDIO_G723_WIDE : PAVO_AUDIO_G723_KESSRA,
                          std::vector<uint8_t>(codes.begin() + off, codes.begin() + off + 60));
        ASSERT_EQ(r.len, 320);
        const std::vector<int16_t> s = Samples(r);
        out.insert(out.end(), s.begin(), s.end());
        Release(r);
    }
    EXPECT_EQ(FirstDifference(out, expected), -1);
}

TEST_F(AudioDecoderTest, PcmIsCopiedUnchanged)
{
    // An odd length (641) shows PCM is copied byte for byte, not sample by sample.
    const std::vector<uint8_t> data = Bytes(641, 3);
    Result r = Decode(PAVO_AUDIO_PCM_QUILL, data);
    ASSERT_EQ(r.len, 641);
    EXPECT_EQ(std::vector<uint8_t>(r.out, r.out + 641), data);
    Release(r);
    // An empty payload gives null and 0, not an empty allocation.
    Result none = Decode(PAVO_AUDIO_PCM_QUILL, {});
    EXPECT_EQ(none.out, nullptr);
    EXPECT_EQ(none.len, 0);
}

TEST_F(AudioDecoderTest, G726At32kDecodesHighNibbleFirstWithTheSharedState)
{
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726_32.g726"), &codes));
    // The flag true unpacks the high nibble of each byte first.
    const std::vector<int16_t> expected = G726Reference(32, UnpackBits(codes, 4, true), nullptr);
    // G726_32K and G726_MULTI at 32 kbit/s take turns on the one state.
    std::vector<int16_t> out;
    for (size_t off = 0, k = 0; off < codes.size(); off += 160, ++k) {
        const std::vector<uint8_t> part(codes.begin() + off, codes.begin() + off + 160);
        // The two entry points alternate on 160-byte chunks; each chunk gives 320 codes, or 640
        // bytes.
        Result r = k % 2 ? Decode(PAVO_AUDIO_G726_32K, part) : DecodeG726(32, part);
        ASSERT_EQ(r.len, 640);
        const std::vector<int16_t> s = Samples(r);
        out.insert(out.end(), s.begin(), s.end());
        Release(r);
    }
    EXPECT_EQ(FirstDifference(out, expected), -1);
}

// Fixture parameterized by the G726 rate in kbit/s.
class G726MultiTest : public AudioDecoderTest, public ::testing::WithParamInterface<int> {};

// The whole speech stream in 100 ms payloads equals spandsp's decoding within 14 bits and the
// Annex A limit beyond.
TEST_P(G726MultiTest, SpeechInHundredMillisecondPayloads)
{
    const int rate = GetParam();
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726_" + std::to_string(rate) + ".g726"), &codes));
    int outside = 0;
    // outside counts the reference samples that reach past the range named above. It must be
    // nonzero, so the stream really tests the limit.
    const std::vector<int16_t> expected = G726Reference(rate, UnpackBits(codes, rate / 8, true), &outside);
    EXPECT_GT(outside, 0);
    // 100 ms of codes: rate/8 bits per code at 800 codes. At 16 kbit/s that is 200 bytes, and at
    // 40 kbit/s it is 500 bytes. Every chunk gives 800 samples, or 1600 bytes.
    const size_t chunk = 100 * rate / 8;
    std::vector<int16_t> out;
    for (size_t off = 0; off < codes.size(); off += chunk) {
        Result r = DecodeG726(rate, std::vector<uint8_t>(codes.begin() + off, codes.begin() + off + chunk));
        ASSERT_EQ(r.len, 1600);
        const std::vector<int16_t> s = Samples(r);
        out.insert(out.end(), s.begin(), s.end());
        Release(r);
    }
    EXPECT_EQ(FirstDifference(out, expected), -1);
}

INSTANTIATE_TEST_SUITE_P(Rates, G726MultiTest, ::testing::Values(16, 24, 32, 40),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Names the instances, for example 16kbps and 40kbps.
                             return std::to_string(i.param) + "kbps";
                         });

TEST_F(AudioDecoderTest, G726MultiOutputLengthsAndSizeMessages)
{
    const struct {
        // decoded_bytes is how much of the payload should really be decoded: at most one 100 ms
        // frame (200, 300, 400 or 500 bytes). A payload past that cap must print the size message
        // once. At 32 kbit/s the length follows the payload (420 bytes gives 1680 bytes, 10 gives
        // 40), while the other rates always give 1600.
        int rate, n, len, decoded_bytes;
        const char* message;
    } cases[] = {
        {16, 120, 1600, 120, nullptr},
        {16, 250, 1600, 200, "[Pavo3] G726 16Kbps Size Error\n"},
        {24, 300, 1600, 300, nullptr},
        {24, 301, 1600, 300, "[Pavo3] G726 24Kbps Size Error\n"},
        {32, 400, 1600, 400, nullptr},
        {32, 420, 1680, 400, "[Pavo3] G726 32Kbps Size Error\n"},
        {32, 10, 40, 10, nullptr},
        {40, 500, 1600, 500, nullptr},
        {40, 777, 1600, 500, "[Pavo3] G726 40Kbps Size Error\n"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = Bytes(c.n, c.rate);
        // A separate decoder decodes only decoded_bytes from a fresh state, which gives the
        // expected samples.
        CAudioDecoder ref;
        Result expected;
        ref.DecodeG726(PAVO_AUDIO_G726_MULTI, c.rate, data.data(), c.decoded_bytes, &expected.out,
                       &expected.len);
        const std::vector<int16_t> want = Samples(expected);
        ref.ReleaseBuffer(&expected.out);

        DebugCapture capture;
        // Also fresh, so it starts in the same state as ref and the two outputs are comparable.
        CAudioDecoder fresh;
        Payload p(data);
        Result r;
        fresh.DecodeG726(PAVO_AUDIO_G726_MULTI, c.rate, p.data(), p.size(), &r.out, &r.len);
        EXPECT_EQ(r.len, c.len) << c.rate << " / " << c.n;
        std::vector<int16_t> got = Samples(r);
        // Samples past the decoded ones are silent.
        const size_t decoded = static_cast<size_t>(c.decoded_bytes) * 8 / (c.rate / 8);
        for (size_t i = decoded; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0) << c.rate << " / " << c.n << " at " << i;
        // Trims to the shorter vector before comparing, since the 32 kbit/s case gives more
        // samples than the reference.
        got.resize(want.size() < got.size() ? want.size() : got.size());
        EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + decoded),
                  std::vector<int16_t>(want.begin(), want.begin() + decoded));
        if (c.message) {
            ASSERT_EQ(capture.lines().size(), 1u) << c.rate;
            EXPECT_EQ(capture.lines()[0], c.message);
        } else {
            EXPECT_TRUE(capture.lines().empty()) << c.rate;
        }
        fresh.ReleaseBuffer(&r.out);
    }
}

TEST_F(AudioDecoderTest, G726MultiAt16kLeavesTheTailSilent)
{
    // 120 bytes of 2-bit codes is 480 samples (960 bytes). The remaining 640 bytes of the fixed
    // 1600 must be zero.
    Result r = DecodeG726(16, Bytes(120, 9));
    ASSERT_EQ(r.len, 1600);
    const std::vector<uint8_t> bytes(r.out, r.out + 1600);
    for (int i = 960; i < 1600; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    int nonzero = 0;
    for (int i = 0; i < 960; ++i)
        nonzero += bytes[i] != 0;
    // More than 100 nonzero bytes show the decoded part is not silence itself.
    EXPECT_GT(nonzero, 100);
    Release(r);
}

TEST_F(AudioDecoderTest, G726MultiAtAnUnknownRateGivesASilentNullFrame)
{
    // Each unsupported rate gives a null pointer with the full 1600-byte length. Samples therefore
    // reads it as 800 zeros, and releasing a null output must be harmless.
    for (int rate : {0, 8, 48, 64, -16}) {
        Result r = DecodeG726(rate, Bytes(100));
        EXPECT_EQ(r.out, nullptr) << rate;
        EXPECT_EQ(r.len, 1600) << rate;
        Release(r);
    }
}

TEST_F(AudioDecoderTest, DecodeG726IgnoresOtherCodes)
{
    uint8_t marker = 0;
    uint8_t* out = &marker;
    int len = 7;
    const std::vector<uint8_t> data = Bytes(100);
    // A code other than the multi-rate one leaves both outputs alone, but m_nCodec still records
    // it.
    dec->DecodeG726(PAVO_AUDIO_G726_32K, 32, data.data(), 100, &out, &len);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(len, 7);
    EXPECT_EQ(dec->m_nCodec, PAVO_AUDIO_G726_32K);
}

// A last partial group of 3 or 5 bytes gives the code words whose bits it completes, and no
// byte past the payload is read.
TEST_F(AudioDecoderTest, G726MultiPartialGroups)
{
    // At 24 kbit/s, 3 bytes hold 8 codes. 4 bytes is 32 bits, giving 10 whole codes, 5 bytes gives
    // 13 and 1 byte gives 2. At 40 kbit/s, 7 bytes is 56 bits and gives 11 codes, 9 bytes gives 14
    // and 1 byte gives 1.
    const struct { int rate, n, codes; } cases[] = {
        {24, 4, 10}, {24, 5, 13}, {24, 1, 2}, {40, 7, 11}, {40, 1, 1}, {40, 9, 14}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = Bytes(c.n, c.n);
        const std::vector<uint8_t> codes = UnpackBits(data, c.rate / 8, true);
        ASSERT_EQ(codes.size(), static_cast<size_t>(c.codes));
        const std::vector<int16_t> expected = G726Reference(c.rate, codes, nullptr);
        CAudioDecoder fresh;
        Payload p(data);
        Result r;
        fresh.DecodeG726(PAVO_AUDIO_G726_MULTI, c.rate, p.data(), p.size(), &r.out, &r.len);
        // The length stays at 1600 however few codes there are; every sample past the codes must
        // be zero.
        ASSERT_EQ(r.len, 1600);
        std::vector<int16_t> s = Samples(r);
        for (size_t i = codes.size(); i < s.size(); ++i)
            ASSERT_EQ(s[i], 0);
        s.resize(codes.size());
        EXPECT_EQ(s, expected) << c.rate << " / " << c.n;
        fresh.ReleaseBuffer(&r.out);
    }
}

// Outputs made in the work buffer never pass its 40960 bytes: larger payloads are cut.
TEST_F(AudioDecoderTest, NothingIsWrittenPastTheWorkBuffer)
{
    // The work buffer holds 40960 bytes, or 20480 samples. 20480 mu-law bytes fill it exactly.
    // 10240 HDR32 payload bytes give 4 bytes each. 40 blocks give 40400 bytes, while a 41st block
    // would reach 41410 and is dropped. 7680 G723 bytes give 20480 3-bit codes. Cut cases still
    // return output and log the error line.
    const struct { uint32_t codec; int n; int len; bool cut; } cases[] = {
        {PAVO_AUDIO_G711U, 20480, 40960, false},
        {PAVO_AUDIO_G711U, 20481, 40960, true},
        {PAVO_AUDIO_G711U, 100000, 40960, true},
        {PAVO_AUDIO_DVI4_HDR32, 32 + 10240, 40960, false},
        {PAVO_AUDIO_DVI4_HDR32, 32 + 10241, 40960, true},
        {PAVO_AUDIO_DVI4_HDR64, 64 + 10241, 40960, true},
        {PAVO_AUDIO_DVI4_HDR64_ALT, 64 + 20000, 40960, true},
        {PAVO_AUDIO_DVI4_BLOCK, 256 * 40, 40400, false},
        {PAVO_AUDIO_DVI4_BLOCK, 256 * 41, 40400, true},
        {PAVO_AUDIO_G723_WIDE, 7680, 40960, false},
        {PAVO_AUDIO_G723_KESSRA, 7681, 40960, true},
        {PAVO_AUDIO_G723_KESSRA, 30000, 40960, true},
    };
    for (const auto& c : cases) {
        DebugCapture capture;
        Result r = Decode(c.codec, Bytes(c.n, 5));
        EXPECT_EQ(r.len, c.len) << AudioCodecName(c.codec) << " n " << c.n;
        EXPECT_NE(r.out, nullptr);
        EXPECT_EQ(capture.Contains("[Pavo3 Err] CAudioDecoder::Decode"), c.cut)
            << AudioCodecName(c.codec) << " n " << c.n;
        Release(r);
    }
    // The first 20480 samples of a cut mu-law payload are the payload's.
    const std::vector<uint8_t> big = Bytes(20481, 11);
    Result r = Decode(PAVO_AUDIO_G711U, big);
    const std::vector<int16_t> s = Samples(r);
    for (int i = 0; i < 20480; i += 997)
        EXPECT_EQ(s[i], pavo_g711_ulaw_to_linear(big[i]));
}

TEST_F(AudioDecoderTest, TwoHiSiliconFramesDecodeToBothFramesSamples)
{
    // Bytes 4 to 6 are the first payload bytes after each frame's 4-byte header.
    std::vector<uint8_t> a = VoiceFrame(80, Bytes(160, 21)), b = VoiceFrame(80, Bytes(160, 22));
    for (auto* f : {&a, &b}) {
        (*f)[4] = 0x00;   // predictor 0x0400, index 12
        (*f)[5] = 0x04;
        (*f)[6] = 12;
    }
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Mode 3 is used for the DVI4 code and mode 2 for the mu-law code.
    for (int mode : {3, 2}) {
        const uint32_t codec = mode == 3 ? PAVO_AUDIO_DVI4_HISILICON : PAVO_AUDIO_G711U_HISILICON;
        std::vector<int16_t> expected;
        for (auto* f : {&a, &b}) {
            alignas(8) uint8_t state[HIV_STATE_BYTES];
            // Each reference frame is decoded from a freshly reset state, so a match means the
            // decoder treats each frame on its own.
            hivoice_dec_reset(state, mode);
            int16_t out[HIV_MAX_SAMPLES];
            int16_t n = 0;
            // A return of 0 is required for every reference frame to count.
            ASSERT_EQ(hivoice_decode_frame(state, f->data(), f->size(), out, HIV_MAX_SAMPLES, &n), 0u);
            expected.insert(expected.end(), out, out + n);
        }
        Result r = Decode(codec, both);
        // Voice frames are decoded into a new buffer, not the work buffer.
        EXPECT_FALSE(InWorkBuf(r.out));
        EXPECT_EQ(r.len, static_cast<int>(expected.size() * 2)) << mode;
        EXPECT_EQ(Samples(r), expected) << mode;
        Release(r);
    }
}

// A refused frame ends the payload: the frames before it are the output, in a new buffer, and
// with none before it there is no output at all; the work buffer is never handed out.
TEST_F(AudioDecoderTest, AFailedVoiceFrameNeverHandsOutTheWorkBuffer)
{
    const std::vector<uint8_t> good = VoiceFrame(80, Bytes(160, 31));
    // The bad frames are: a wrong type (0x0200), an odd word count (81), zero words, a 164-byte
    // frame cut to 100 bytes, and a 3-byte payload shorter than any header. A good frame gives 160
    // samples, or 320 bytes.
    const std::vector<uint8_t> bad_type = VoiceFrame(80, Bytes(160, 32), 0x0200);
    const std::vector<uint8_t> bad_size = VoiceFrame(81, Bytes(162, 33));
    const std::vector<uint8_t> empty = VoiceFrame(0, {});
    std::vector<uint8_t> truncated = good;
    truncated.resize(100);
    const struct { std::vector<std::vector<uint8_t>> frames; int len; } cases[] = {
        {{bad_type}, 0},
        {{bad_size, good}, 0},
        {{empty}, 0},
        {{truncated}, 0},
        {{{0x00, 0x01, 0x50}}, 0},
        {{good, bad_type, good}, 320},
        {{good, good, bad_size}, 640},
        {{good, truncated}, 320},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> payload;
        for (const auto& f : c.frames)
            payload.insert(payload.end(), f.begin(), f.end());
        DebugCapture capture;
        Result r = Decode(PAVO_AUDIO_G711U_HISILICON, payload);
        EXPECT_EQ(r.len, c.len) << payload.size();
        EXPECT_FALSE(InWorkBuf(r.out));
        if (c.len == 0) {
            EXPECT_EQ(r.out, nullptr);
        } else {
            EXPECT_NE(r.out, nullptr);
        }
        // Every case here, including a partial success, logs a message naming the failing frame.
        EXPECT_TRUE(capture.Contains("voice frame at byte")) << payload.size();
        Release(r);
    }
}

TEST_F(AudioDecoderTest, VoiceFramesStopAtTheWorkBuffer)
{
    // 42 frames of 480 samples fill 40320 bytes; the 43rd would pass 40960 and is refused.
    std::vector<uint8_t> payload;
    // Each frame is VoiceFrame(240, ...), 484 bytes, and 43 of them go into one payload.
    for (int i = 0; i < 43; ++i) {
        const std::vector<uint8_t> f = VoiceFrame(240, Bytes(480, 40 + i));
        payload.insert(payload.end(), f.begin(), f.end());
    }
    Result r = Decode(PAVO_AUDIO_G711U_HISILICON, payload);
    // Only the frames that fit are kept, and the overflowing one ends decoding like a refused
    // frame.
    EXPECT_EQ(r.len, 42 * 960);
    Release(r);
}

TEST_F(AudioDecoderTest, NegativeOrNullPayloadsYieldNothing)
{
    for (uint32_t codec : {PAVO_AUDIO_G711U, PAVO_AUDIO_G711U_EX, PAVO_AUDIO_DVI4_HDR32,
                           PAVO_AUDIO_DVI4_HDR64, PAVO_AUDIO_DVI4_BLOCK, PAVO_AUDIO_G723_WIDE,
                           PAVO_AUDIO_PCM_QUILL, PAVO_AUDIO_DVI4_HISILICON, PAVO_AUDIO_G726_32K}) {
        // Two negative lengths with a non-null pointer, and a positive length with a null pointer.
        // Every code listed must report length 0.
        for (int n : {-1, -100000, 50}) {
            Result r;
            dec->Decode(codec, n == 50 ? nullptr : reinterpret_cast<const uint8_t*>("x"), n, &r.out, &r.len);
            EXPECT_EQ(r.len, 0) << AudioCodecName(codec) << " " << n;
            Release(r);
        }
    }
}

}  // namespace
