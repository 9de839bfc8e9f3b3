// Test helpers: reading the committed streams and reference lumas, driving the core over a
// whole elementary stream and putting its pictures into display order.
#ifndef PAVO_TESTS_MPEG4_STREAM_UTIL_H
#define PAVO_TESTS_MPEG4_STREAM_UTIL_H

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "video/decode/mpeg4/mpeg4.h"

namespace mpeg4_test {

// PAVO_SOURCE_DIR comes from the build. The streams, references and streams.txt live in this
// directory.
inline std::string DataDir() { return std::string(PAVO_SOURCE_DIR) + "/tests/data/mpeg4/"; }

// Returns the whole file. A missing file gives an empty vector, which callers check.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Reads until gzread returns 0 or a negative error. A missing or damaged file gives a short or
// empty result, which the size checks in the tests catch.
inline std::vector<uint8_t> ReadGzip(const std::string& path) {
    std::vector<uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

// One whitespace-separated record of streams.txt: the name, the picture size, the picture count
// and gop.
struct StreamInfo {
    std::string name;
    int width, height, frames, gop;
};

inline std::vector<StreamInfo> ListStreams() {
    std::vector<StreamInfo> v;
    std::ifstream f(DataDir() + "streams.txt");
    StreamInfo s;
    while (f >> s.name >> s.width >> s.height >> s.frames >> s.gop) v.push_back(s);
    return v;
}

// Splits an elementary stream into access units: everything up to and including each VOP.
inline std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& es) {
    std::vector<std::vector<uint8_t>> units;
    size_t start = 0;
    bool have_vop = false;
    // i + 3 < size keeps es[i + 3] inside the stream, so a start code in the last three bytes is
    // not split on.
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
            if (have_vop) {
                units.emplace_back(es.begin() + long(start), es.begin() + long(i));
                start = i;
                have_vop = false;
            }
            if (es[i + 3] == 0xB6) have_vop = true;
        }
    }
    // An empty stream gives no units, and a stream without a VOP gives a single unit holding all
    // of it.
    if (start < es.size()) units.emplace_back(es.begin() + long(start), es.end());
    return units;
}

// A decoder on heap memory that binds buffers when the layer asks for them.
struct HeapDecoder {
    pavo::mpeg4::Decoder dec;
    std::vector<uint8_t> frames[3], work;
    HeapDecoder() { pavo::mpeg4::Init(&dec); }
    int Decode(const uint8_t* data, size_t size, pavo::mpeg4::Picture* pic, size_t* used) {
        int r = pavo::mpeg4::Decode(&dec, data, size, pic, used);
        if (r == pavo::mpeg4::kErrorBuffers) {
            const int w = dec.vol.width, h = dec.vol.height;
            uint8_t* p[3];
            for (int i = 0; i < 3; ++i) {
                frames[i].assign(pavo::mpeg4::FrameBufferSize(w, h), 0);
                p[i] = frames[i].data();
            }
            work.assign(pavo::mpeg4::WorkspaceSize(w, h), 0);
            pavo::mpeg4::Bind(&dec, w, h, p, work.data(), work.size());
            r = pavo::mpeg4::Decode(&dec, data, size, pic, used);
        }
        return r;
    }
};

// The picture as three packed planes: luma, then Cb and Cr at half size.
inline std::vector<uint8_t> CopyPicture(const pavo::mpeg4::Picture& p) {
    std::vector<uint8_t> out;
    for (int k = 0; k < 3; ++k) {
        const int w = k ? (p.width + 1) / 2 : p.width, h = k ? (p.height + 1) / 2 : p.height;
        for (int r = 0; r < h; ++r) out.insert(out.end(), p.plane[k] + r * p.stride[k], p.plane[k] + r * p.stride[k] + w);
    }
    return out;
}

// Decodes a whole stream; returns pictures (CopyPicture) in display order and the first error
// status.
inline std::vector<std::vector<uint8_t>> DecodeDisplayOrder(const std::vector<uint8_t>& es, int* status) {
    HeapDecoder hd;
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> held;
    bool have_held = false;
    *status = 0;
    for (const auto& au : SplitAccessUnits(es)) {
        pavo::mpeg4::Picture pic;
        size_t used;
        int r = hd.Decode(au.data(), au.size(), &pic, &used);
        if (r < 0) {
            if (*status == 0) *status = r;
            continue;
        }
        if (r != pavo::mpeg4::kOk) continue;
        if (pic.vop_type == pavo::mpeg4::kVopB) {
            out.push_back(CopyPicture(pic));
        } else {
            if (have_held) out.push_back(held);
            held = CopyPicture(pic);
            have_held = true;
        }
    }
    if (have_held) out.push_back(held);
    return out;
}

// Computes 10 log10(255^2 n / SSE), so a mean square error of 1 gives about 48.1 dB. Identical
// inputs give 99 rather than dividing by zero.
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

}  // namespace mpeg4_test

#endif
