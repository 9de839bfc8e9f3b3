// The seven HI_VOICE_ exports: present in the module under their own names, listed in the
// .def file of Pavo.dll, and working through the exported entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "pavo.h"

namespace {

// The seven names every check below walks through: the module test looks each one up with dlsym,
// and the .def test looks for each on its own line.
const char* const kNames[] = {"HI_VOICE_EncodeFrame", "HI_VOICE_DecodeFrame",
                              "HI_VOICE_EncReset", "HI_VOICE_DecReset",
                              "HI_VOICE_GetVersion", "HI_VOICE_TransCodeFrame",
                              "HI_VOICE_TransCodeReset"};

// The module is opened by path with RTLD_NOW, so every symbol is resolved at load time and each
// name must then resolve. GetVersion is also called through the looked-up pointer, which tests the
// export itself and not a copy linked into the test.
TEST(HiVoiceExports, TheModuleExportsAllSeven)
{
    void* module = dlopen(PAVO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : kNames)
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    // The cast assumes the export takes a writable char buffer and returns int32_t, with 0 for
    // success.
    auto version = reinterpret_cast<int32_t (*)(char*)>(dlsym(module, "HI_VOICE_GetVersion"));
    ASSERT_NE(version, nullptr);
    // The buffer starts zeroed, so the string compare always reads a terminated string.
    char text[64] = {};
    EXPECT_EQ(version(text), 0);
    EXPECT_STREQ(text, "HI_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0");
    dlclose(module);
}

TEST(HiVoiceExports, TheDefFileListsAllSevenInTheVoiceSection)
{
    std::ifstream def(std::string(PAVO_SOURCE_DIR) + "/interface/Pavo.def");
    ASSERT_TRUE(def.good());
    std::stringstream ss;
    ss << def.rdbuf();
    const std::string text = ss.str();
    // Names are searched for only from this section marker on, so a name listed earlier in the
    // file does not count.
    const size_t section = text.find("; voice library (audio/decode)");
    ASSERT_NE(section, std::string::npos);
    for (const char* name : kNames) {
        // Each name must sit on its own line, indented by four spaces, with a newline right after
        // it. A longer name that starts with this one, or anything after the name on that line (a
        // carriage return included), fails the match.
        const size_t at = text.find(std::string("\n    ") + name + "\n", section);
        EXPECT_NE(at, std::string::npos) << name;
    }
}

// Reset, encode, decode and transcode are driven through the public entry points, on
// 8-byte-aligned byte arrays that the caller owns.
TEST(HiVoiceExports, EncodeDecodeResetThroughTheEntryPoints)
{
    alignas(8) uint8_t enc[HI_VOICE_STATE_BYTES], dec[HI_VOICE_STATE_BYTES];
    EXPECT_EQ(HI_VOICE_EncReset(enc, 2), 0u);
    EXPECT_EQ(HI_VOICE_DecReset(dec, 2), 0u);
    EXPECT_EQ(HI_VOICE_DecReset(nullptr, 2), HI_VOICE_ERR_NULL_STATE);
    EXPECT_EQ(HI_VOICE_EncReset(enc, 8), HI_VOICE_ERR_ENC_MODE);
    // The refused mode-8 reset leaves mode 8 stored in the state, so the encoder is reset to mode
    // 2 again before it encodes.
    EXPECT_EQ(HI_VOICE_EncReset(enc, 2), 0u);

    int16_t pcm[160];
    // A ramp from -24000 in steps of 300: i = 0 gives -24000 and i = 159 gives 23700, all within
    // int16.
    for (int i = 0; i < 160; ++i)
        pcm[i] = static_cast<int16_t>((i - 80) * 300);
    // Two header words plus 80 payload words, which is what 160 one-byte mode-2 codes fill, plus
    // four spare words.
    int16_t frame[2 + 80 + 4];
    ASSERT_EQ(HI_VOICE_EncodeFrame(enc, pcm, frame, 160), 0u);
    // Word 0 is the frame type and word 1 the payload length in 16-bit words: 160 codes / 2 = 80.
    EXPECT_EQ(frame[0], 0x0100);
    EXPECT_EQ(frame[1], 80);
    EXPECT_EQ(HI_VOICE_EncodeFrame(enc, pcm, frame, 482), HI_VOICE_ERR_ENC_SIZE);

    int16_t out[HI_VOICE_MAX_SAMPLES];
    int16_t n = -1;
    ASSERT_EQ(HI_VOICE_DecodeFrame(dec, frame, out, &n), 0u);
    ASSERT_EQ(n, 160);
    for (int i = 0; i < 160; ++i)
        EXPECT_NEAR(out[i], pcm[i], 1100) << i;

    // Mode 8 stored and refused by a following decode of a well-formed frame.
    EXPECT_EQ(HI_VOICE_DecReset(dec, 8), HI_VOICE_ERR_DEC_MODE);
    // The stored mode 8 is refused on decode, and the sample count is set to 0.
    EXPECT_EQ(HI_VOICE_DecodeFrame(dec, frame, out, &n), HI_VOICE_ERR_DEC_MODE);
    EXPECT_EQ(n, 0);

    alignas(8) uint8_t ctx[HI_VOICE_TRANSCODE_BYTES];
    EXPECT_EQ(HI_VOICE_TransCodeReset(ctx, 98), 0u);
    EXPECT_EQ(HI_VOICE_TransCodeReset(ctx, 5), HI_VOICE_ERR_TRANS_MODE);
    // A null context gets the transcoding error of its own, not the voice null-state error.
    EXPECT_EQ(HI_VOICE_TransCodeReset(nullptr, 98), HI_VOICE_ERR_TRANS_NULL);
    const int16_t before = frame[2];
    // Mode 98 swaps the two bytes of each payload word in place; only word 2 is checked here. For
    // example, 0x1234 must become 0x3412.
    EXPECT_EQ(HI_VOICE_TransCodeFrame(ctx, frame), 0u);
    EXPECT_EQ(static_cast<uint16_t>(frame[2]),
              static_cast<uint16_t>(((before & 0xFF) << 8) | ((before >> 8) & 0xFF)));
    char text[64];
    EXPECT_EQ(HI_VOICE_GetVersion(text), 0);
    // A null buffer gives -1, not 0.
    EXPECT_EQ(HI_VOICE_GetVersion(nullptr), -1);
}

}  // namespace
