// `pavo decode-mpeg4`: decodes an MPEG-4 Part 2 elementary stream, either to a Y4M file through
// mc_dec_mp4v's native planes or to packed RGB pictures through the PENTA command interface.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "decoders/mp4v/mc_dec_mp4v.h"
#include "video/decode/mpeg4/mpeg4.h"
#include "video/decode/penta/penta.h"

namespace {

// Decodes an MPEG-4 Part 2 elementary stream held wholly in memory, split by AccessUnits into
// units that each end after one VOP. Without --format, ToY4m feeds the units to an mp4v stream
// through its function table and writes each picture that stream reports as a 4:2:0 Y4M frame.
// With --format, ToRaw first takes the size from the VOL through LayerSize, sets up PENTA with
// seven caller-owned buffers, and writes each decoded unit as width * height * bpp bytes.
// RunDecodeMpeg4 picks the path and treats zero pictures as failure.
bool ReadAll(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// Access units: each ends just before the start code that follows a VOP.
std::vector<std::pair<size_t, size_t>> AccessUnits(const std::vector<uint8_t>& es) {
    std::vector<std::pair<size_t, size_t>> units;
    size_t start = 0;
    bool have_vop = false;
    // After a 0xB6 (VOP) start code, the next 00 00 01 closes the unit, so any headers before a
    // VOP join that VOP's unit. A start code beginning in the last three bytes is not seen.
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
            if (have_vop) {
                units.emplace_back(start, i - start);
                start = i;
                have_vop = false;
            }
            if (es[i + 3] == 0xB6) have_vop = true;
        }
    }
    // The tail after the last closed unit is one more unit; an empty stream gives no units.
    if (start < es.size()) units.emplace_back(start, es.size() - start);
    return units;
}

bool LayerSize(const std::vector<uint8_t>& es, int* w, int* h) {
    pavo::mpeg4::Decoder dec;
    pavo::mpeg4::Init(&dec);
    pavo::mpeg4::Picture pic;
    size_t used;
    // Runs the parser over the whole stream only to fill dec.vol; the picture and the used count
    // are ignored.
    pavo::mpeg4::Decode(&dec, es.data(), es.size(), &pic, &used);
    if (!dec.vol.valid) return false;
    *w = dec.vol.width;
    *h = dec.vol.height;
    return true;
}

int ToY4m(const std::vector<uint8_t>& es, FILE* out, int* count) {
    mp4v::Stream* s = open_mpeg4in_Video_stream();
    if (!s) return 1;
    // The stream's first word holds its function-table pointer, and every later call goes through
    // t.
    const mp4v::StreamTable* t = *reinterpret_cast<const mp4v::StreamTable* const*>(s);
    t->control(s, 0, mp4v::kCtlReset, nullptr, 0);
    mp4v::PictureDesc native = {};
    t->control(s, 0, mp4v::kCtlOutput, &native, sizeof native);
    bool header = false;
    const uint8_t* first = nullptr;
    int emitted = 0;
    auto emit = [&]() {
        if (!(t->control(s, 0, mp4v::kCtlState, nullptr, 0) & mp4v::kStatePicture)) return;
        mp4v::PictureDesc d = {};
        if (t->control(s, 0, mp4v::kCtlGetPicture, &d, sizeof d) != 0) return;
        // In a stream with B-VOPs the library hands the first picture out twice (the second
        // access unit has nothing new to show yet); write it once.
        if (++emitted == 1) first = d.pPlane[0];
        else if (emitted == 2 && d.pPlane[0] == first) return;
        // The header uses the first picture's size; the frame rate and aspect are fixed.
        if (!header) {
            std::fprintf(out, "YUV4MPEG2 W%u H%u F25:1 Ip A1:1 C420jpeg\n", d.nWidth, d.nHeight);
            header = true;
        }
        std::fputs("FRAME\n", out);
        for (int p = 0; p < 3; ++p) {
            // Chroma is half size rounded up, so 176x144 gives 88x72. Rows are copied one stride
            // at a time.
            const uint32_t w = p ? (d.nWidth + 1) / 2 : d.nWidth, h = p ? (d.nHeight + 1) / 2 : d.nHeight;
            for (uint32_t r = 0; r < h; ++r) std::fwrite(d.pPlane[p] + ptrdiff_t(r) * d.nStride[p], 1, w, out);
        }
        ++*count;
    };
    for (auto [off, len] : AccessUnits(es)) {
        t->push(s, es.data() + off, len);
        t->push(s, nullptr, 0);
        emit();
    }
    // finish followed by one more emit takes out a picture still held when the input ends.
    t->finish(s, 0);
    emit();
    t->release(s);
    return header ? 0 : 1;
}

int ToRaw(const std::vector<uint8_t>& es, uintptr_t format, int bpp, FILE* out, int* count) {
    using namespace pavo::penta;
    int w, h;
    if (!LayerSize(es, &w, &h)) return 1;
    PentaParams params = {};
    params.nWidth = uintptr_t(w);
    params.nHeight = uintptr_t(h);
    params.nFormat = format;
    uint32_t sizes[7];
    // The decoder supplies the seven sizes for this width, height and format. The zero-filled
    // vectors stay alive until ToRaw returns.
    if (PentaCommand(1, kCmdGetSizes, &params, sizes) != kResultDone) return 2;
    std::vector<std::vector<uint8_t>> buffers(7);
    for (int i = 0; i < 7; ++i) {
        buffers[size_t(i)].assign(sizes[i], 0);
        params.pBuffer[i] = reinterpret_cast<uintptr_t>(buffers[size_t(i)].data());
    }
    if (PentaCommand(1, kCmdInit, &params, nullptr) != kResultDone) return 2;
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * size_t(bpp));
    for (auto [off, len] : AccessUnits(es)) {
        PentaInput in = {reinterpret_cast<uintptr_t>(picture.data()), reinterpret_cast<uintptr_t>(es.data() + off),
                         len, 1, uintptr_t(w)};
        // A unit that fails to decode is skipped without output.
        if (PentaCommand(1, kCmdDecode, &in, &params) != kResultDone) continue;
        std::fwrite(picture.data(), 1, picture.size(), out);
        ++*count;
    }
    PentaCommand(1, kCmdReset, nullptr, nullptr);
    return 0;
}

int RunDecodeMpeg4(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    std::string format;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc) format = argv[++i];
        else if (!in && argv[i][0] != '-') in = argv[i];
        else {
            std::fprintf(stderr, "decode-mpeg4: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (!in || !out) {
        std::fprintf(stderr, "decode-mpeg4: need an input file and -o OUTPUT\n");
        return 2;
    }
    uintptr_t code = 0;
    int bpp = 0;
    if (format == "bgra") { code = pavo::penta::kFormatBgra; bpp = 4; }
    else if (format == "bgr3") { code = pavo::penta::kFormatBgr; bpp = 3; }
    else if (format == "r565") { code = pavo::penta::kFormatRgb565; bpp = 2; }
    else if (format == "r555") { code = pavo::penta::kFormatRgb555; bpp = 2; }
    else if (!format.empty()) {
        std::fprintf(stderr, "decode-mpeg4: unknown format '%s' (bgra, bgr3, r565, r555)\n", format.c_str());
        return 2;
    }
    std::vector<uint8_t> es;
    if (!ReadAll(in, &es)) {
        std::fprintf(stderr, "decode-mpeg4: cannot read '%s'\n", in);
        return 1;
    }
    // The output is opened before decoding, so a failed decode still leaves the file behind.
    FILE* f = std::fopen(out, "wb");
    if (!f) {
        std::fprintf(stderr, "decode-mpeg4: cannot write '%s'\n", out);
        return 1;
    }
    int count = 0;
    int r = code ? ToRaw(es, code, bpp, f, &count) : ToY4m(es, f, &count);
    std::fclose(f);
    // Zero pictures count as failure even when the chosen path returned 0.
    if (r != 0 || count == 0) {
        std::fprintf(stderr, "decode-mpeg4: '%s' gave no picture (not an MPEG-4 Part 2 stream the decoder supports)\n", in);
        return 1;
    }
    std::fprintf(stderr, "decode-mpeg4: %d pictures\n", count);
    return 0;
}

}  // namespace

PAVO_COMMAND(decode_mpeg4, "decode-mpeg4",
             "decode-mpeg4 IN.m4v -o OUT.y4m                      every picture as 4:2:0 (mc_dec_mp4v)\n"
             "decode-mpeg4 IN.m4v --format bgra|bgr3|r565|r555 -o OUT.raw   packed pictures (PENTA)",
             RunDecodeMpeg4);
