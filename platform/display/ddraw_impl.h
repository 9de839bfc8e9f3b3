// The DirectDraw objects: IDirectDraw7 (ddraw.cpp), IDirectDrawSurface7 (surface.cpp) and
// IDirectDrawClipper (clipper.cpp).
#ifndef PAVO_PLATFORM_DISPLAY_DDRAW_IMPL_H
#define PAVO_PLATFORM_DISPLAY_DDRAW_IMPL_H

#include <pavo_win32/ddraw.h>

#include "display.h"
#include "gdi_internal.h"

#include <vector>

namespace pavo::display {

// Declared ahead because Surface refers to DirectDraw and Clipper before their definitions below.
class DirectDraw;
class Clipper;

// Byte-for-byte comparison of two interface identifiers.
bool SameIid(REFIID a, REFIID b);

// Every DirectDraw operation starts with this: a failure queued by the test control for the
// operation's name is returned before anything else happens.
#define PAVO_INJECTED(name)                                 \
    do {                                                    \
        HRESULT injected_ = TakeInjectedFailure(name);      \
        if (injected_ != S_OK) return injected_;            \
    } while (0)

// Appends a failure to the queue for an operation name; TakeInjectedFailure pops it.
void QueueInjectedFailure(const char* operation, HRESULT hr);

// IUnknown of the DirectDraw objects: each answers for IUnknown and its own interface kIid,
// keeps its reference count under the display lock and is deleted by its last Release.
template <class Derived, class Interface, const IID& kIid>
class ComObject : public Interface {
public:
    // A null output pointer gives E_POINTER before the lock is taken. Any match returns this same
    // object and adds a reference; a miss writes null, so the caller never keeps a stale pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        Guard g(display::Lock());
        if (SameIid(riid, IID_IUnknown) || SameIid(riid, kIid)) {
            *ppvObject = static_cast<Interface*>(this);
            ++refs_;
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    // Count changes happen under the display lock, so they are serialised with every other display
    // call.
    ULONG STDMETHODCALLTYPE AddRef() override {
        Guard g(display::Lock());
        return ++refs_;
    }
    // The count is copied before a possible delete, so the return value never reads the freed
    // object. Deleting through Derived runs the derived destructor even though this one is not
    // virtual.
    ULONG STDMETHODCALLTYPE Release() override {
        Guard g(display::Lock());
        ULONG r = --refs_;
        if (r == 0) delete static_cast<Derived*>(this);
        return r;
    }

protected:
    // Protected, so these objects are created only as a Surface, Clipper or DirectDraw.
    ComObject() = default;
    ~ComObject() = default;

private:
    // The creator's reference: a new object needs no AddRef before being returned, and one Release
    // deletes it.
    ULONG refs_ = 1;
};

// Bytes of a surface's memory and its row pitch (the luma pitch for YV12).
size_t SurfaceBytes(Format format, int width, int height, int* pitch);
void FillPixelFormat(Format format, DDPIXELFORMAT* pf);

// Both the COM surface and a DcTarget; Bits and Drawn below are its DcTarget overrides.
class Surface final : public ComObject<Surface, IDirectDrawSurface7, IID_IDirectDrawSurface7>, public DcTarget {
public:
    // Takes caps already resolved by CreateSurface, with the memory bits set to the chosen
    // placement.
    Surface(DirectDraw* owner, bool primary, Format format, bool display_format, int width, int height,
            DWORD caps);
    ~Surface();

    // IDirectDrawSurface7
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7) override;
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT) override;
    HRESULT STDMETHODCALLTYPE Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect,
                                  DWORD dwFlags, LPDDBLTFX lpDDBltFx) override;
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect,
                                      DWORD dwTrans) override;
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7) override;
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override;
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK7) override;
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE7*) override;
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 lpDDSCaps) override;
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* lplpDDClipper) override;
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override;
    HRESULT STDMETHODCALLTYPE GetDC(HDC* lphDC) override;
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG, LPLONG) override;
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE*) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, LPDDSURFACEDESC2) override;
    HRESULT STDMETHODCALLTYPE IsLost() override;
    HRESULT STDMETHODCALLTYPE Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags,
                                   HANDLE hEvent) override;
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hDC) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override;
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override;
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG, LONG) override;
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) override;
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT lpSurfaceData) override;
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD, LPDDOVERLAYFX) override;
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD) override;
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE7) override;
    HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID* lplpDD) override;
    HRESULT STDMETHODCALLTYPE PageLock(DWORD) override;
    HRESULT STDMETHODCALLTYPE PageUnlock(DWORD) override;
    HRESULT STDMETHODCALLTYPE SetSurfaceDesc(LPDDSURFACEDESC2, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, LPVOID, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, LPVOID, LPDWORD) override;
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override;
    HRESULT STDMETHODCALLTYPE GetUniquenessValue(LPDWORD) override;
    HRESULT STDMETHODCALLTYPE ChangeUniquenessValue() override;
    HRESULT STDMETHODCALLTYPE SetPriority(DWORD) override;
    HRESULT STDMETHODCALLTYPE GetPriority(LPDWORD) override;
    HRESULT STDMETHODCALLTYPE SetLOD(DWORD) override;
    HRESULT STDMETHODCALLTYPE GetLOD(LPDWORD) override;

    // DcTarget
    bool Bits(SurfaceBits* out) override;
    void Drawn() override;

    // Called once right after construction; on false, CreateSurface releases the object and
    // reports an out-of-memory error.
    bool Allocate();               // false when the memory cannot be had
    void MarkLost() { lost_ = true; }
    // restore_result is kept in forced_result_, separately from lost_ and forced_.
    void ForceLost(HRESULT restore_result);
    DirectDraw* Owner() const { return owner_; }
    bool IsPrimary() const { return primary_; }
    bool IsLocked() const { return locked_; }
    // Used by CreateSurface when the description carries DDSD_CKSRCBLT.
    void InitSourceKey(const DDCOLORKEY& k) {   // a key given in the creating description
        src_key_ = k;
        has_src_key_ = true;
    }
    void FillDesc(DDSURFACEDESC2* d) const;
    size_t Bytes() const;
    // Used by the test control to turn a caller's interface pointer back into this class.
    static Surface* FromInterface(IDirectDrawSurface7* s);   // null for a surface not ours

private:
    BYTE* Memory();
    // Blt and BltFast share this one private path.
    HRESULT DoBlt(const RECT* dst_rect, Surface* src, const RECT* src_rect, DWORD flags, const DDBLTFX* fx);

    // Non-owning; DirectDraw::SurfaceGone takes this surface as its argument.
    DirectDraw* owner_;
    bool primary_;
    Format format_;
    bool display_format_;          // made in the display's format (no format given)
    // pitch_ is the row pitch in bytes, the luma pitch for YV12 as SurfaceBytes describes.
    int width_, height_, pitch_;
    DWORD caps_;
    unsigned generation_;          // screen generation when made
    std::vector<BYTE> memory_;     // off-screen surfaces; the primary is the screen
    Clipper* clipper_ = nullptr;
    bool locked_ = false;
    HDC dc_ = nullptr;
    bool lost_ = false;
    bool forced_ = false;
    HRESULT forced_result_ = DD_OK;
    // The flags, not the key values, say whether a key is set, since an all-zero key is a valid
    // key.
    bool has_src_key_ = false;
    DDCOLORKEY src_key_{};
    bool has_dst_key_ = false;
    DDCOLORKEY dst_key_{};
};

// Clipper exposes one window through ClipRect; any explicit clip list is refused.
class Clipper final : public ComObject<Clipper, IDirectDrawClipper, IID_IDirectDrawClipper> {
public:
    HRESULT STDMETHODCALLTYPE GetClipList(LPRECT, LPRGNDATA, LPDWORD) override;
    HRESULT STDMETHODCALLTYPE GetHWnd(HWND* lphWnd) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, DWORD) override;
    HRESULT STDMETHODCALLTYPE IsClipListChanged(BOOL* lpbChanged) override;
    HRESULT STDMETHODCALLTYPE SetClipList(LPRGNDATA, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD dwFlags, HWND hWnd) override;

    // The screen area that blits through this clipper may touch: the window's rectangle within
    // its ancestors and the screen; empty when the window is hidden or gone. Returns
    // DDERR_NOCLIPLIST when no window was set.
    HRESULT ClipRect(const RECT& screen, RECT* out) const;
    // A static_cast without a check, so it expects a pointer that really is one of these clippers.
    static Clipper* FromInterface(IDirectDrawClipper* c);

private:
    // Lets ComObject::Release reach the private destructor; no other code can delete a Clipper.
    friend ComObject;
    ~Clipper() = default;
    // Null until SetHWnd; while null, ClipRect reports DDERR_NOCLIPLIST and SetClipList answers
    // DDERR_UNSUPPORTED.
    HWND hwnd_ = nullptr;
};

// Holds the cooperative-level state and the pointer to its single primary; surfaces and clippers
// are made through it.
class DirectDraw final : public ComObject<DirectDraw, IDirectDraw7, IID_IDirectDraw7> {
public:
    DirectDraw();
    HRESULT STDMETHODCALLTYPE Compact() override;
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) override;
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE7* lplpDDSurface,
                                            IUnknown* pUnkOuter) override;
    HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE7, LPDIRECTDRAWSURFACE7*) override;
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMMODESCALLBACK2) override;
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMSURFACESCALLBACK7) override;
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS, LPDDCAPS) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc) override;
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes) override;
    HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE7*) override;
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD lpdwFrequency) override;
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD) override;
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(BOOL*) override;
    HRESULT STDMETHODCALLTYPE Initialize(GUID*) override;
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent) override;
    HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceFromDC(HDC, LPDIRECTDRAWSURFACE7*) override;
    HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override;
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    HRESULT STDMETHODCALLTYPE GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2, DWORD) override;
    HRESULT STDMETHODCALLTYPE StartModeTest(LPSIZE, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE EvaluateMode(DWORD, DWORD*) override;

    // Clears primary_ when s is the primary, so a new one may be created.
    void SurfaceGone(Surface* s);

private:
    friend ComObject;
    // Private like Clipper's, so a DirectDraw object is destroyed only by its last Release.
    ~DirectDraw() = default;
    // Set by a successful SetCooperativeLevel; CreateSurface and TestCooperativeLevel check it.
    bool cooperative_ = false;
    // Non-owning; the DirectDraw object holds no reference on its primary.
    Surface* primary_ = nullptr;
};

// Video memory that surfaces asking for it may take (bytes); beyond it CreateSurface answers
// DDERR_OUTOFVIDEOMEMORY.
constexpr size_t kVideoMemoryBytes = size_t(256) << 20;
// Largest off-screen surface side, and largest system-memory surface.
constexpr int kMaxSurfaceSide = 16384;
// 512 MiB, or 536,870,912 bytes: a system-memory surface larger than this fails with
// DDERR_OUTOFMEMORY, whether system memory was asked for or reached as the fallback.
constexpr size_t kMaxSystemSurfaceBytes = size_t(512) << 20;
// Shared by every DirectDraw object; free video memory is kVideoMemoryBytes (256 MiB) minus this.
size_t& VideoMemoryUsed();

// Every live surface (for mode changes and the test control).
std::vector<Surface*>& AllSurfaces();

}  // namespace pavo::display

#endif
