// Helpers shared by the JPEG decoder tests: corpus files, decoding with a chosen routine set.
#ifndef PAVO_TESTS_JPEG_TEST_UTIL_H
#define PAVO_TESTS_JPEG_TEST_UTIL_H

#include "dsp.h"
#include "jpeg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace jpeg_test {

inline std::string DataDir()
{
    return std::string(PAVO_SOURCE_DIR) + "/tests/data/jpeg/";
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return d;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        d.insert(d.end(), buf, buf + n);
    std::fclose(f);
    return d;
}

// Every routine set the running processor can execute (the portable one first).
inline std::vector<const pavo_jpeg::Dsp*> AllDsps()
{
    std::vector<const pavo_jpeg::Dsp*> v{&pavo_jpeg::kDspPortable};
    unsigned f = pavo_jpeg::CpuFeatures();
    if ((f & pavo_jpeg::kCpuSse2) && pavo_jpeg::DspSse2())
        v.push_back(pavo_jpeg::DspSse2());
    if ((f & pavo_jpeg::kCpuAvx2) && pavo_jpeg::DspAvx2())
        v.push_back(pavo_jpeg::DspAvx2());
    return v;
}

// Zeroes the record, runs JpegInit and points the record at the input `in` and a w x h output
// at `out` (no row padding). Returns JpegInit's result; the caller calls JpegFree.
inline int OpenRecord(JPEG_IO_PROPERTIES& props, const std::vector<uint8_t>& in, uint8_t* out, uint32_t w,
                      uint32_t h)
{
    std::memset(&props, 0, sizeof(props));
    int r = JpegInit(&props);
    if (r != 0)
        return r;
    props.pIn = in.empty() ? nullptr : in.data();
    props.nInSize = (uint32_t)in.size();
    props.pOut = out;
    props.nOutWidth = w;
    props.nOutHeight = (int32_t)h;
    return r;
}

struct Decoded {
    int result = 0;
    uint32_t width = 0, height = 0, channels = 0, subsampling = 0;
    std::vector<uint8_t> bgr;   // width * 3 per row, no padding
};

// Decodes `data` (copied into an exact-size buffer, so that reading past it faults under the
// sanitizers) at the picture's own size, or at outW x outH when given.
inline Decoded Decode(const std::vector<uint8_t>& data, const pavo_jpeg::Dsp* dsp = nullptr,
                      uint32_t outW = 0, uint32_t outH = 0)
{
    Decoded d;
    std::vector<uint8_t> in(data);
    JPEG_IO_PROPERTIES props;
    // Learn the size, when not given, from a first read into a 1x1 output.
    uint8_t px[3];
    if (OpenRecord(props, in, px, 1, 1) != 0) {
        d.result = -5;
        JpegFree(&props);
        return d;
    }
    if (!outW || !outH) {
        int r = dsp ? pavo_jpeg::ReadWholeImage(&props, dsp) : JpegRead(&props, 3);
        if (r != 0) {
            d.result = r;
            JpegFree(&props);
            return d;
        }
        outW = props.nJpegWidth;
        outH = props.nJpegHeight;
    }
    d.bgr.assign((size_t)outW * 3 * outH, 0xCD);
    props.pOut = d.bgr.data();
    props.nOutWidth = outW;
    props.nOutHeight = (int32_t)outH;
    d.result = dsp ? pavo_jpeg::ReadWholeImage(&props, dsp) : JpegRead(&props, 3);
    d.width = outW;
    d.height = outH;
    d.channels = props.nJpegChannels;
    d.subsampling = props.nJpegSubsampling;
    JpegFree(&props);
    return d;
}

}  // namespace jpeg_test

#endif
