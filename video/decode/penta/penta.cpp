/*
 * Implements the PENTA command entry point on top of the MPEG-4 core. GetSizes reports seven
 * buffer sizes for a W x H picture. Init builds a State at the start of buffer 4 and binds the
 * core to frame buffers 0 to 2 and to the rest of buffer 4. Decode refuses any context block whose
 * buffers differ from those given to Init. It feeds the payload to the core, copies each picture
 * into buffer 3 as I420, and writes packed RGB only when asked.
 */
#include "penta.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "video/decode/mpeg4/colour.h"
#include "video/decode/mpeg4/mpeg4.h"

namespace pavo::penta {
namespace {

constexpr uint32_t kMagic = 0x41544E50;  // "PNTA"
constexpr int kMaxSide = 4096;

// Decoder state at the start of work buffer 4; the core's per-macroblock workspace follows.
struct State {
    uint32_t magic;
    int32_t width, height;
    int32_t mb_w, mb_h, mb_count;
    int32_t luma_size, chroma_size;  // padded plane sizes
    int32_t format;                  // output format code
    int32_t deblock;                 // deblocking filter switch (off)
    uint32_t pictures;               // decoded pictures
    uintptr_t buffers[7];            // buffer addresses the decoder was started in
    mpeg4::Decoder dec;
};

// The core workspace starts at the first 16-byte boundary after State; a 100-byte State would give
// offset 112.
constexpr size_t kWorkspaceOffset = (sizeof(State) + 15) & ~size_t(15);

// Each side must be a whole number of macroblocks from 16 to 4096, so 1920x1080 is refused (1080 %
// 16 is 8).
bool ValidSize(uintptr_t w, uintptr_t h) {
    return w >= 16 && h >= 16 && w <= kMaxSide && h <= kMaxSide && w % 16 == 0 && h % 16 == 0;
}

// A 16x16 picture gives 80*80 + 2*72*72 = 16768 bytes.
uint32_t FrameBufferBytes(uint32_t w, uint32_t h) {
    return (w + 64) * (h + 64) + 2 * (w / 2 + 64) * (h / 2 + 64);
}

// Only the low two bits pick the layout, so codes 4 and 8 both mean BGRA; Decode picks the row
// order from format < 8.
int LayoutOf(int format) {
    switch (format & 3) {
        case 0: return mpeg4::kLayoutBgra;
        case 1: return mpeg4::kLayoutBgr;
        case 2: return mpeg4::kLayoutRgb555;
        default: return mpeg4::kLayoutRgb565;
    }
}

// out needs room for seven entries; out[3] is luma plus two quarter-size chroma planes, e.g. 32x16
// gives 512 + 2*128 = 768 bytes.
uint32_t GetSizes(const PentaParams* in, uint32_t* out) {
    if (!in || !out || !ValidSize(in->nWidth, in->nHeight)) return kResultBadArgument;
    const uint32_t w = uint32_t(in->nWidth), h = uint32_t(in->nHeight);
    out[0] = out[1] = out[2] = FrameBufferBytes(w, h);
    out[3] = w * h + 2 * ((w * h) / 4);
    out[4] = kStateBufferSize;
    out[5] = kTableBufferSize;
    out[6] = kBitReaderBufferSize;
    return kResultDone;
}

uint32_t Init(const PentaParams* in) {
    if (!in || !ValidSize(in->nWidth, in->nHeight)) return kResultBadArgument;
    if (in->nFormat < 4 || in->nFormat > 11) return kResultBadArgument;
    // Every one of the seven buffer addresses must be nonzero.
    for (uintptr_t b : in->pBuffer) {
        if (!b) return kResultBadArgument;
    }
    const int w = int(in->nWidth), h = int(in->nHeight);
    // State plus the core workspace must fit the fixed size of buffer 4, which can refuse sizes
    // that ValidSize accepts.
    if (kWorkspaceOffset + mpeg4::WorkspaceSize(w, h) > kStateBufferSize) return kResultBadArgument;
    uint8_t* mem = reinterpret_cast<uint8_t*>(in->pBuffer[4]);
    // Only the State region is zeroed here; value-initialising State also leaves magic and
    // pictures at 0.
    std::memset(mem, 0, kWorkspaceOffset);
    State* s = new (mem) State();
    s->width = w;
    s->height = h;
    s->mb_w = w / 16;
    s->mb_h = h / 16;
    s->mb_count = s->mb_w * s->mb_h;
    s->luma_size = (w + 64) * (h + 64);
    s->chroma_size = (w / 2 + 32) * (h / 2 + 32);
    s->format = int(in->nFormat);
    s->deblock = 0;
    // Decode compares these with the context block it is given.
    for (int i = 0; i < 7; ++i) s->buffers[i] = in->pBuffer[i];
    mpeg4::Init(&s->dec);
    uint8_t* frames[3] = {reinterpret_cast<uint8_t*>(in->pBuffer[0]), reinterpret_cast<uint8_t*>(in->pBuffer[1]),
                          reinterpret_cast<uint8_t*>(in->pBuffer[2])};
    if (mpeg4::Bind(&s->dec, w, h, frames, mem + kWorkspaceOffset, kStateBufferSize - kWorkspaceOffset) != mpeg4::kOk) {
        return kResultBadArgument;
    }
    // Magic is written last, so a Bind failure leaves it 0 and Decode refuses the buffer.
    s->magic = kMagic;
    return kResultDone;
}

// Start of the first video object (00 00 01 00) or VOP (00 00 01 B6) start code, or len.
size_t FindStart(const uint8_t* p, size_t len) {
    // The scan moves one byte at a time; for FF 00 00 01 B6 it returns 1.
    for (size_t i = 0; i + 4 <= len; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] == 0x00 || p[i + 3] == 0xB6)) return i;
    }
    return len;
}

uint32_t Decode(const PentaInput* in, const PentaParams* ctx) {
    if (!in || !ctx || !in->pData || in->nLength == 0 || in->nLength > 0x7FFFFFFF) return kResultBadArgument;
    if (!ctx->pBuffer[4]) return kResultBadArgument;
    State* s = reinterpret_cast<State*>(ctx->pBuffer[4]);
    if (s->magic != kMagic) return kResultBadArgument;
    for (int i = 0; i < 7; ++i) {
        if (ctx->pBuffer[i] != s->buffers[i]) return kResultBadArgument;
    }
    // The destination row must hold at least the picture width and at most 65536 pixels.
    if (in->bOutput && (!in->pDest || in->nDestWidth < uintptr_t(s->width) || in->nDestWidth > 65536)) {
        return kResultBadArgument;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(in->pData);
    size_t len = size_t(in->nLength);
    size_t at = FindStart(data, len);
    mpeg4::Picture pic;
    int r = mpeg4::kNoPicture;
    // The core is called again while it consumes bytes without a picture; the loop stops on a
    // picture, an error, zero bytes used or the end of the data.
    while (at < len) {
        size_t used = 0;
        r = mpeg4::Decode(&s->dec, data + at, len - at, &pic, &used);
        if (r != mpeg4::kNoPicture || used == 0) break;
        at += used;
    }
    // Any result but kOk gives no picture, including an empty loop when no start code was found.
    if (r != mpeg4::kOk) return kResultNoPicture;
    // A picture whose size differs from the one given to Init is not converted.
    if (pic.width != s->width || pic.height != s->height) return kResultNoPicture;

    // Keep the 4:2:0 picture store of buffer 3 up to date.
    uint8_t* store = reinterpret_cast<uint8_t*>(ctx->pBuffer[3]);
    const int w = s->width, h = s->height;
    mpeg4::YuvPicture yuv = {{pic.plane[0], pic.plane[1], pic.plane[2]}, {pic.stride[0], pic.stride[1], pic.stride[2]}, w, h};
    mpeg4::ConvertPicture(yuv, mpeg4::kLayoutI420, store, w);

    if (in->bOutput) {
        const int layout = LayoutOf(s->format);
        const ptrdiff_t row = ptrdiff_t(in->nDestWidth) * mpeg4::BytesPerPixel(layout);
        uint8_t* dst = reinterpret_cast<uint8_t*>(in->pDest);
        // For codes 4 to 7, writing starts at the last row and steps back. A 100-pixel BGRA row is
        // 400 bytes, so h = 64 moves dst 25200 bytes.
        if (s->format < 8) {
            dst += row * (h - 1);  // bottom row first
            mpeg4::ConvertPicture(yuv, layout, dst, int(-row), s->dec.cpu);
        } else {
            mpeg4::ConvertPicture(yuv, layout, dst, int(row), s->dec.cpu);
        }
    }
    // Only pictures that reach this point are counted.
    ++s->pictures;
    return kResultDone;
}

}  // namespace

// The handle is only checked for zero. For decode, pOut carries the context block, not output;
// reset leaves all state untouched.
uint32_t PentaCommand(uintptr_t hHandle, uint32_t nCommand, void* pIn, void* pOut) {
    if (hHandle == 0) return kResultBadArgument;
    switch (nCommand) {
        case kCmdGetSizes:
            return GetSizes(static_cast<const PentaParams*>(pIn), static_cast<uint32_t*>(pOut));
        case kCmdInit:
            return Init(static_cast<const PentaParams*>(pIn));
        case kCmdDecode:
            return Decode(static_cast<const PentaInput*>(pIn), static_cast<const PentaParams*>(pOut));
        case kCmdReset:
            return kResultDone;
        default:
            return kResultBadArgument;
    }
}

}  // namespace pavo::penta
