// ITU-T G.726 conformance: the G.191 test sequences beside the project (vectors/g726), every
// file, word for word, at 16, 24, 32 and 40 kbit/s, with the reset and the homing conventions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "audio/decode/codecs/g726.h"
#include "audio_test_data.h"

namespace {

using audio_test::VectorDir;

// The initialisation sequences hold 3496 words followed by filler.
const size_t kInitWords = 3496;

bool VectorsPresent()
{
    struct stat st;
    return stat((VectorDir() + "nrm.a").c_str(), &st) == 0;
}

std::vector<int> ReadWords(const std::string& name, size_t limit = 0)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(audio_test::ReadFile(VectorDir() + name, &bytes)) << name;
    std::vector<int> w(bytes.size() / 2);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (limit && w.size() > limit)
        w.resize(limit);
    return w;
}

struct VectorRun {
    bool encoder;
    std::string input;
    int coding;            // G726_CODING_ULAW / G726_CODING_ALAW
    std::string expected;
    std::string init;      // initialisation sequence, "" for the reset state alone
};

// Every case of the sequences' README for one rate.
std::vector<VectorRun> RunsForRate(int rate)
{
    const std::string R = std::to_string(rate);
    const int A = G726_CODING_ALAW, M = G726_CODING_ULAW;
    std::vector<VectorRun> runs;
    for (const char* conv : {"r", "h"}) {
        const bool home = conv[0] == 'h';
        const std::string c = conv;
        const std::string pa = home ? "pcm_init.a" : "", pm = home ? "pcm_init.m" : "";
        runs.push_back({true, "nrm.a", A, c + "n" + R + "fa.i", pa});
        runs.push_back({true, "ovr.a", A, c + "v" + R + "fa.i", pa});
        runs.push_back({true, "nrm.m", M, c + "n" + R + "fm.i", pm});
        runs.push_back({true, "ovr.m", M, c + "v" + R + "fm.i", pm});
        const std::string ia = home ? "i_ini_" + R + ".a" : "", im = home ? "i_ini_" + R + ".m" : "";
        for (const char* seq : {"n", "v"}) {
            const std::string s = c + seq + R;
            runs.push_back({false, s + "fa.i", A, s + "fa.o", ia});
            runs.push_back({false, s + "fa.i", M, s + "fx.o", im});
            runs.push_back({false, s + "fm.i", M, s + "fm.o", im});
            // hn16fc.o is decoded from the reset state, without initialisation.
            runs.push_back({false, s + "fm.i", A, s + "fc.o", (s == "hn16") ? "" : ia});
        }
        runs.push_back({false, "i" + R, A, c + "i" + R + "fa.o", ia});
        runs.push_back({false, "i" + R, M, c + "i" + R + "fm.o", im});
    }
    return runs;
}

class G726Vectors : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!VectorsPresent())
            GTEST_SKIP() << "ITU-T G.726 test sequences not found in " << VectorDir()
                         << " (the shared folder beside the project); conformance not checked";
    }
};

TEST_P(G726Vectors, EveryFileWordForWord)
{
    const int rate = GetParam();
    const int bits = rate / 8;
    int files = 0;
    for (const VectorRun& run : RunsForRate(rate)) {
        G726State s;
        pavo_g726_init_state(&s);
        if (!run.init.empty()) {
            for (int w : ReadWords(run.init, kInitWords)) {
                if (run.encoder)
                    pavo_g726_encode(&s, bits, w, run.coding);
                else
                    pavo_g726_decode(&s, bits, w, run.coding);
            }
        }
        const std::vector<int> in = ReadWords(run.input);
        const std::vector<int> expected = ReadWords(run.expected);
        ASSERT_EQ(in.size(), expected.size()) << run.input << " / " << run.expected;
        long first = -1;
        int bad = 0;
        for (size_t k = 0; k < in.size(); ++k) {
            const int out = run.encoder ? pavo_g726_encode(&s, bits, in[k], run.coding)
                                        : pavo_g726_decode(&s, bits, in[k], run.coding);
            if (out != expected[k]) {
                if (first < 0)
                    first = static_cast<long>(k);
                ++bad;
            }
        }
        EXPECT_EQ(bad, 0) << (run.encoder ? "encoder " : "decoder ") << run.input << " -> "
                          << run.expected << (run.init.empty() ? "" : " after " + run.init)
                          << ": first difference at word " << first;
        ++files;
    }
    EXPECT_EQ(files, 28);   // every expected file of the rate
}

INSTANTIATE_TEST_SUITE_P(Rates, G726Vectors, ::testing::Values(16, 24, 32, 40),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "kbps";
                         });

// i40 reconstructs exactly -32768 at word 9596 from the reset state: its magnitude in 15 bits
// is 0, a negative zero, which the synchronous coding adjustment moves one level down.
TEST(G726VectorsDetail, MinusFullScaleIsANegativeZeroInLogPcm)
{
    if (!VectorsPresent())
        GTEST_SKIP() << "ITU-T G.726 test sequences not found in " << VectorDir();
    const std::vector<int> codes = ReadWords("i40");
    ASSERT_GT(codes.size(), 9596u);
    for (int coding : {G726_CODING_ALAW, G726_CODING_ULAW}) {
        G726State s;
        pavo_g726_init_state(&s);
        int out = -1;
        for (size_t k = 0; k <= 9596; ++k)
            out = pavo_g726_decode(&s, 5, codes[k], coding);
        EXPECT_EQ(out, coding == G726_CODING_ALAW ? 0x54 : 0x7E);
    }
    // The linear output of the same sample is the Annex A limit.
    G726State s;
    pavo_g726_init_state(&s);
    int out = 0;
    for (size_t k = 0; k <= 9596; ++k)
        out = pavo_g726_decode(&s, 5, codes[k], G726_CODING_LINEAR);
    EXPECT_EQ(out, -32768);
}

}  // namespace
