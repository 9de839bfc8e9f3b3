// Fuzzes mc_dec_mp4v's stream interface as the engine's binding drives it: reset, options,
// settings, output descriptor, pushes of exact-size access units, state, picture reads, finish.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/mp4v/mc_dec_mp4v.h"
#include "fuzz/mpeg4/access_units.h"
#include "video/decode/mpeg4/mpeg4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The low three bits of the first byte pick one of these; the last entry, 0, exercises the
    // native-plane path.
    static const uint32_t kFourCC[8] = {0x41524742, 0x34524742, 0x33524742, 0x35363552,
                                        0x35353552, 0x32595559, 0x30323449, 0};
    const uint32_t fourcc = kFourCC[data[0] & 7];
    ++data;
    --size;
    {
        // Keep the picture size small enough for a quick run: look at the layer headers first.
        pavo::mpeg4::Decoder probe;
        pavo::mpeg4::Init(&probe);
        pavo::mpeg4::Picture pic;
        size_t used;
        pavo::mpeg4::Decode(&probe, data, size, &pic, &used);
        if (probe.vol.valid && int64_t(probe.vol.width) * probe.vol.height > 512 * 512) return 0;
    }
    mp4v::Stream* s = open_mpeg4in_Video_stream();
    // Reads the function table through the object's first pointer.
    const mp4v::StreamTable* t = *reinterpret_cast<const mp4v::StreamTable* const*>(s);
    t->control(s, 0, mp4v::kCtlReset, nullptr, 0);
    t->control(s, 1, 0x101B3, nullptr, 0);
    uint8_t settings[676] = {};
    // With bytes 101 to 103 zero, this sets the deinterlace field to 1 on a little-endian host,
    // which selects line averaging.
    settings[100] = 1;
    t->control(s, 0, mp4v::kCtlSettings, settings, sizeof settings);
    const int w = 352, h = 288;
    // Pictures larger than 352 x 288 are refused by Show's size check, so they are never written
    // here.
    std::vector<uint8_t> target(size_t(w) * h * 4 + 409600);
    mp4v::PictureDesc d = {};
    d.nWidth = w;
    d.nHeight = h;
    d.dwFourCC = fourcc;
    d.pPlane[0] = target.data();
    // The entry at index 6 gets a one-byte-per-pixel stride; all the others get four bytes per
    // pixel.
    d.nStride[0] = fourcc == 0x30323449 ? w : w * 4;
    t->control(s, 0, mp4v::kCtlOutput, &d, sizeof d);
    unsigned sink = 0;
    auto read_picture = [&]() {
        if (!(t->control(s, 0, mp4v::kCtlState, nullptr, 0) & mp4v::kStatePicture)) {
            t->control(s, 0, mp4v::kCtlNoPicture, nullptr, 0);
            return;
        }
        // n is zeroed, so FourCC 0 asks for the decoder's planes; these are walked with chroma
        // planes half size rounded up, matching Deinterlace.
        mp4v::PictureDesc n = {};
        if (t->control(s, 0, mp4v::kCtlGetPicture, &n, sizeof n) != 0) return;
        for (int c = 0; c < 3; ++c) {
            const uint32_t pw = c ? (n.nWidth + 1) / 2 : n.nWidth, ph = c ? (n.nHeight + 1) / 2 : n.nHeight;
            for (uint32_t y = 0; y < ph; ++y) {
                for (uint32_t x = 0; x < pw; ++x) sink += n.pPlane[c][ptrdiff_t(y) * n.nStride[c] + x];
            }
        }
    };
    pavo_fuzz::ForEachAccessUnit(data, size, [&](const uint8_t* au, size_t len) {
        size_t at = 0;
        while (at < len) {
            // Pushes until nothing more is accepted; the null push that follows ends the unit and
            // decodes it.
            uintptr_t took = t->push(s, au + at, len - at);
            if (took == 0) break;
            at += took;
        }
        t->push(s, nullptr, 0);
        read_picture();
        return true;
    });
    t->finish(s, 0);
    read_picture();
    t->release(s);
    // sink & 0 is always 0; the expression only keeps sink in use.
    return int(sink & 0);
}
