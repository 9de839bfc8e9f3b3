// Test data of the audio decoder tests: the committed files of tests/data/audio (made by
// make_audio_data.py there), the ITU-T G.726 sequences beside the project, and spandsp's
// G.726 decoder as the reference for linear output.
#ifndef PAVO_TESTS_AUDIO_DECODE_AUDIO_TEST_DATA_H
#define PAVO_TESTS_AUDIO_DECODE_AUDIO_TEST_DATA_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace audio_test {

inline std::string DataPath(const std::string& name)
{
    return std::string(PAVO_SOURCE_DIR) + "/tests/data/audio/" + name;
}

inline std::string VectorDir() { return std::string(PAVO_SHARED_DIR) + "/vectors/g726/"; }

inline bool ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}

inline std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

// Code words of a packed stream, read bit by bit (independently of the decoder's unpacker).
inline std::vector<uint8_t> UnpackBits(const std::vector<uint8_t>& in, int bits, bool msb_first)
{
    std::vector<uint8_t> codes;
    const size_t total = in.size() * 8 / bits;
    for (size_t c = 0; c < total; ++c) {
        int v = 0;
        for (int k = 0; k < bits; ++k) {
            const size_t bit = c * bits + k;
            const int b = in[bit / 8];
            if (msb_first)
                v = (v << 1) | ((b >> (7 - bit % 8)) & 1);
            else
                v |= ((b >> (bit % 8)) & 1) << k;
        }
        codes.push_back(static_cast<uint8_t>(v));
    }
    return codes;
}

// What a G.726 decoder with the 14-bit linear output of G.726 Annex A must give for each code
// word, from spandsp (which follows G.726's arithmetic exactly and returns 4 * sr cut to 16
// bits). Where sr stays within -8192..8191 that is spandsp's own output; where it does not,
// the limit on sr's side (-32768 or 32764). sr's side and size are read from spandsp's stored
// floating form of sr (sign, exponent). *outside counts the samples beyond 14 bits.
inline std::vector<int16_t> G726Reference(int rate_kbps, const std::vector<uint8_t>& codes,
                                          int* outside)
{
    g726_state_t* s = g726_init(nullptr, rate_kbps * 1000, G726_ENCODING_LINEAR,
                                G726_PACKING_NONE);
    std::vector<int16_t> out(codes.size());
    int n_outside = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        int16_t y;
        g726_decode(s, &y, &codes[i], 1);
        const int f = s->sr[0];
        const bool negative = (f >> 10) & 1;
        const int exp = (f >> 6) & 15;
        // A negative sign with a zero magnitude is sr = -32768 (the magnitude is kept in
        // 15 bits); -8192 is the one value of exponent 14 inside the range.
        const bool inside = negative ? (exp != 0 && (exp <= 13 || (exp == 14 && y == -32768)))
                                     : exp <= 13;
        if (inside) {
            out[i] = y;
        } else {
            out[i] = negative ? -32768 : 32764;
            ++n_outside;
        }
    }
    g726_free(s);
    if (outside)
        *outside = n_outside;
    return out;
}

// Index of the first difference, or -1.
template <typename T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace audio_test

#endif
