// IDirectDraw7: the DirectDraw object, DirectDrawCreateEx, and the DirectDraw parts of the test
// control (injected failures, lost surfaces).
#include "ddraw_impl.h"

#include <pavo_win32/testing_display.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>

extern "C" {
// Defined with C linkage so these interface identifiers have a single definition in the program;
// QueryInterface and DirectDrawCreateEx compare against them through SameIid.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
const IID IID_IDirectDrawSurface7 = {0x06675a80, 0x3b9b, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
const IID IID_IDirectDrawClipper = {0x6C14DB85, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
}

namespace pavo::display {

namespace {
// Queues of test failures keyed by operation name, each consumed front first. The map is a
// function-local static, so it exists on first use no matter which file calls first. Every caller
// shown here holds the display lock.
std::map<std::string, std::deque<HRESULT>>& Failures() {
    static std::map<std::string, std::deque<HRESULT>> failures;
    return failures;
}

// The two FourCC codes this layer accepts for surfaces, also the list GetFourCCCodes reports.
constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');

// The format a description asks for; Format::None when it names one this layer does not have.
Format FormatOf(const DDPIXELFORMAT& pf) {
    // FourCC wins over the RGB flag, so a description carrying both is judged by its code alone.
    if (pf.dwFlags & DDPF_FOURCC) {
        if (pf.dwFourCC == kYuy2) return Format::Yuy2;
        if (pf.dwFourCC == kYv12) return Format::Yv12;
        return Format::None;
    }
    // Neither FourCC nor RGB, for example a bare alpha or luminance description, has no format
    // here.
    if (!(pf.dwFlags & DDPF_RGB)) return Format::None;
    switch (pf.dwRGBBitCount) {
    case 8:
        // An 8-bit RGB description is only accepted as palette-indexed; plain 8-bit masks give
        // Format::None.
        return (pf.dwFlags & DDPF_PALETTEINDEXED8) ? Format::Pal8 : Format::None;
    case 16:
        // Only the exact masks count: 16 bits with R=0xF800, G=0x07E0, B=0x001F is Rgb565, with
        // R=0x7C00, G=0x03E0 it is Rgb555. The alpha mask is not read.
        if (pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F) return Format::Rgb565;
        if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x03E0 && pf.dwBBitMask == 0x001F) return Format::Rgb555;
        return Format::None;
    case 24:
    case 32:
        // 24- and 32-bit share the same 8-8-8 masks; only the bit count tells them apart, so
        // BGR-ordered masks are refused.
        if (pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF)
            return pf.dwRGBBitCount == 24 ? Format::Rgb24 : Format::Rgb32;
        return Format::None;
    default:
        return Format::None;
    }
}
}  // namespace

// IIDs are equal when all their bytes are.
bool SameIid(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// Pops the oldest failure queued for this exact name. An empty queue leaves its map entry in place
// and keeps answering S_OK.
HRESULT TakeInjectedFailure(const char* operation) {
    auto it = Failures().find(operation);
    if (it == Failures().end() || it->second.empty()) return S_OK;
    HRESULT hr = it->second.front();
    it->second.pop_front();
    return hr;
}

void ClearInjectedFailures() { Failures().clear(); }

// Appends, so failures for one name are returned in the order they were queued; operator[] creates
// the queue on first use.
void QueueInjectedFailure(const char* operation, HRESULT hr) { Failures()[operation].push_back(hr); }

// Bytes of video memory currently taken by surfaces. The code in this file only reads it;
// CreateSurface and GetAvailableVidMem both measure free space as kVideoMemoryBytes minus this.
size_t& VideoMemoryUsed() {
    static size_t used = 0;
    return used;
}

// Raw, non-owning pointers to the live surfaces of every DirectDraw object, not only one.
std::vector<Surface*>& AllSurfaces() {
    static std::vector<Surface*> surfaces;
    return surfaces;
}

// Looks at the primaries of all DirectDraw objects, so a lock held through any one of them counts.
bool AnyPrimaryLocked() {
    for (Surface* s : AllSurfaces())
        if (s->IsPrimary() && s->IsLocked()) return true;
    return false;
}

// Marks every surface of every DirectDraw object lost, whichever object made it.
void MarkAllSurfacesLost() {
    for (Surface* s : AllSurfaces()) s->MarkLost();
}

DirectDraw::DirectDraw() = default;

// Lets a later CreateSurface make a new primary once the old one is gone; any other surface leaves
// primary_ alone.
void DirectDraw::SurfaceGone(Surface* s) {
    if (primary_ == s) primary_ = nullptr;
}

// The new clipper is not tied to this DirectDraw object; the caller receives its single initial
// reference.
HRESULT DirectDraw::CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) {
    Guard g(display::Lock());
    PAVO_INJECTED("CreateClipper");
    if (!lplpDDClipper || dwFlags != 0) return DDERR_INVALIDPARAMS;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    *lplpDDClipper = new Clipper();
    return DD_OK;
}

// Checks parameters, cooperative level and caps, picks size and format, chooses the memory, then
// allocates. The output is cleared right after it is found non-null, so every later failure leaves
// the caller a null pointer.
HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 d, LPDIRECTDRAWSURFACE7* out, IUnknown* pUnkOuter) {
    Guard g(display::Lock());
    PAVO_INJECTED("CreateSurface");
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!d || d->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    // SetCooperativeLevel must have succeeded on this object at least once before any surface can
    // be made.
    if (!cooperative_) return DDERR_NOCOOPERATIVELEVELSET;

    // With no DDSD_CAPS the request is treated as a plain off-screen surface.
    DWORD caps = (d->dwFlags & DDSD_CAPS) ? d->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    const DWORD known = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY |
                        DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VISIBLE |
                        DDSCAPS_WRITEONLY;
    if (caps & ~known) return DDERR_INVALIDCAPS;   // flipping chains, overlays, textures: not here
    // A surface can name at most one memory, and a primary cannot also be off-screen plain.
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
    if ((caps & DDSCAPS_PRIMARYSURFACE) && (caps & DDSCAPS_OFFSCREENPLAIN)) return DDERR_INVALIDCAPS;

    Screen& screen = GetScreen();
    bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    int width, height;
    // The screen's format is the default; display_format stays true for the primary and for
    // off-screen surfaces without DDSD_PIXELFORMAT.
    Format format = screen.format;
    bool display_format = true;
    if (primary) {
        // The primary's size and format are the screen's, so giving any of them is refused rather
        // than ignored.
        if (d->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
        // One primary per DirectDraw object; primary_ is cleared by SurfaceGone.
        if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        width = screen.width;
        height = screen.height;
    } else {
        if ((d->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        if (d->dwWidth == 0 || d->dwHeight == 0) return DDERR_INVALIDPARAMS;
        // Width is checked before height, so a surface too big in both directions reports
        // DDERR_TOOBIGWIDTH.
        if (d->dwWidth > DWORD(kMaxSurfaceSide)) return DDERR_TOOBIGWIDTH;
        if (d->dwHeight > DWORD(kMaxSurfaceSide)) return DDERR_TOOBIGHEIGHT;
        width = int(d->dwWidth);
        height = int(d->dwHeight);
        if (d->dwFlags & DDSD_PIXELFORMAT) {
            // The nested pixel format carries its own size field, checked as strictly as the outer
            // one.
            if (d->ddpfPixelFormat.dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPARAMS;
            format = FormatOf(d->ddpfPixelFormat);
            if (format == Format::None) return DDERR_INVALIDPIXELFORMAT;
            display_format = false;
        }
    }

    // Placement: video memory when asked for, or when unspecified and it fits; system memory
    // when asked for, or as the fallback of an unspecified request.
    size_t bytes = SurfaceBytes(format, width, height, nullptr);
    // Example: with 200 MiB of the 256 MiB in use, a 64 MiB request naming video memory fails with
    // DDERR_OUTOFVIDEOMEMORY, while the same request naming no memory falls back to system memory,
    // since 64 MiB is within the 512 MiB system limit.
    DWORD placed;
    if (primary) {
        placed = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    } else if (caps & DDSCAPS_SYSTEMMEMORY) {
        if (bytes > kMaxSystemSurfaceBytes) return DDERR_OUTOFMEMORY;
        placed = DDSCAPS_SYSTEMMEMORY;
    } else if (caps & DDSCAPS_VIDEOMEMORY) {
        // The free space is computed as a subtraction rather than adding bytes to the used count.
        if (bytes > kVideoMemoryBytes - VideoMemoryUsed()) return DDERR_OUTOFVIDEOMEMORY;
        placed = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    } else if (bytes <= kVideoMemoryBytes - VideoMemoryUsed()) {
        placed = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    } else {
        if (bytes > kMaxSystemSurfaceBytes) return DDERR_OUTOFMEMORY;
        placed = DDSCAPS_SYSTEMMEMORY;
    }
    // Whatever memory bits the caller gave are replaced by the placement actually chosen; for
    // example VIDEOMEMORY|NONLOCALVIDMEM comes out as VIDEOMEMORY|LOCALVIDMEM.
    DWORD final_caps = (caps & ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                                 DDSCAPS_NONLOCALVIDMEM)) | placed;
    if (primary) final_caps |= DDSCAPS_VISIBLE;
    // The object starts with one reference (refs_ is 1), which is the one handed to the caller on
    // success.
    Surface* s = new Surface(this, primary, format, display_format, width, height, final_caps);
    // On failure that single reference is released, which deletes the surface; the error names the
    // memory that was chosen.
    if (!s->Allocate()) {
        s->Release();
        return (placed & DDSCAPS_VIDEOMEMORY) ? DDERR_OUTOFVIDEOMEMORY : DDERR_OUTOFMEMORY;
    }
    // The source key is set only after allocation succeeded; a destination key in the description
    // is not read here.
    if (d->dwFlags & DDSD_CKSRCBLT) s->InitSourceKey(d->ddckCKSrcBlt);
    // Recorded only after allocation, so a failed primary does not block a later attempt.
    if (primary) primary_ = s;
    *out = s;
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC2 d) {
    Guard g(display::Lock());
    PAVO_INJECTED("GetDisplayMode");
    if (!d || d->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    Screen& s = GetScreen();
    // The whole description is zeroed first, so fields other than those listed in dwFlags read as
    // zero, and dwSize is then written back.
    std::memset(d, 0, sizeof(*d));
    d->dwSize = sizeof(DDSURFACEDESC2);
    d->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d->dwWidth = DWORD(s.width);
    d->dwHeight = DWORD(s.height);
    d->lPitch = s.pitch;
    d->dwRefreshRate = 60;
    FillPixelFormat(s.format, &d->ddpfPixelFormat);
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND hWnd, DWORD dwFlags) {
    Guard g(display::Lock());
    PAVO_INJECTED("SetCooperativeLevel");
    bool normal = (dwFlags & DDSCL_NORMAL) != 0;
    bool exclusive = (dwFlags & DDSCL_EXCLUSIVE) != 0;
    bool fullscreen = (dwFlags & DDSCL_FULLSCREEN) != 0;
    // Exactly one of NORMAL and EXCLUSIVE must be set: both, or neither, is refused. Other flag
    // bits are not checked.
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    if (normal && fullscreen) return DDERR_INVALIDPARAMS;
    // Exclusive mode needs both FULLSCREEN and a window; normal mode may pass a null window.
    if (exclusive && (!fullscreen || !hWnd)) return DDERR_INVALIDPARAMS;
    if (hWnd && !IsWindow(hWnd)) return DDERR_INVALIDPARAMS;
    cooperative_ = true;
    return DD_OK;
}

HRESULT DirectDraw::GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes) {
    if (!lpNumCodes) return DDERR_INVALIDPARAMS;
    if (lpCodes) {
        // Writes at most as many codes as the caller's count allows, but always reports 2; for
        // example a count of 1 receives only YUY2 and comes back as 2. A null lpCodes only asks
        // for the count.
        DWORD n = std::min<DWORD>(*lpNumCodes, 2);
        const DWORD codes[2] = {kYuy2, kYv12};
        for (DWORD i = 0; i < n; ++i) lpCodes[i] = codes[i];
    }
    *lpNumCodes = 2;
    return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(LPDWORD lpdwFrequency) {
    if (!lpdwFrequency) return DDERR_INVALIDPARAMS;
    *lpdwFrequency = 60;
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent) {
    (void)hEvent;
    // Any bit above the low three is refused; otherwise it returns at once and the event is not
    // used.
    if (dwFlags & ~DWORD(0x7)) return DDERR_INVALIDPARAMS;
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree) {
    // The caps argument must be present but is not read: the same totals are reported for any kind
    // of memory. At least one output is needed.
    if (!lpDDCaps || (!lpdwTotal && !lpdwFree)) return DDERR_INVALIDPARAMS;
    Guard g(display::Lock());
    if (lpdwTotal) *lpdwTotal = DWORD(kVideoMemoryBytes);
    if (lpdwFree) *lpdwFree = DWORD(kVideoMemoryBytes - VideoMemoryUsed());
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces() {
    Guard g(display::Lock());
    HRESULT result = DD_OK;
    // This object's surfaces are gathered first and then restored one by one.
    std::vector<Surface*> mine;
    for (Surface* s : AllSurfaces())
        if (s->Owner() == this) mine.push_back(s);
    for (Surface* s : mine) {
        HRESULT hr = s->Restore();
        // The result is the last failure seen: a later success does not clear an earlier failure,
        // and a later failure replaces it.
        if (FAILED(hr)) result = hr;
    }
    return result;
}

// Stays DD_OK once SetCooperativeLevel has succeeded; nothing in this class sets cooperative_ back
// to false.
HRESULT DirectDraw::TestCooperativeLevel() { return cooperative_ ? DD_OK : DDERR_NOCOOPERATIVELEVELSET; }
HRESULT DirectDraw::Initialize(GUID*) { return DDERR_ALREADYINITIALIZED; }
HRESULT DirectDraw::Compact() { return DD_OK; }
HRESULT DirectDraw::CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::DuplicateSurface(LPDIRECTDRAWSURFACE7, LPDIRECTDRAWSURFACE7*) { return DDERR_CANTDUPLICATE; }
HRESULT DirectDraw::EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMMODESCALLBACK2) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::EnumSurfaces(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMSURFACESCALLBACK7) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::FlipToGDISurface() { return DDERR_NOTFLIPPABLE; }
HRESULT DirectDraw::GetCaps(LPDDCAPS, LPDDCAPS) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::GetGDISurface(LPDIRECTDRAWSURFACE7*) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::GetScanLine(LPDWORD) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::GetVerticalBlankStatus(BOOL* b) {
    if (!b) return DDERR_INVALIDPARAMS;
    *b = FALSE;
    return DD_OK;
}
HRESULT DirectDraw::RestoreDisplayMode() { return DD_OK; }
HRESULT DirectDraw::SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) { return DDERR_NOEXCLUSIVEMODE; }
HRESULT DirectDraw::GetSurfaceFromDC(HDC, LPDIRECTDRAWSURFACE7*) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::StartModeTest(LPSIZE, DWORD, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT DirectDraw::EvaluateMode(DWORD, DWORD*) { return DDERR_UNSUPPORTED; }

}  // namespace pavo::display

using namespace pavo::display;

extern "C" {

// Only IID_IDirectDraw7 without aggregation is made; the output is cleared once it is known to be
// non-null.
PAVO_WIN32_API HRESULT WINAPI DirectDrawCreateEx(GUID* lpGuid, LPVOID* lplpDD, REFIID iid, IUnknown* pUnkOuter) {
    Guard g(pavo::display::Lock());
    PAVO_INJECTED("DirectDrawCreateEx");
    if (!lplpDD) return DDERR_INVALIDPARAMS;
    *lplpDD = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (!SameIid(iid, IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
    // A non-null lpGuid is compared as an integer, since only the two DDCREATE_ pointer values are
    // accepted; any real device GUID is refused.
    uintptr_t device = reinterpret_cast<uintptr_t>(lpGuid);
    if (lpGuid && device != DDCREATE_HARDWAREONLY && device != DDCREATE_EMULATIONONLY)
        return DDERR_INVALIDDIRECTDRAWGUID;
    // Makes sure the screen exists, since GetScreen allocates the framebuffer on its first call.
    GetScreen();
    *lplpDD = static_cast<IDirectDraw7*>(new DirectDraw());
    return DD_OK;
}

// Example: queuing E1 then E2 for "CreateSurface" makes the next two CreateSurface calls return E1
// and E2 before any other check; the third runs normally. A null name is ignored.
PAVO_WIN32_API void PavoTest_FailNextDirectDrawCall(const char* operation, HRESULT hr) {
    if (!operation) return;
    Guard g(pavo::display::Lock());
    QueueInjectedFailure(operation, hr);
}

PAVO_WIN32_API void PavoTest_ClearDirectDrawFailures(void) {
    Guard g(pavo::display::Lock());
    ClearInjectedFailures();
}

// FALSE for a pointer FromInterface does not recognise; otherwise restoreResult is passed to
// ForceLost.
PAVO_WIN32_API BOOL PavoTest_SetSurfaceLost(IDirectDrawSurface7* surface, HRESULT restoreResult) {
    Guard g(pavo::display::Lock());
    Surface* s = Surface::FromInterface(surface);
    if (!s) return FALSE;
    s->ForceLost(restoreResult);
    return TRUE;
}

}  // extern "C"
