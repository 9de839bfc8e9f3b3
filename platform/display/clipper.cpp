// IDirectDrawClipper: clips blits to the primary surface to a window's screen area.
#include "ddraw_impl.h"

namespace pavo::display {

Clipper* Clipper::FromInterface(IDirectDrawClipper* c) { return static_cast<Clipper*>(c); }

HRESULT Clipper::SetHWnd(DWORD dwFlags, HWND hWnd) {
    Guard g(display::Lock());
    PAVO_INJECTED("SetHWnd");
    if (dwFlags != 0) return DDERR_INVALIDPARAMS;
    if (hWnd && !IsWindow(hWnd)) return DDERR_INVALIDPARAMS;
    hwnd_ = hWnd;
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* lphWnd) {
    if (!lphWnd) return DDERR_INVALIDPARAMS;
    Guard g(display::Lock());
    *lphWnd = hwnd_;
    return DD_OK;
}

HRESULT Clipper::ClipRect(const RECT& screen, RECT* out) const {
    *out = RECT{0, 0, 0, 0};
    if (!hwnd_) return DDERR_NOCLIPLIST;
    RECT wr;
    bool visible = false;
    // A destroyed window, like a hidden one, leaves nothing to draw into.
    if (!WindowScreenRect(hwnd_, &wr, &visible) || !visible) return DD_OK;
    // A child window shows only inside its ancestors.
    for (HWND p = GetParent(hwnd_); p; p = GetParent(p)) {
        RECT pr;
        bool pv;
        if (WindowScreenRect(p, &pr, &pv) && !IntersectRc(&wr, wr, pr)) return DD_OK;
    }
    IntersectRc(out, wr, screen);
    return DD_OK;
}

HRESULT Clipper::GetClipList(LPRECT, LPRGNDATA, LPDWORD lpdwSize) {
    return lpdwSize ? DDERR_UNSUPPORTED : DDERR_INVALIDPARAMS;
}
HRESULT Clipper::Initialize(LPDIRECTDRAW, DWORD) { return DDERR_ALREADYINITIALIZED; }
HRESULT Clipper::IsClipListChanged(BOOL* lpbChanged) {
    if (!lpbChanged) return DDERR_INVALIDPARAMS;
    *lpbChanged = FALSE;
    return DD_OK;
}
HRESULT Clipper::SetClipList(LPRGNDATA, DWORD) {
    Guard g(display::Lock());
    return hwnd_ ? DDERR_CLIPPERISUSINGHWND : DDERR_UNSUPPORTED;
}

}  // namespace pavo::display
