// Fuzzes the MPEG-4 decoder core on heap buffers: the input is split into access units at
// each VOP start code, each copied into an exact-size block; every output sample is read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mpeg4/access_units.h"
#include "video/decode/mpeg4/mpeg4.h"

namespace m4 = pavo::mpeg4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    m4::Decoder dec;
    m4::Init(&dec);
    std::vector<uint8_t> frames[3], work;
    unsigned sink = 0;
    pavo_fuzz::ForEachAccessUnit(data, size, [&](const uint8_t* au, size_t len) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            m4::Picture pic;
            size_t used;
            int r = m4::Decode(&dec, au, len, &pic, &used);
            if (r == m4::kErrorBuffers && attempt == 0) {
                const int w = dec.vol.width, h = dec.vol.height;
                if (int64_t(w) * h > 512 * 512) return false;  // cap the picture size
                uint8_t* p[3];
                for (int k = 0; k < 3; ++k) {
                    frames[k].assign(m4::FrameBufferSize(w, h), 0);
                    p[k] = frames[k].data();
                }
                work.assign(m4::WorkspaceSize(w, h), 0);
                m4::Bind(&dec, w, h, p, work.data(), work.size());
                continue;
            }
            if (r == m4::kOk) {
                for (int c = 0; c < 3; ++c) {
                    const int pw = c ? (pic.width + 1) / 2 : pic.width, ph = c ? (pic.height + 1) / 2 : pic.height;
                    for (int y = 0; y < ph; ++y) {
                        for (int x = 0; x < pw; ++x) sink += pic.plane[c][y * pic.stride[c] + x];
                    }
                }
            }
            break;
        }
        return true;
    });
    return int(sink & 0);
}
