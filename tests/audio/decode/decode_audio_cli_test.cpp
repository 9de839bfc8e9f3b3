// `pavo decode-audio`: WAV output of the decoded payloads, and clear errors with a non-zero
// exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio/decode/codecs/hi_voice.h"
#include "audio_test_data.h"
#include "support/run_pavo.h"

namespace {

using namespace audio_test;

// `pavo decode-audio ARGS`: its exit status and its output.
struct Outcome {
    // The process's exit code as reported by RunPavo.
    int status;
    std::string output;
};

// The arguments go after "decode-audio" as one string, so paths containing spaces would split.
Outcome DecodeAudio(const std::string& args)
{
    const PavoRun run = RunPavo("decode-audio " + args);
    return {run.exitCode, run.output};
}

std::string TempPath(const std::string& name)
{
    // The prefix keeps these files apart from other tests' files in the shared temporary
    // directory.
    return ::testing::TempDir() + "pavo_decode_audio_" + name;
}

// Rate and samples of a 16-bit mono WAV written by the command.
bool ReadWav(const std::string& path, int* rate, std::vector<int16_t>* samples)
{
    std::vector<uint8_t> b;
    if (!ReadFile(path, &b) || b.size() < 44)
        return false;
    // Reads a little-endian 32-bit field. The top byte is widened to uint32_t so that shifting a
    // value of 0x80 or more by 24 does not overflow int.
    auto u32 = [&](size_t i) { return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (uint32_t(b[i + 3]) << 24); };
    // Only the plain 44-byte layout is accepted: a 16-byte fmt chunk followed directly by the data
    // chunk at offset 36.
    if (memcmp(b.data(), "RIFF", 4) || memcmp(b.data() + 8, "WAVEfmt ", 8) || memcmp(b.data() + 36, "data", 4))
        return false;
    // The format tag must be 1 (PCM), the channel count 1, and bits per sample 16.
    if ((b[20] | (b[21] << 8)) != 1 || (b[22] | (b[23] << 8)) != 1 || (b[34] | (b[35] << 8)) != 16)
        return false;
    *rate = static_cast<int>(u32(24));
    // Both sizes must match the file, so 480 samples give a data size of 960 and a RIFF size of
    // 996.
    if (u32(40) != b.size() - 44 || u32(4) != b.size() - 8)
        return false;
    *samples = ToSamples(std::vector<uint8_t>(b.begin() + 44, b.end()));
    return true;
}

TEST(DecodeAudioCommand, MulawFileBecomesAWavOfFfmpegsSamples)
{
    const std::string out = TempPath("ulaw.wav");
    const Outcome o = DecodeAudio("--codec G711U " + DataPath("speech.ulaw") + " -o " + out);
    ASSERT_EQ(o.status, 0) << o.output;
    int rate = 0;
    std::vector<int16_t> s;
    ASSERT_TRUE(ReadWav(out, &rate, &s));
    EXPECT_EQ(rate, 8000);
    std::vector<uint8_t> ref;
    ASSERT_TRUE(ReadFile(DataPath("speech_ulaw_ref.s16"), &ref));
    EXPECT_EQ(FirstDifference(s, ToSamples(ref)), -1);
    remove(out.c_str());
}

TEST(DecodeAudioCommand, G726MultiAndG723AtTheirRates)
{
    std::vector<uint8_t> codes;
    ASSERT_TRUE(ReadFile(DataPath("speech_g726_40.g726"), &codes));
    // The expected output is spandsp's decoding of the file read as 5-bit codes, most significant
    // bits first.
    const std::vector<int16_t> ref40 = G726Reference(40, UnpackBits(codes, 5, true), nullptr);
    const std::string out = TempPath("g726.wav");
    // Here the codec name is lowercase, while the error cases use G726_MULTI; both forms reach the
    // decoder.
    Outcome o = DecodeAudio("--codec g726_multi --bitrate 40 " + DataPath("speech_g726_40.g726") + " -o " + out);
    ASSERT_EQ(o.status, 0) << o.output;
    int rate = 0;
    std::vector<int16_t> s;
    ASSERT_TRUE(ReadWav(out, &rate, &s));
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(FirstDifference(s, ref40), -1);

    // The file holds 30000 bytes of 3-bit codes, which is 80000 samples. Each 300-byte frame is a
    // whole number of 3-byte groups (800 samples), so cutting into frames loses no bits. This
    // codec writes at 16000 Hz.
    o = DecodeAudio("--codec G723_WIDE --frame-bytes 300 " + DataPath("speech_g726le_24.g726") + " -o " + out);
    ASSERT_EQ(o.status, 0) << o.output;
    ASSERT_TRUE(ReadWav(out, &rate, &s));
    EXPECT_EQ(rate, 16000);
    EXPECT_EQ(s.size(), 80000u);
    remove(out.c_str());
}

TEST(DecodeAudioCommand, VoiceFramesAreCutByTheirHeaders)
{
    // Three mode-2 frames of 160, 80 and 240 samples.
    std::vector<uint8_t> file;
    // A caller-held encoder state block of HIV_STATE_BYTES.
    alignas(8) uint8_t state[HIV_STATE_BYTES];
    hivoice_enc_reset(state, 2);
    std::vector<int16_t> pcm(480);
    for (int i = 0; i < 480; ++i)
        pcm[i] = static_cast<int16_t>(i * 50 - 12000);
    for (int n : {160, 80, 240}) {
        uint8_t frame[4 + 480];
        // Every frame encodes the first n ramp samples and takes a 4-byte header plus n bytes.
        ASSERT_EQ(hivoice_encode_frame(state, pcm.data(), frame, n), 0u);
        file.insert(file.end(), frame, frame + 4 + n);
    }
    const std::string in = TempPath("voice.bin"), out = TempPath("voice.wav");
    FILE* f = fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    // No --frame-bytes is given: this codec finds its frame boundaries in the headers, and giving
    // the option is rejected in the error cases below.
    const Outcome o = DecodeAudio("--codec G711U_HISILICON " + in + " -o " + out);
    ASSERT_EQ(o.status, 0) << o.output;
    int rate = 0;
    std::vector<int16_t> s;
    ASSERT_TRUE(ReadWav(out, &rate, &s));
    EXPECT_EQ(rate, 8000);
    // 160 + 80 + 240 samples from the three frames.
    EXPECT_EQ(s.size(), 480u);
    remove(in.c_str());
    remove(out.c_str());
}

TEST(DecodeAudioCommand, ErrorsAreClearAndExitNonZero)
{
    const std::string in = DataPath("speech.ulaw");
    const std::string out = TempPath("err.wav");
    // Each message only has to appear somewhere in the command's output.
    const struct { std::string args; const char* message; } cases[] = {
        {in + " -o " + out, "--codec is required"},
        {"--codec G711U -o " + out, "no input file"},
        {"--codec G711U " + in, "no output file"},
        {"--codec G729 " + in + " -o " + out, "unknown codec name"},
        {"--codec G726_MULTI " + in + " -o " + out, "needs --bitrate"},
        {"--codec G726_MULTI --bitrate 48 " + in + " -o " + out, "needs --bitrate"},
        {"--codec G711U --bitrate 32 " + in + " -o " + out, "G726_MULTI only"},
        {"--codec G711U --frame-bytes 0 " + in + " -o " + out, "positive number"},
        {"--codec G711U --frame-bytes x " + in + " -o " + out, "positive number"},
        {"--codec G711U_HISILICON --frame-bytes 100 " + in + " -o " + out, "frame headers"},
        {"--codec G711U --wobble " + in + " -o " + out, "unknown or incomplete option"},
        {"--codec G711U " + in + " " + in + " -o " + out, "more than one input"},
        {"--codec G711U /nonexistent/in.ulaw -o " + out, "cannot open"},
        {"--codec G711U " + in + " -o /nonexistent/dir/out.wav", "cannot write"},
    };
    for (const auto& c : cases) {
        const Outcome o = DecodeAudio(c.args);
        EXPECT_NE(o.status, 0) << c.args;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << c.args << "\n" << o.output;
    }
    remove(out.c_str());
}

}  // namespace
