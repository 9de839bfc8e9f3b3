// Stream objects of mc_dec_mp4v. Access units are collected by push until the end mark, then
// decoded; pictures leave in display order and every access unit that decodes yields one.
#include "mc_dec_mp4v.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "video/decode/mpeg4/colour.h"
#include "video/decode/mpeg4/mpeg4.h"

namespace mp4v {

// Push stops accepting bytes once the collected unit reaches this size, so a longer access unit is
// cut here and Push returns 0 for the rest.
constexpr size_t kMaxAccessUnit = 0x1800000;  // the engine's largest payload
constexpr int kMaxSide = 4096;                 // largest picture side the library decodes

// The first character goes into the lowest byte, so FourCC('A','B','C','D') is 0x44434241.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Returns -1 for any FourCC not listed, and Show then writes nothing; each of the two alias pairs
// shares one layout.
int LayoutFor(uint32_t fourcc) {
    using namespace pavo::mpeg4;
    switch (fourcc) {
        case FourCC('B', 'G', 'R', 'A'): case FourCC('B', 'G', 'R', '4'): return kLayoutBgra;
        case FourCC('B', 'G', 'R', '3'): return kLayoutBgr;
        case FourCC('R', '5', '5', '5'): return kLayoutRgb555;
        case FourCC('R', '5', '6', '5'): return kLayoutRgb565;
        case FourCC('Y', 'U', 'Y', '2'): case FourCC('Y', 'U', 'Y', 'V'): return kLayoutYuy2;
        case FourCC('U', 'Y', 'V', 'Y'): return kLayoutUyvy;
        case FourCC('I', '4', '2', '0'): return kLayoutI420;
        case FourCC('Y', 'V', '1', '2'): return kLayoutYv12;
        default: return -1;
    }
}

// table must stay the first member, because callers reach the function table through the object's
// first pointer, as the fuzz target does.
struct Stream {
    const StreamTable* table;
    pavo::mpeg4::Decoder dec;
    std::vector<uint8_t> frames[3];
    std::vector<uint8_t> work;
    std::vector<uint8_t> unit;  // access unit being collected
    PictureDesc out;            // descriptor from kCtlOutput
    // Set only by kCtlOutput; until then Show records the picture but writes it nowhere.
    bool have_out;
    // Copied raw from the settings record; any value other than 1, 2 or 4 means no deinterlacing.
    int deinterlace;
    // Bits returned by kCtlState: Push's end mark and Finish clear them, and Show sets
    // kStatePicture and may add kStateWritten or kStateNative.
    uint32_t state;
    // Display order: the reference held back, and the last picture handed out.
    pavo::mpeg4::Picture held, shown, shown_src;  // shown_src: as decoded, before deinterlacing
    bool have_held, have_shown;
    std::vector<uint8_t> deint;  // deinterlaced copy of the picture handed out
};

namespace {

// Sides outside 1..4096 or a failed allocation give false; the buffers are zero-filled and sized
// from the layer header the decoder has just read.
bool BindFor(Stream* s) {
    const int w = s->dec.vol.width, h = s->dec.vol.height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    uint8_t* p[3];
    try {
        for (int i = 0; i < 3; ++i) {
            s->frames[i].assign(pavo::mpeg4::FrameBufferSize(w, h), 0);
            p[i] = s->frames[i].data();
        }
        s->work.assign(pavo::mpeg4::WorkspaceSize(w, h), 0);
    } catch (...) {
        return false;
    }
    s->have_held = s->have_shown = false;
    return pavo::mpeg4::Bind(&s->dec, w, h, p, s->work.data(), s->work.size()) == pavo::mpeg4::kOk;
}

// Deinterlacing asked for by the settings record: mode 1 rebuilds the second field of every
// plane from the lines of the first (line average), modes 2 and 4 blend the two fields with a
// vertical 1-2-1 filter. The copy lives in the stream and replaces the decoder's planes.
pavo::mpeg4::Picture Deinterlace(Stream* s, const pavo::mpeg4::Picture& pic) {
    // For other modes the decoder's own planes are handed out unchanged.
    if (s->deinterlace != 1 && s->deinterlace != 2 && s->deinterlace != 4) return pic;
    pavo::mpeg4::Picture out = pic;
    size_t need = 0;
    for (int c = 0; c < 3; ++c) {
        // Chroma planes are half size rounded up, so a width of 353 gives 177.
        const int w = c ? (pic.width + 1) / 2 : pic.width, h = c ? (pic.height + 1) / 2 : pic.height;
        need += size_t(w) * size_t(h);
    }
    // If the copy cannot be allocated, the picture goes out without deinterlacing.
    try {
        s->deint.resize(need);
    } catch (...) {
        return pic;
    }
    uint8_t* dst = s->deint.data();
    for (int c = 0; c < 3; ++c) {
        const int w = c ? (pic.width + 1) / 2 : pic.width, h = c ? (pic.height + 1) / 2 : pic.height;
        const uint8_t* src = pic.plane[c];
        const int ss = pic.stride[c];
        for (int y = 0; y < h; ++y) {
            // At the edges the missing neighbour is mirrored: row 0 uses row 1 as above, the last
            // row uses the row before it as below, and a one-row plane uses itself for both.
            const uint8_t* above = src + (y > 0 ? y - 1 : y + (h > 1 ? 1 : 0)) * ss;
            const uint8_t* line = src + y * ss;
            const uint8_t* below = src + (y + 1 < h ? y + 1 : (y > 0 ? y - 1 : y)) * ss;
            uint8_t* o = dst + size_t(y) * size_t(w);
            if (s->deinterlace == 1) {
                if (y & 1) {
                    // Odd rows become the rounded average of their neighbours, for example (10 +
                    // 13 + 1) >> 1 = 12.
                    for (int x = 0; x < w; ++x) o[x] = uint8_t((above[x] + below[x] + 1) >> 1);
                } else {
                    std::memcpy(o, line, size_t(w));
                }
            } else {
                // A 1-2-1 filter with rounding, for example (10 + 2*20 + 30 + 2) >> 2 = 20.
                for (int x = 0; x < w; ++x) o[x] = uint8_t((above[x] + 2 * line[x] + below[x] + 2) >> 2);
            }
        }
        out.plane[c] = dst;
        // The copy is packed, so each plane's stride equals its width.
        out.stride[c] = w;
        dst += size_t(w) * size_t(h);
    }
    return out;
}

// Hands a picture out: written into the output descriptor when one is set.
void Show(Stream* s, const pavo::mpeg4::Picture& decoded) {
    // The undeinterlaced source is kept so that repeated pictures and kCtlGetPicture filter from
    // the source again rather than filtering a filtered picture.
    s->shown_src = decoded;
    const pavo::mpeg4::Picture pic = Deinterlace(s, decoded);
    s->shown = pic;
    s->have_shown = true;
    // The state is assigned rather than ORed, so the Written and Native bits of the previous
    // picture are dropped.
    s->state = kStatePicture;
    if (!s->have_out) return;
    const PictureDesc& d = s->out;
    // FourCC 0 means the caller reads the planes through kCtlGetPicture, so nothing is copied.
    if (d.dwFourCC == 0) {
        s->state |= kStateNative;
        return;
    }
    const int layout = LayoutFor(d.dwFourCC);
    // An unknown layout, a missing target or a picture larger than the descriptor leaves
    // kStatePicture set without kStateWritten.
    if (layout < 0 || !d.pPlane[0]) return;
    if (uint32_t(pic.width) > d.nWidth || uint32_t(pic.height) > d.nHeight) return;
    pavo::mpeg4::YuvPicture yuv = {{pic.plane[0], pic.plane[1], pic.plane[2]},
                                   {pic.stride[0], pic.stride[1], pic.stride[2]}, pic.width, pic.height};
    const int bpp = pavo::mpeg4::BytesPerPixel(layout);
    // A stride too small for one row is replaced by the descriptor width times the pixel size;
    // with a pixel size of 4, a width of 352 and a stride of 0, it becomes 1408.
    int stride = d.nStride[0];
    if (layout == pavo::mpeg4::kLayoutI420 || layout == pavo::mpeg4::kLayoutYv12) {
        if (stride < pic.width) stride = int(d.nWidth);
    } else if (stride < pic.width * bpp) {
        stride = int(d.nWidth) * bpp;
    }
    pavo::mpeg4::ConvertPicture(yuv, layout, d.pPlane[0], stride, s->dec.cpu);
    s->state |= kStateWritten;
}

// A unit may hold several VOPs, so it is decoded piece by piece. kErrorBuffers triggers one bind
// and one retry, and if binding fails the rest of the unit is dropped. A step that consumes
// nothing takes the whole remainder, so the loop always ends. Failed steps show nothing.
void DecodeUnit(Stream* s) {
    const uint8_t* data = s->unit.data();
    size_t len = s->unit.size();
    size_t at = 0;
    while (at < len) {
        pavo::mpeg4::Picture pic;
        size_t used = 0;
        int r = pavo::mpeg4::Decode(&s->dec, data + at, len - at, &pic, &used);
        if (r == pavo::mpeg4::kErrorBuffers) {
            if (!BindFor(s)) return;
            r = pavo::mpeg4::Decode(&s->dec, data + at, len - at, &pic, &used);
        }
        if (used == 0) used = len - at;
        at += used;
        if (r != pavo::mpeg4::kOk) continue;
        const bool reorder = !s->dec.vol.low_delay;
        // An uncoded VOP repeats the last shown picture from its source; if nothing has been shown
        // yet, it shows the uncoded picture itself.
        if (!pic.coded) {
            if (s->have_shown) Show(s, s->shown_src);
            else Show(s, pic);
        } else if (pic.vop_type == pavo::mpeg4::kVopB || !reorder) {
            Show(s, pic);
        } else {
            // A new reference: the one held before comes out now (or this one, the first time).
            pavo::mpeg4::Picture prev = s->have_held ? s->held : pic;
            s->held = pic;
            s->have_held = true;
            Show(s, prev);
        }
    }
}

// A null or empty push is the end mark: the state is cleared, then the collected unit is decoded
// and discarded. Otherwise Push returns the number of bytes accepted, which is 0 when the unit is
// full or allocation fails, so callers push until 0.
uintptr_t MP4V_CDECL Push(Stream* s, const uint8_t* bytes, uintptr_t count) {
    if (!s) return 0;
    if (!bytes || count == 0) {
        s->state = 0;
        if (!s->unit.empty()) DecodeUnit(s);
        s->unit.clear();
        return 0;
    }
    size_t room = kMaxAccessUnit - s->unit.size();
    size_t take = count < room ? size_t(count) : room;
    try {
        s->unit.insert(s->unit.end(), bytes, bytes + take);
    } catch (...) {
        return 0;
    }
    return take;
}

// Returns -1 for a null stream, an unknown code or a bad size.
intptr_t MP4V_CDECL Control(Stream* s, uintptr_t value, uint32_t code, void* ptr, uintptr_t size) {
    (void)value;
    if (!s) return -1;
    switch (code) {
        case kCtlReset:
            pavo::mpeg4::Init(&s->dec);
            s->frames[0].clear();
            s->unit.clear();
            s->state = 0;
            s->have_held = s->have_shown = false;
            return 0;
        case kCtlOutput:
            if (!ptr) return 0;  // re-arm: keep the descriptor
            if (size < sizeof(PictureDesc) && size != 64) return -1;
            std::memcpy(&s->out, ptr, sizeof(PictureDesc));
            s->have_out = true;
            return 0;
        case kCtlSettings: {
            // The record must reach four bytes past the deinterlace offset; the int32 is read as
            // stored, in host byte order.
            if (!ptr || size < uintptr_t(kSettingsDeinterlace + 4)) return -1;
            int32_t mode;
            std::memcpy(&mode, static_cast<const uint8_t*>(ptr) + kSettingsDeinterlace, 4);
            s->deinterlace = mode;
            return 0;
        }
        case kCtlGetPicture: {
            // Returns 1 when no picture has been shown yet.
            if (!ptr || !s->have_shown) return 1;
            PictureDesc* d = static_cast<PictureDesc*>(ptr);
            const pavo::mpeg4::Picture& p = s->shown;
            // FourCC 0 returns pointers to the stream's own planes (the deinterlaced copy or the
            // decoder's), with the fourth plane cleared.
            if (d->dwFourCC == 0) {
                d->nWidth = uint32_t(p.width);
                d->nHeight = uint32_t(p.height);
                for (int i = 0; i < 3; ++i) {
                    d->pPlane[i] = const_cast<uint8_t*>(p.plane[i]);
                    d->nStride[i] = p.stride[i];
                }
                d->pPlane[3] = nullptr;
                d->nStride[3] = 0;
                return 0;
            }
            // Any other FourCC swaps in the caller's descriptor, reruns Show on the source and
            // then restores the descriptor, have_out and state, so the stream's own output and
            // kCtlState are unchanged; it returns 0 only if the picture was written.
            PictureDesc keep = s->out;
            bool had = s->have_out;
            s->out = *d;
            s->have_out = true;
            uint32_t st = s->state;
            Show(s, s->shown_src);
            bool ok = (s->state & kStateWritten) != 0;
            s->state = st;
            s->out = keep;
            s->have_out = had;
            return ok ? 0 : 1;
        }
        case kCtlState:
            return intptr_t(s->state);
        case kCtlNoPicture:
        // These codes are accepted and ignored.
        case 0x101B3: case 0x101B5: case 0x101B7: case 0x10089: case 0x1008A: case 0x1008D:
            return 0;
        default:
            return -1;
    }
}

// Decodes a unit still collected without an end mark, then clears the state and releases the held
// reference as the final picture, so the state afterwards reflects only that picture.
intptr_t MP4V_CDECL Finish(Stream* s, uintptr_t) {
    if (!s) return -1;
    if (!s->unit.empty()) {
        DecodeUnit(s);
        s->unit.clear();
    }
    s->state = 0;
    if (s->have_held) {
        s->have_held = false;
        Show(s, s->held);
    }
    return 0;
}

void MP4V_CDECL Release(Stream* s) { delete s; }

intptr_t MP4V_CDECL Unused(Stream*) { return 0; }

// Entries follow StreamTable's order: push at 3, control at 5, finish at 7, release at 8, and
// Unused elsewhere.
const StreamTable kTable = {Unused, Unused, Unused, Push, Unused, Control, Unused, Finish, Release};

}  // namespace
}  // namespace mp4v

extern "C" MP4V_EXPORT mp4v::Stream* MP4V_CDECL open_mpeg4in_Video_stream() {
    // The () value-initialises the stream, so the flags, the state and the deinterlace mode start
    // at zero; allocation failure returns nullptr.
    mp4v::Stream* s = new (std::nothrow) mp4v::Stream();
    if (!s) return nullptr;
    s->table = &mp4v::kTable;
    pavo::mpeg4::Init(&s->dec);
    return s;
}
