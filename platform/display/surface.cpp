// IDirectDrawSurface7: software surfaces, the blitter (colour fill, nearest-neighbour stretch,
// source colour key, format conversion), Lock, GetDC, lost surfaces and Restore.
#include "blit.h"
#include "ddraw_impl.h"

#include <pavo_win32/gdi.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pavo::display {

namespace {
// FourCC codes written into dwFourCC by FillPixelFormat for the two YUV formats.
constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');

// A rectangle given to a surface method must lie inside the surface, left <= right and
// top <= bottom.
bool RectInside(const RECT& r, int width, int height) {
    // Empty rectangles (left == right or top == bottom) pass this check; each caller decides for
    // itself whether an empty area is an error or nothing to do.
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left <= r.right &&
           r.top <= r.bottom;
}

// The planes of a YV12 picture: the Y plane, then the V (Cr) plane, then the U (Cb) plane;
// chroma rows are half the luma pitch, one chroma sample per 2 x 2 pixels.
struct Yv12Planes {
    size_t v;       // offset of the V plane
    size_t u;       // offset of the U plane
    int cpitch;     // chroma row pitch
    size_t bytes;   // the whole picture
};

// Chroma rows are rounded up for odd heights. Example: pitch 8, height 3 gives cpitch 4 and two
// chroma rows of 4 bytes each, so V starts at 24, U at 32, and the picture is 40 bytes.
Yv12Planes Yv12Layout(int pitch, int height) {
    Yv12Planes l;
    l.cpitch = pitch / 2;
    const size_t chroma = size_t(l.cpitch) * size_t((height + 1) / 2);
    l.v = size_t(pitch) * size_t(height);
    l.u = l.v + chroma;
    l.bytes = l.u + chroma;
    return l;
}
}  // namespace

// Returns the byte size of a picture and, when pitch is non-null, its row pitch. YUY2 stores 4
// bytes per pixel pair, so width 5 makes 3 pairs and pitch 12. YV12 rounds the luma pitch up to a
// multiple of 8 (width 10 gives 16), which keeps the half-pitch chroma rows whole. Other formats
// take RgbPitch.
size_t SurfaceBytes(Format format, int width, int height, int* pitch) {
    int p;
    size_t bytes;
    switch (format) {
    case Format::Yuy2:
        p = (((width + 1) / 2) * 4 + 3) & ~3;
        bytes = size_t(p) * size_t(height);
        break;
    case Format::Yv12:
        p = (width + 7) & ~7;
        bytes = Yv12Layout(p, height).bytes;
        break;
    default:
        p = RgbPitch(width, format);
        bytes = size_t(p) * size_t(height);
        break;
    }
    if (pitch) *pitch = p;
    return bytes;
}

// The structure is zeroed first, so a format without a case leaves only dwSize set and no flags;
// the 24- and 32-bit formats share the same 8-bit channel masks and differ only in bit count.
void FillPixelFormat(Format format, DDPIXELFORMAT* pf) {
    std::memset(pf, 0, sizeof(*pf));
    pf->dwSize = sizeof(DDPIXELFORMAT);
    switch (format) {
    case Format::Pal8:
        pf->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        pf->dwRGBBitCount = 8;
        break;
    case Format::Rgb555:
        pf->dwFlags = DDPF_RGB;
        pf->dwRGBBitCount = 16;
        pf->dwRBitMask = 0x7C00;
        pf->dwGBitMask = 0x03E0;
        pf->dwBBitMask = 0x001F;
        break;
    case Format::Rgb565:
        pf->dwFlags = DDPF_RGB;
        pf->dwRGBBitCount = 16;
        pf->dwRBitMask = 0xF800;
        pf->dwGBitMask = 0x07E0;
        pf->dwBBitMask = 0x001F;
        break;
    case Format::Rgb24:
    case Format::Rgb32:
        pf->dwFlags = DDPF_RGB;
        pf->dwRGBBitCount = format == Format::Rgb24 ? 24 : 32;
        pf->dwRBitMask = 0xFF0000;
        pf->dwGBitMask = 0x00FF00;
        pf->dwBBitMask = 0x0000FF;
        break;
    case Format::Yuy2:
        pf->dwFlags = DDPF_FOURCC;
        pf->dwFourCC = kYuy2;
        pf->dwYUVBitCount = 16;
        break;
    case Format::Yv12:
        pf->dwFlags = DDPF_FOURCC;
        pf->dwFourCC = kYv12;
        pf->dwYUVBitCount = 12;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

Surface::Surface(DirectDraw* owner, bool primary, Format format, bool display_format, int width, int height,
                 DWORD caps)
    : owner_(owner), primary_(primary), format_(format), display_format_(display_format), width_(width),
      height_(height), pitch_(0), caps_(caps), generation_(GetScreen().generation) {
    // The pitch comes from the format, but a primary surface has no memory of its own and writes
    // into the screen's pixels, so it must use the screen's pitch. generation_ records the screen
    // generation it was made for, which Bits compares later.
    SurfaceBytes(format, width, height, &pitch_);
    if (primary_) pitch_ = GetScreen().pitch;
    if (owner_) owner_->AddRef();   // a surface keeps the DirectDraw object that made it
    // Registering here is what lets FromInterface accept this surface's interface pointer; the
    // destructor removes it again.
    AllSurfaces().push_back(this);
}

Surface::~Surface() {
    auto& all = AllSurfaces();
    // Unregistered first, so FromInterface can no longer hand this surface out.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (dc_) DestroyTargetDc(dc_);
    if (clipper_) clipper_->Release();
    // Undoes the count Allocate added, under the same conditions: only non-primary video-memory
    // surfaces that own memory.
    if (!primary_ && (caps_ & DDSCAPS_VIDEOMEMORY) && !memory_.empty()) VideoMemoryUsed() -= memory_.size();
    if (owner_) {
        // The owner is told before its reference is dropped, so it still exists while it hears of
        // the surface going.
        owner_->SurfaceGone(this);
        owner_->Release();
    }
}

// Gives a non-primary surface its zero-filled memory of Bytes() size, and returns false instead of
// throwing when the memory cannot be had. Video-memory surfaces add their size to VideoMemoryUsed,
// which the destructor takes back.
bool Surface::Allocate() {
    if (primary_) return true;
    try {
        memory_.assign(Bytes(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (caps_ & DDSCAPS_VIDEOMEMORY) VideoMemoryUsed() += memory_.size();
    return true;
}

size_t Surface::Bytes() const { return SurfaceBytes(format_, width_, height_, nullptr); }

// The primary surface reads and writes the screen's pixel buffer directly, so drawing into it is
// drawing on the screen.
BYTE* Surface::Memory() { return primary_ ? GetScreen().pixels.data() : memory_.data(); }

// Accepts only pointers of surfaces still in AllSurfaces; a null, foreign or destroyed one gives
// nullptr, which the blit methods turn into DDERR_INVALIDPARAMS.
Surface* Surface::FromInterface(IDirectDrawSurface7* s) {
    if (!s) return nullptr;
    for (Surface* known : AllSurfaces())
        if (static_cast<IDirectDrawSurface7*>(known) == s) return known;
    return nullptr;
}

// Makes the surface lost at once. If restore_result is a failure, every Restore returns it and the
// surface stays lost; if it is DD_OK, the first Restore drops the forced state and then applies
// the normal mode checks.
void Surface::ForceLost(HRESULT restore_result) {
    lost_ = true;
    forced_ = true;
    forced_result_ = restore_result;
}

// ---------------------------------------------------------------------------------------------
// Descriptions

void Surface::FillDesc(DDSURFACEDESC2* d) const {
    // The whole description is zeroed before filling, so fields this surface does not describe
    // come back as 0; the key flags are added only when a key is set.
    std::memset(d, 0, sizeof(*d));
    d->dwSize = sizeof(DDSURFACEDESC2);
    d->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    d->dwWidth = DWORD(width_);
    d->dwHeight = DWORD(height_);
    d->lPitch = pitch_;
    d->ddsCaps.dwCaps = caps_;
    FillPixelFormat(format_, &d->ddpfPixelFormat);
    if (has_src_key_) {
        d->dwFlags |= DDSD_CKSRCBLT;
        d->ddckCKSrcBlt = src_key_;
    }
    if (has_dst_key_) {
        d->dwFlags |= DDSD_CKDESTBLT;
        d->ddckCKDestBlt = dst_key_;
    }
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 d) {
    Guard g(display::Lock());
    PAVO_INJECTED("GetSurfaceDesc");
    // The size must match DDSURFACEDESC2 exactly; an older or larger structure is refused.
    if (!d || d->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    FillDesc(d);
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT pf) {
    Guard g(display::Lock());
    PAVO_INJECTED("GetPixelFormat");
    if (!pf) return DDERR_INVALIDPARAMS;
    FillPixelFormat(format_, pf);
    return DD_OK;
}

HRESULT Surface::GetCaps(LPDDSCAPS2 caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    Guard g(display::Lock());
    std::memset(caps, 0, sizeof(*caps));
    caps->dwCaps = caps_;
    return DD_OK;
}

HRESULT Surface::GetDDInterface(LPVOID* lplpDD) {
    if (!lplpDD) return DDERR_INVALIDPARAMS;
    Guard g(display::Lock());
    // The caller gets its own reference, which it must release.
    owner_->AddRef();
    *lplpDD = static_cast<IDirectDraw7*>(owner_);
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Colour keys and clipper

HRESULT Surface::SetColorKey(DWORD dwFlags, LPDDCOLORKEY key) {
    Guard g(display::Lock());
    PAVO_INJECTED("SetColorKey");
    // DDCKEY_COLORSPACE is stripped to leave the key kind. Any other combination, such as SRCBLT
    // together with DESTBLT, is neither of the two blit keys and is refused.
    DWORD which = dwFlags & ~DWORD(DDCKEY_COLORSPACE);
    if (which != DDCKEY_SRCBLT && which != DDCKEY_DESTBLT) {
        if (which == DDCKEY_SRCOVERLAY || which == DDCKEY_DESTOVERLAY) return DDERR_UNSUPPORTED;
        return DDERR_INVALIDPARAMS;
    }
    bool& has = which == DDCKEY_SRCBLT ? has_src_key_ : has_dst_key_;
    DDCOLORKEY& k = which == DDCKEY_SRCBLT ? src_key_ : dst_key_;
    // A null key removes the key of that kind and succeeds even when none was set.
    if (!key) {
        has = false;
        return DD_OK;
    }
    k = *key;
    // Without DDCKEY_COLORSPACE the key is one colour, so the high value is forced to the low one
    // and DoBlt then matches exactly that value.
    if (!(dwFlags & DDCKEY_COLORSPACE)) k.dwColorSpaceHighValue = k.dwColorSpaceLowValue;
    has = true;
    return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD dwFlags, LPDDCOLORKEY key) {
    Guard g(display::Lock());
    if (!key) return DDERR_INVALIDPARAMS;
    // The flags are compared whole, so DDCKEY_COLORSPACE or any other extra bit makes the call
    // fail.
    if (dwFlags == DDCKEY_SRCBLT) {
        if (!has_src_key_) return DDERR_NOCOLORKEY;
        *key = src_key_;
        return DD_OK;
    }
    if (dwFlags == DDCKEY_DESTBLT) {
        if (!has_dst_key_) return DDERR_NOCOLORKEY;
        *key = dst_key_;
        return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) {
    Guard g(display::Lock());
    PAVO_INJECTED("SetClipper");
    // The new clipper is referenced before the old one is released, so setting the same clipper
    // again never drops it to zero references; a null or unknown pointer detaches the clipper.
    Clipper* c = Clipper::FromInterface(lpDDClipper);
    if (c) c->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = c;
    return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER* out) {
    Guard g(display::Lock());
    if (!out) return DDERR_INVALIDPARAMS;
    // Without a clipper the output is set to null and the call fails.
    if (!clipper_) {
        *out = nullptr;
        return DDERR_NOCLIPPERATTACHED;
    }
    clipper_->AddRef();
    *out = clipper_;
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Lost surfaces

HRESULT Surface::IsLost() {
    Guard g(display::Lock());
    PAVO_INJECTED("IsLost");
    return lost_ ? DDERR_SURFACELOST : DD_OK;
}

// A surface made in the display's format cannot come back after the display changed to
// another format (or, for the primary surface, another size): DDERR_WRONGMODE.
HRESULT Surface::Restore() {
    Guard g(display::Lock());
    PAVO_INJECTED("Restore");
    if (!lost_) return DD_OK;
    // A forced loss decides Restore on its own: a failing forced result is returned every time,
    // while DD_OK clears the force and falls through to the checks below.
    if (forced_) {
        if (forced_result_ != DD_OK) return forced_result_;
        forced_ = false;
    }
    Screen& s = GetScreen();
    if (display_format_ && format_ != s.format) return DDERR_WRONGMODE;
    if (primary_) {
        if (width_ != s.width || height_ != s.height) return DDERR_WRONGMODE;
        // The primary surface takes the current screen pitch and generation, so Bits and Lock use
        // the screen as it is now.
        pitch_ = s.pitch;
        generation_ = s.generation;
    }
    lost_ = false;
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Lock

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 d, DWORD dwFlags, HANDLE hEvent) {
    (void)dwFlags;
    (void)hEvent;
    Guard g(display::Lock());
    PAVO_INJECTED("Lock");
    if (!d || d->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    // A surface can be locked only once at a time, and not while a DC is out; a second Lock fails
    // rather than nesting.
    if (locked_ || dc_) return DDERR_SURFACEBUSY;
    // Without a rectangle the whole surface is locked, and lpSurface then points at its first
    // byte.
    RECT r = rect ? *rect : RECT{0, 0, width_, height_};
    if (!RectInside(r, width_, height_)) return DDERR_INVALIDPARAMS;
    FillDesc(d);
    BYTE* base = Memory();
    size_t offset;
    switch (format_) {
    // YUY2 addresses pixel pairs, so left is rounded down to its pair: left 5 points at byte 8 of
    // the row, the start of pixels 4 and 5. For YV12 the pointer lands in the Y plane, and the
    // chroma planes follow at offsets set by the described pitch and height.
    case Format::Yuy2: offset = size_t(r.top) * size_t(pitch_) + size_t(r.left / 2) * 4; break;
    case Format::Yv12: offset = size_t(r.top) * size_t(pitch_) + size_t(r.left); break;
    default: offset = size_t(r.top) * size_t(pitch_) + size_t(r.left) * size_t(BytesPerPixel(format_)); break;
    }
    d->lpSurface = base + offset;
    d->dwFlags |= DDSD_LPSURFACE;
    // Only this flag stays set after return. The display lock is released, so the caller writes
    // through lpSurface without holding that lock until Unlock.
    locked_ = true;
    return DD_OK;
}

HRESULT Surface::Unlock(LPRECT lpSurfaceData) {
    (void)lpSurfaceData;
    Guard g(display::Lock());
    PAVO_INJECTED("Unlock");
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    // The primary surface's pixels may have changed, so the screen is marked changed for the
    // display backend.
    if (primary_) ScreenChanged();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Device contexts

bool Surface::Bits(SurfaceBits* out) {
    // Gives the raw RGB memory for drawing through a DC. It is refused for lost and YUV surfaces,
    // and for a primary surface whose generation no longer matches the screen's.
    if (lost_ || !IsRgb(format_)) return false;
    if (primary_ && generation_ != GetScreen().generation) return false;
    out->bits = Memory();
    out->width = width_;
    out->height = height_;
    out->pitch = pitch_;
    out->format = format_;
    return true;
}

// Called after drawing through the surface's DC, so that drawing on a primary surface gets shown.
void Surface::Drawn() {
    if (primary_) ScreenChanged();
}

HRESULT Surface::GetDC(HDC* lphDC) {
    Guard g(display::Lock());
    PAVO_INJECTED("GetDC");
    if (!lphDC) return DDERR_INVALIDPARAMS;
    *lphDC = nullptr;
    // lphDC was cleared just above, so each failure from here leaves it null.
    if (lost_) return DDERR_SURFACELOST;
    if (dc_) return DDERR_DCALREADYCREATED;
    if (locked_) return DDERR_SURFACEBUSY;
    // Only RGB formats can be drawn into by a DC; YUV surfaces fail here.
    if (!IsRgb(format_)) return DDERR_CANTCREATEDC;
    dc_ = CreateTargetDc(this);
    if (!dc_) return DDERR_OUTOFMEMORY;
    *lphDC = dc_;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC hDC) {
    Guard g(display::Lock());
    PAVO_INJECTED("ReleaseDC");
    if (!dc_) return DDERR_NODC;
    // Only the handle GetDC returned releases the DC.
    if (hDC != dc_) return DDERR_INVALIDPARAMS;
    DestroyTargetDc(dc_);
    dc_ = nullptr;
    if (primary_) ScreenChanged();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Blits

HRESULT Surface::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
                     LPDDBLTFX fx) {
    Guard g(display::Lock());
    PAVO_INJECTED("Blt");
    // Flags outside this set fail with DDERR_UNSUPPORTED. DDBLT_ASYNC and the wait flags are
    // accepted but change nothing, since DoBlt finishes before returning.
    const DWORD supported = DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE | DDBLT_ROP |
                            DDBLT_WAIT | DDBLT_DONOTWAIT | DDBLT_DDFX;
    if ((dwFlags & DDBLT_WAIT) && (dwFlags & DDBLT_DONOTWAIT)) return DDERR_INVALIDPARAMS;
    if (dwFlags & ~supported) return DDERR_UNSUPPORTED;
    // These flags read fx, so it must be present and of the exact size before any of them is
    // looked at.
    if (dwFlags & (DDBLT_COLORFILL | DDBLT_KEYSRCOVERRIDE | DDBLT_ROP | DDBLT_DDFX)) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    }
    // Of the special effects only the no-tearing bit is accepted, and it does nothing here.
    if ((dwFlags & DDBLT_DDFX) && (fx->dwDDFX & ~DWORD(0x8 /* DDBLTFX_NOTEARING */))) return DDERR_UNSUPPORTED;
    if ((dwFlags & DDBLT_ROP) && fx->dwROP != SRCCOPY) return DDERR_NORASTEROPHW;
    if ((dwFlags & DDBLT_KEYSRC) && (dwFlags & DDBLT_KEYSRCOVERRIDE)) return DDERR_INVALIDPARAMS;
    if ((dwFlags & DDBLT_COLORFILL) && (dwFlags & (DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE | DDBLT_ROP)))
        return DDERR_INVALIDPARAMS;
    Surface* src = nullptr;
    // A colour fill has no source, so lpDDSrcSurface is ignored and may be null.
    if (!(dwFlags & DDBLT_COLORFILL)) {
        src = FromInterface(lpDDSrcSurface);
        if (!src) return DDERR_INVALIDPARAMS;
    }
    return DoBlt(lpDestRect, src, lpSrcRect, dwFlags, fx);
}

HRESULT Surface::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect,
                         DWORD dwTrans) {
    Guard g(display::Lock());
    PAVO_INJECTED("BltFast");
    // BltFast cannot clip, so any attached clipper makes it fail.
    if (clipper_) return DDERR_BLTFASTCANTCLIP;
    if (dwTrans & ~DWORD(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DESTCOLORKEY | DDBLTFAST_WAIT | DDBLTFAST_DONOTWAIT))
        return DDERR_INVALIDPARAMS;
    if (dwTrans & DDBLTFAST_DESTCOLORKEY) return DDERR_UNSUPPORTED;
    Surface* src = FromInterface(lpDDSrcSurface);
    if (!src) return DDERR_INVALIDPARAMS;
    RECT sr = lpSrcRect ? *lpSrcRect : RECT{0, 0, src->width_, src->height_};
    if (!RectInside(sr, src->width_, src->height_)) return DDERR_INVALIDRECT;
    // Only the origin is checked here, and an origin at the right or bottom edge passes; DoBlt
    // rejects the destination rectangle if it then reaches past the surface.
    if (dwX > DWORD(width_) || dwY > DWORD(height_)) return DDERR_INVALIDRECT;
    RECT dr{LONG(dwX), LONG(dwY), LONG(dwX) + (sr.right - sr.left), LONG(dwY) + (sr.bottom - sr.top)};
    // BltFast is an unscaled Blt: the destination takes the source rectangle's size, and the
    // source colour key becomes DDBLT_KEYSRC.
    return DoBlt(&dr, src, &sr, (dwTrans & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0, nullptr);
}

namespace {

// The source of a blit: its memory (possibly a copy when source and destination overlap).
struct Source {
    // Points at the first byte of the whole source picture, not of the source rectangle.
    const BYTE* bits;
    int pitch;
    int width;
    int height;
    Format format;
};

// Reads the Y, Cb and Cr values of one pixel of a FourCC source.
inline void ReadYuv(const Source& s, int x, int y, int* Y, int* U, int* V) {
    // YUY2 stores each pixel pair as Y0, U, Y1, V. For x = 5, Y is byte 10 of the row and the pair
    // starts at byte 8, giving U at 9 and V at 11.
    if (s.format == Format::Yuy2) {
        const BYTE* row = s.bits + size_t(y) * size_t(s.pitch);
        *Y = row[2 * x];
        const BYTE* pair = row + size_t(x & ~1) * 2;
        *U = pair[1];
        *V = pair[3];
    } else {
        const Yv12Planes l = Yv12Layout(s.pitch, s.height);
        // YV12 shares one chroma sample per 2 x 2 block, so pixel (5, 3) reads chroma sample (2,
        // 1).
        size_t at = size_t(y / 2) * size_t(l.cpitch) + size_t(x / 2);
        *Y = s.bits[size_t(y) * size_t(s.pitch) + size_t(x)];
        *V = s.bits[l.v + at];
        *U = s.bits[l.u + at];
    }
}

}  // namespace

// Does the work for Blt and BltFast, with the display lock already held by them. Rectangles are in
// each surface's pixel coordinates, except that a clipped primary takes screen coordinates.
HRESULT Surface::DoBlt(const RECT* dst_rect, Surface* src, const RECT* src_rect, DWORD flags, const DDBLTFX* fx) {
    if (lost_) return DDERR_SURFACELOST;
    if (locked_ || dc_) return DDERR_SURFACEBUSY;
    if (src) {
        if (src->lost_) return DDERR_SURFACELOST;
        if (src->locked_ || src->dc_) return DDERR_SURFACEBUSY;
    }

    // Destination: the whole surface without a rectangle. A primary surface with a clipper
    // takes rectangles in screen coordinates and draws only inside the clipper's window.
    RECT full = dst_rect ? *dst_rect : RECT{0, 0, width_, height_};
    RECT visible;
    if (primary_ && clipper_) {
        // Here the rectangle may lie outside the surface; only its order is checked, and clipping
        // cuts it down.
        if (full.left > full.right || full.top > full.bottom) return DDERR_INVALIDRECT;
        RECT clip;
        HRESULT hr = clipper_->ClipRect(RECT{0, 0, width_, height_}, &clip);
        if (FAILED(hr)) return hr;
        // A rectangle wholly outside the clipper's area draws nothing and still succeeds.
        if (!IntersectRc(&visible, full, clip)) return DD_OK;
    } else {
        if (!RectInside(full, width_, height_)) return DDERR_INVALIDRECT;
        visible = full;
        // An empty destination draws nothing and succeeds, while an empty source rectangle below
        // is an error.
        if (visible.left == visible.right || visible.top == visible.bottom) return DD_OK;
    }

    BYTE* dbits = Memory();
    if (flags & DDBLT_COLORFILL) {
        // For RGB surfaces the fill value is already a pixel in the surface's own format and is
        // written as is.
        DWORD fill = fx->dwFillColor;
        if (IsRgb(format_)) {
            const PixelOps& ops = OpsFor(format_);
            for (LONG y = visible.top; y < visible.bottom; ++y)
                ops.fill(dbits + size_t(y) * size_t(pitch_), visible.left, visible.right - visible.left, fill);
        } else if (format_ == Format::Yuy2) {
            // The fill value is one YUY2 pixel pair: Y0, Cb, Y1, Cr from the lowest byte up.
            for (LONG y = visible.top; y < visible.bottom; ++y) {
                BYTE* row = dbits + size_t(y) * size_t(pitch_);
                for (LONG x = visible.left; x < visible.right; ++x) {
                    // Even pixels take the low 16 bits (Y0, Cb) and odd pixels the high 16 bits
                    // (Y1, Cr), so a fill that starts on an odd x writes only the second half of
                    // that pair.
                    uint16_t v = uint16_t((x & 1) ? fill >> 16 : fill);
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
        } else {
            // YV12 takes the same pair: luma from its lowest byte, Cb and Cr from the next ones.
            const Yv12Planes l = Yv12Layout(pitch_, height_);
            for (LONG y = visible.top; y < visible.bottom; ++y) {
                std::memset(dbits + size_t(y) * size_t(pitch_) + visible.left, int(fill & 0xFF),
                            size_t(visible.right - visible.left));
                for (LONG x = visible.left; x < visible.right; ++x) {
                    size_t at = size_t(y / 2) * size_t(l.cpitch) + size_t(x / 2);
                    // Byte 3 (Cr) goes to the V plane and byte 1 (Cb) to the U plane. Each chroma
                    // sample is written once for every pixel of its 2 x 2 block, always with the
                    // same value.
                    dbits[l.v + at] = BYTE(fill >> 24);
                    dbits[l.u + at] = BYTE(fill >> 8);
                }
            }
        }
        if (primary_) ScreenChanged();
        return DD_OK;
    }

    // Unlike the destination, an empty source rectangle is an error.
    RECT sr = src_rect ? *src_rect : RECT{0, 0, src->width_, src->height_};
    if (!RectInside(sr, src->width_, src->height_) || sr.left == sr.right || sr.top == sr.bottom)
        return DDERR_INVALIDRECT;

    bool keyed = (flags & (DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE)) != 0;
    DWORD lo = 0, hi = 0;
    if (flags & DDBLT_KEYSRCOVERRIDE) {
        lo = fx->ddckSrcColorkey.dwColorSpaceLowValue;
        hi = fx->ddckSrcColorkey.dwColorSpaceHighValue;
    } else if (flags & DDBLT_KEYSRC) {
        if (!src->has_src_key_) return DDERR_NOCOLORKEY;
        lo = src->src_key_.dwColorSpaceLowValue;
        hi = src->src_key_.dwColorSpaceHighValue;
    }
    // A range with high below low is treated as the single low value.
    if (hi < lo) hi = lo;

    // Four cases are handled: the same RGB format, one RGB format to another, YUV to RGB, and the
    // same YUV format. RGB to YUV and YUY2 to YV12 or back fail with DDERR_UNSUPPORTED.
    bool same_rgb = IsRgb(src->format_) && src->format_ == format_;
    bool rgb_convert = IsRgb(src->format_) && IsRgb(format_) && !same_rgb;
    bool yuv_to_rgb = !IsRgb(src->format_) && IsRgb(format_);
    bool same_yuv = !IsRgb(src->format_) && src->format_ == format_;
    if (!same_rgb && !rgb_convert && !yuv_to_rgb && !same_yuv) return DDERR_UNSUPPORTED;
    // Colour keys are compared as RGB pixel values, so a keyed blit from a YUV source is refused.
    if (keyed && !IsRgb(src->format_)) return DDERR_NOCOLORKEYHW;

    Source s{src->Memory(), src->pitch_, src->width_, src->height_, src->format_};
    std::vector<BYTE> copy;
    // When a surface blits onto itself and the two areas meet, the whole picture is copied first,
    // so every read sees the pixels as they were before the blit whatever the row order.
    if (src == this) {
        RECT overlap;
        if (IntersectRc(&overlap, sr, visible)) {
            copy.assign(s.bits, s.bits + Bytes());
            s.bits = copy.data();
        }
    }

    const LONG dw = full.right - full.left, dh = full.bottom - full.top;
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int n = visible.right - visible.left;
    // Maps each visible destination column to a source column, nearest-neighbour. The offset is
    // taken from full rather than visible, so a clipped blit keeps the scale of the whole
    // rectangle. Example: source width 4 and destination width 8, both starting at 0, give columns
    // 0, 0, 1, 1, 2, 2, 3, 3. The 64-bit product keeps it from overflowing.
    std::vector<int32_t> xoff(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        xoff[size_t(i)] = int32_t(sr.left + int64_t(visible.left - full.left + i) * sw / dw);
    const bool stretch_x = sw != dw;
    // Rows are mapped the same way: destination rows 0 to 7 taken from source rows 0 to 3 read 0,
    // 0, 1, 1, 2, 2, 3, 3.
    auto source_row = [&](LONG y) { return LONG(sr.top + int64_t(y - full.top) * sh / dh); };

    if (same_rgb) {
        const int bpp = BytesPerPixel(format_);
        const BlitKernels& k = ActiveBlitKernels();
        // Keys are compared only on the bits the format uses, so lo and hi are masked the same
        // way.
        const DWORD mask = OpsFor(format_).mask;
        lo &= mask;
        hi &= mask;
        // A plain copy of whole rows between surfaces of the same pitch is one block: a single
        // large copy is much faster than the same bytes row by row.
        const size_t row_bytes = size_t(n) * size_t(bpp);
        // When a row is as long as the pitch, the visible area is whole rows with no padding, laid
        // out the same in both surfaces, so all of them form one contiguous block.
        if (!keyed && sw == dw && sh == dh && pitch_ == s.pitch && size_t(pitch_) == row_bytes) {
            std::memcpy(dbits + size_t(visible.top) * size_t(pitch_),
                        s.bits + size_t(source_row(visible.top)) * size_t(s.pitch),
                        row_bytes * size_t(visible.bottom - visible.top));
            if (primary_) ScreenChanged();
            return DD_OK;
        }
        for (LONG y = visible.top; y < visible.bottom; ++y) {
            BYTE* drow = dbits + size_t(y) * size_t(pitch_) + size_t(visible.left) * size_t(bpp);
            const BYTE* srow = s.bits + size_t(source_row(y)) * size_t(s.pitch);
            // Without horizontal stretch the source columns run on consecutively from xoff[0], so
            // a row copies as one run.
            if (!stretch_x) {
                const BYTE* sp = srow + size_t(xoff[0]) * size_t(bpp);
                // The kernel tables are indexed by bytes per pixel.
                if (keyed) k.key_row[bpp](drow, sp, n, lo, hi, mask);
                else std::memcpy(drow, sp, size_t(n) * size_t(bpp));
            } else if (keyed) {
                k.key_stretch_row[bpp](drow, srow, xoff.data(), n, lo, hi, mask);
            } else {
                k.stretch_row[bpp](drow, srow, xoff.data(), n);
            }
        }
    } else if (rgb_convert) {
        const PixelOps& so = OpsFor(src->format_);
        const PixelOps& dop = OpsFor(format_);
        lo &= so.mask;
        hi &= so.mask;
        for (LONG y = visible.top; y < visible.bottom; ++y) {
            BYTE* drow = dbits + size_t(y) * size_t(pitch_);
            const BYTE* srow = s.bits + size_t(source_row(y)) * size_t(s.pitch);
            for (int i = 0; i < n; ++i) {
                DWORD v = so.get(srow, xoff[size_t(i)]);
                // Source pixels whose masked value falls in [lo, hi] are skipped and leave the
                // destination pixel as it was; the rest convert through a COLORREF.
                if (keyed && (v & so.mask) >= lo && (v & so.mask) <= hi) continue;
                dop.put(drow, visible.left + i, dop.from_colorref(so.to_colorref(v)));
            }
        }
    } else if (yuv_to_rgb) {
        const PixelOps& dop = OpsFor(format_);
        for (LONG y = visible.top; y < visible.bottom; ++y) {
            BYTE* drow = dbits + size_t(y) * size_t(pitch_);
            LONG sy = source_row(y);
            for (int i = 0; i < n; ++i) {
                int Y, U, V;
                // Each destination pixel samples its nearest source pixel and converts its Y, Cb
                // and Cr to RGB.
                ReadYuv(s, xoff[size_t(i)], sy, &Y, &U, &V);
                BYTE r, gch, b;
                YuvToRgb(Y, U, V, &r, &gch, &b);
                dop.put(drow, visible.left + i, dop.from_colorref(RGB(r, gch, b)));
            }
        }
    } else if (format_ == Format::Yuy2) {
        for (LONG y = visible.top; y < visible.bottom; ++y) {
            BYTE* drow = dbits + size_t(y) * size_t(pitch_);
            const BYTE* srow = s.bits + size_t(source_row(y)) * size_t(s.pitch);
            for (int i = 0; i < n; ++i) {
                LONG x = visible.left + i;
                int sx = xoff[size_t(i)];
                drow[2 * x] = srow[2 * sx];
                // The chroma byte follows the destination pixel's parity: an even x takes U
                // (offset 1) and an odd x takes V (offset 3) from the source pair holding sx, so
                // each destination pair ends up with both its U and its V.
                drow[2 * x + 1] = srow[size_t(sx & ~1) * 2 + ((x & 1) ? 3 : 1)];
            }
        }
    } else {
        const Yv12Planes dl = Yv12Layout(pitch_, height_);
        const Yv12Planes sl = Yv12Layout(s.pitch, s.height);
        for (LONG y = visible.top; y < visible.bottom; ++y) {
            LONG sy = source_row(y);
            for (int i = 0; i < n; ++i) {
                LONG x = visible.left + i;
                int sx = xoff[size_t(i)];
                dbits[size_t(y) * size_t(pitch_) + size_t(x)] = s.bits[size_t(sy) * size_t(s.pitch) + size_t(sx)];
                // Chroma is written for every pixel, so the pixels of a 2 x 2 block write it in
                // turn and the sample from the last one stays.
                size_t at = size_t(y / 2) * size_t(dl.cpitch) + size_t(x / 2);
                size_t sat = size_t(sy / 2) * size_t(sl.cpitch) + size_t(sx / 2);
                dbits[dl.v + at] = s.bits[sl.v + sat];
                dbits[dl.u + at] = s.bits[sl.u + sat];
            }
        }
    }
    // Blits onto the primary surface mark the screen changed so the display backend shows them.
    if (primary_) ScreenChanged();
    return DD_OK;
}

HRESULT Surface::GetBltStatus(DWORD dwFlags) {
    if (dwFlags != DDGBS_CANBLT && dwFlags != DDGBS_ISBLTDONE) return DDERR_INVALIDPARAMS;
    return DD_OK;   // blits finish before Blt returns
}

HRESULT Surface::GetFlipStatus(DWORD dwFlags) {
    (void)dwFlags;
    // A surface here never has a flip chain.
    return DDERR_NOTFLIPPABLE;
}

// ---------------------------------------------------------------------------------------------
// Operations this layer does not have

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE7) { return DDERR_CANNOTATTACHSURFACE; }
HRESULT Surface::AddOverlayDirtyRect(LPRECT) { return DDERR_NOTAOVERLAYSURFACE; }
HRESULT Surface::BltBatch(LPDDBLTBATCH, DWORD, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT Surface::DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7) { return DDERR_SURFACENOTATTACHED; }
// There are never attached surfaces, so the callback is never called; only its presence is
// checked.
HRESULT Surface::EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7 cb) { return cb ? DD_OK : DDERR_INVALIDPARAMS; }
HRESULT Surface::EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK7) { return DDERR_UNSUPPORTED; }
HRESULT Surface::Flip(LPDIRECTDRAWSURFACE7, DWORD) { return DDERR_NOTFLIPPABLE; }
HRESULT Surface::GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE7*) { return DDERR_NOTFOUND; }
HRESULT Surface::GetOverlayPosition(LPLONG, LPLONG) { return DDERR_NOTAOVERLAYSURFACE; }
HRESULT Surface::GetPalette(LPDIRECTDRAWPALETTE*) { return DDERR_NOPALETTEATTACHED; }
HRESULT Surface::Initialize(LPDIRECTDRAW, LPDDSURFACEDESC2) { return DDERR_ALREADYINITIALIZED; }
HRESULT Surface::SetOverlayPosition(LONG, LONG) { return DDERR_NOTAOVERLAYSURFACE; }
HRESULT Surface::SetPalette(LPDIRECTDRAWPALETTE) { return DDERR_UNSUPPORTED; }
HRESULT Surface::UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD, LPDDOVERLAYFX) { return DDERR_NOTAOVERLAYSURFACE; }
HRESULT Surface::UpdateOverlayDisplay(DWORD) { return DDERR_NOTAOVERLAYSURFACE; }
HRESULT Surface::UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE7) { return DDERR_NOTAOVERLAYSURFACE; }
// Page locking succeeds without doing anything.
HRESULT Surface::PageLock(DWORD) { return DD_OK; }
HRESULT Surface::PageUnlock(DWORD) { return DD_OK; }
HRESULT Surface::SetSurfaceDesc(LPDDSURFACEDESC2, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT Surface::SetPrivateData(REFGUID, LPVOID, DWORD, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT Surface::GetPrivateData(REFGUID, LPVOID, LPDWORD) { return DDERR_NOTFOUND; }
HRESULT Surface::FreePrivateData(REFGUID) { return DDERR_NOTFOUND; }
// The uniqueness value is always 0, and ChangeUniquenessValue does not change it.
HRESULT Surface::GetUniquenessValue(LPDWORD v) {
    if (!v) return DDERR_INVALIDPARAMS;
    *v = 0;
    return DD_OK;
}
HRESULT Surface::ChangeUniquenessValue() { return DD_OK; }
// Priority and level of detail are refused for every surface.
HRESULT Surface::SetPriority(DWORD) { return DDERR_INVALIDOBJECT; }
HRESULT Surface::GetPriority(LPDWORD) { return DDERR_INVALIDOBJECT; }
HRESULT Surface::SetLOD(DWORD) { return DDERR_INVALIDOBJECT; }
HRESULT Surface::GetLOD(LPDWORD) { return DDERR_INVALIDOBJECT; }

}  // namespace pavo::display
