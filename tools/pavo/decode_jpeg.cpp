// pavo decode-jpeg IN -o OUT.bmp [--format bgra|bgr3|r565|r555]
//
// Decodes a JPEG file through DecodeFromJPEGBuffer into a buffer shaped like a locked surface
// of the chosen format (rows padded to a multiple of 4 bytes plus a spare 4) and writes it as
// a BMP: 32-bit for bgra, 24-bit for bgr3, 16-bit with bit fields for r565 and r555.
#include "command.h"

#include "jpeg.h"
#include "jpeg_surface.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Decodes one JPEG file into a padded pixel buffer and saves it as an uncompressed BMP. PeekSize
// reads the size from the frame header so that Run can allocate the surface before calling
// DecodeFromJPEGBuffer. That call reports the decoded size in cw and ch, and the BMP headers and
// rows are built from those values, with rows written bottom-up. Put16 and Put32 append
// little-endian header fields.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Reads the frame header's size without decoding, so that the surface can be made to fit.
bool PeekSize(const std::vector<uint8_t>& d, uint32_t* w, uint32_t* h)
{
    // At a frame-header marker (C0 to CF, except C4, C8 and CC), height sits at bytes 5-6 and
    // width at 7-8; for example, FF C0 00 11 08 01 E0 02 80 gives 480 high by 640 wide. Standalone
    // markers are stepped over, and other segments are skipped by their length field. A zero
    // dimension counts as not found.
    for (size_t i = 0; i + 9 < d.size(); i++) {
        if (d[i] != 0xFF)
            continue;
        uint8_t m = d[i + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            *h = (uint32_t)(d[i + 5] << 8 | d[i + 6]);
            *w = (uint32_t)(d[i + 7] << 8 | d[i + 8]);
            return *w && *h;
        }
        if (m == 0xD8 || m == 0x01 || m == 0xFF || m == 0x00 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (i + 3 < d.size())
            i += 1 + (size_t)(d[i + 2] << 8 | d[i + 3]);
    }
    return false;
}

int Run(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    const char* format = "bgr3";
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc)
            format = argv[++i];
        else if (!in)
            in = argv[i];
        else {
            std::fprintf(stderr, "decode-jpeg: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (!in || !out) {
        std::fprintf(stderr, "usage: pavo decode-jpeg IN -o OUT.bmp [--format bgra|bgr3|r565|r555]\n");
        return 2;
    }
    uint32_t fourcc, bpp;
    if (!std::strcmp(format, "bgra")) {
        fourcc = JPEG_FOURCC_BGRA;
        bpp = 4;
    } else if (!std::strcmp(format, "bgr3")) {
        fourcc = JPEG_FOURCC_BGR3;
        bpp = 3;
    } else if (!std::strcmp(format, "r565")) {
        fourcc = JPEG_FOURCC_R565;
        bpp = 2;
    } else if (!std::strcmp(format, "r555")) {
        fourcc = JPEG_FOURCC_R555;
        bpp = 2;
    } else {
        std::fprintf(stderr, "decode-jpeg: unknown format '%s'\n", format);
        return 2;
    }

    FILE* f = std::fopen(in, "rb");
    if (!f) {
        std::fprintf(stderr, "decode-jpeg: cannot open '%s'\n", in);
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);

    uint32_t w = 0, h = 0;
    if (!PeekSize(data, &w, &h)) {
        w = 16;   // no frame header: the decoder reports what is wrong
        h = 16;
    }
    // Caps the picture at 64 Mi pixels before the surface and the 3-bytes-per-pixel work buffer
    // are allocated.
    if ((uint64_t)w * h > (64u << 20)) {
        std::fprintf(stderr, "decode-jpeg: %s: picture of %ux%u is too large\n", in, w, h);
        return 1;
    }
    // Width 101 at 3 bytes: 303 bytes, rounded up to 304, plus 4 gives a pitch of 308.
    uint32_t pitch = (w * bpp + 3) / 4 * 4 + 4;
    std::vector<uint8_t> surface((size_t)pitch * h, 0);
    std::vector<uint8_t> work((size_t)w * 3 * h);
    JpegSurfaceDesc desc = {surface.data(), (int32_t)pitch, w, h, fourcc};
    // The requested size goes in, and the size the decoder reports comes back here to shape the
    // BMP.
    uint32_t cw = w, ch = h;
    if (!DecodeFromJPEGBuffer(data.data(), (uint32_t)data.size(), &desc, &cw, &ch, work.data(),
                              (uint32_t)work.size())) {
        int r = DecodeFromJPEGBufferLastResult();
        std::fprintf(stderr, "decode-jpeg: %s: %s\n", in, r ? JpegErrorString(r) : "Not JPEG");
        return 1;
    }

    // BMP: bottom-up rows padded to 4 bytes; 16-bit formats through BI_BITFIELDS masks.
    uint32_t rowBytes = (cw * bpp + 3) / 4 * 4;
    bool fields = bpp == 2;
    // 14-byte file header, 40-byte info header, and three 4-byte masks for the 16-bit formats. A
    // positive height in the header means rows are stored bottom-up.
    uint32_t headerSize = 14 + 40 + (fields ? 12 : 0);
    std::vector<uint8_t> bmp;
    bmp.push_back('B');
    bmp.push_back('M');
    Put32(bmp, headerSize + rowBytes * ch);
    Put32(bmp, 0);
    Put32(bmp, headerSize);
    Put32(bmp, 40);
    Put32(bmp, cw);
    Put32(bmp, ch);
    Put16(bmp, 1);
    Put16(bmp, (uint16_t)(bpp * 8));
    Put32(bmp, fields ? 3 : 0);
    Put32(bmp, rowBytes * ch);
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    Put32(bmp, 0);
    Put32(bmp, 0);
    if (fields) {
        bool is565 = fourcc == JPEG_FOURCC_R565;
        Put32(bmp, is565 ? 0xF800 : 0x7C00);
        Put32(bmp, is565 ? 0x07E0 : 0x03E0);
        Put32(bmp, 0x001F);
    }
    // y runs from ch-1 down to 0. Only cw*bpp bytes of each surface row are copied, and the rest
    // of the BMP row is zero-filled.
    for (uint32_t y = ch; y-- > 0;) {
        const uint8_t* row = surface.data() + (size_t)y * pitch;
        bmp.insert(bmp.end(), row, row + cw * bpp);
        bmp.insert(bmp.end(), rowBytes - cw * bpp, 0);
    }
    FILE* o = std::fopen(out, "wb");
    if (!o || std::fwrite(bmp.data(), 1, bmp.size(), o) != bmp.size()) {
        std::fprintf(stderr, "decode-jpeg: cannot write '%s'\n", out);
        if (o)
            std::fclose(o);
        return 1;
    }
    std::fclose(o);
    return 0;
}

}  // namespace

PAVO_COMMAND(decode_jpeg, "decode-jpeg", "decode-jpeg IN -o OUT.bmp [--format bgra|bgr3|r565|r555]", Run);
