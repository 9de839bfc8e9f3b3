// Internal interface of the display subsystem: the pixel formats, the screen, the window tree,
// the display backends and the test hooks that the user32, GDI and DirectDraw files share.
#ifndef PAVO_PLATFORM_DISPLAY_DISPLAY_H
#define PAVO_PLATFORM_DISPLAY_DISPLAY_H

#include <pavo_win32/types.h>
#include <pavo_win32/user.h>

#include <mutex>
#include <vector>

namespace pavo::display {

// One lock for the whole display subsystem (windows, screen, surfaces, GDI objects). It is
// recursive so that DirectDraw calls may run GDI or window code while holding it.
std::recursive_mutex& Lock();
using Guard = std::lock_guard<std::recursive_mutex>;

// ---- pixel formats ----
enum class Format { None, Pal8, Rgb555, Rgb565, Rgb24, Rgb32, Yuy2, Yv12 };

inline bool IsRgb(Format f) { return f >= Format::Pal8 && f <= Format::Rgb32; }
int BytesPerPixel(Format f);      // 1, 2, 3, 4 for the RGB formats; 2 for YUY2; 1 (luma) for YV12
int BitsPerPixel(Format f);       // 8, 16, 16, 24, 32, 16, 12
// Row pitch of an RGB picture (the screen, a surface): rows start on 4-byte boundaries.
inline int RgbPitch(int width, Format f) { return (width * BytesPerPixel(f) + 3) & ~3; }

// Per-format pixel primitives, one table per RGB format (GDI draws and DirectDraw converts
// through them).
struct PixelOps {
    int bytes;
    DWORD (*from_colorref)(COLORREF c);
    COLORREF (*to_colorref)(DWORD px);
    void (*put)(BYTE* row, int x, DWORD px);
    DWORD (*get)(const BYTE* row, int x);
    void (*fill)(BYTE* row, int x, int n, DWORD px);
    DWORD mask;   // the bits of a pixel that carry colour
};
const PixelOps& OpsFor(Format f);  // valid for the RGB formats only

// The fixed palette of the 8-bit mode: 3 bits red, 3 bits green, 2 bits blue.
COLORREF PaletteColour(int index);

// ---- screen ----
struct Screen {
    int width = 1920;
    int height = 1080;
    Format format = Format::Rgb32;
    int pitch = 0;
    unsigned generation = 0;           // counts mode changes
    std::vector<BYTE> pixels;
    // Framebuffers of earlier modes that a caller still had locked when the mode changed: the
    // locked pointer stays valid (drawing through it no longer reaches the screen).
    std::vector<std::vector<BYTE>> retired;
};
Screen& GetScreen();                    // under Lock(); allocates the framebuffer on first use
bool ScreenSaverRunning();
void ScreenChanged();                   // after drawing into the screen: tells the backend

// ---- windows ----
// The rectangle a window covers on the screen and whether it and all its ancestors are
// visible; false for an unknown window.
bool WindowScreenRect(HWND hWnd, RECT* rc, bool* visible);
void DestroyAllWindows();

// ---- DirectDraw ----
void MarkAllSurfacesLost();             // after a display mode change
bool AnyPrimaryLocked();
// A queued test failure for the named operation, or S_OK when none is queued.
HRESULT TakeInjectedFailure(const char* operation);
void ClearInjectedFailures();

// ---- backends ----
struct Backend {
    const char* name;
    bool (*open)();
    void (*present)();                  // the screen changed (called with Lock() held)
    void (*close)();
};
const Backend* NullBackend();
const Backend* SdlBackend();            // null when SDL2 was not built in

// ---- PNG ----
bool WritePng(const char* path, const RECT& rc);

// ---- rectangles ----
inline bool IntersectRc(RECT* out, const RECT& a, const RECT& b) {
    out->left = a.left > b.left ? a.left : b.left;
    out->top = a.top > b.top ? a.top : b.top;
    out->right = a.right < b.right ? a.right : b.right;
    out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    if (out->left >= out->right || out->top >= out->bottom) {
        *out = RECT{0, 0, 0, 0};
        return false;
    }
    return true;
}

}  // namespace pavo::display

#endif
