// The screen: one framebuffer in the display mode's pixel format, the display backend that
// shows it (PAVO_DISPLAY: "null", the default, or "sdl"), PNG output and the screen parts of
// the test control.
#include "display.h"

#include <pavo_win32/gdi.h>
#include <pavo_win32/testing_display.h>

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pavo::display {

std::recursive_mutex& Lock() {
    // The lock is recursive because locked entry points call others that lock again, as
    // PavoTest_ResetDisplay does when it calls PavoTest_SetDisplayMode.
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Atomic, because PavoTest_SetScreenSaverRunning writes it without taking the lock.
std::atomic<bool> g_screen_saver{false};
const Backend* g_backend = nullptr;
bool g_backend_chosen = false;

void Allocate(Screen& s) {
    s.pitch = RgbPitch(s.width, s.format);
    // The new buffer is zero-filled, and its pitch comes from RgbPitch for the current width and
    // format.
    s.pixels.assign(size_t(s.pitch) * size_t(s.height), 0);
}

// PAVO_DISPLAY_MODE=WIDTHxHEIGHTxBITS (bits 8, 15, 16, 24 or 32) sets the start mode.
void ReadStartMode(Screen& s) {
    const char* env = std::getenv("PAVO_DISPLAY_MODE");
    if (!env) return;
    int w = 0, h = 0, bits = 0;
    // A parse failure or a size outside 1 to 16384 leaves the start mode as it was; "800x600x16"
    // gives an 800 by 600 Rgb565 screen.
    if (std::sscanf(env, "%dx%dx%d", &w, &h, &bits) != 3 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return;
    switch (bits) {
    case 8: s.format = Format::Pal8; break;
    case 15: s.format = Format::Rgb555; break;
    case 16: s.format = Format::Rgb565; break;
    case 24: s.format = Format::Rgb24; break;
    case 32: s.format = Format::Rgb32; break;
    // An unsupported depth returns before width and height are touched, so a bad mode changes
    // nothing.
    default: return;
    }
    s.width = w;
    s.height = h;
}

void ChooseBackend() {
    // Runs once; the null backend is kept whenever "sdl" is not asked for or fails to open.
    if (g_backend_chosen) return;
    g_backend_chosen = true;
    const char* env = std::getenv("PAVO_DISPLAY");
    g_backend = NullBackend();
    if (env && std::strcmp(env, "sdl") == 0) {
        const Backend* sdl = SdlBackend();
        if (sdl && sdl->open()) {
            g_backend = sdl;
        } else {
            std::fprintf(stderr, "pavo-win32: display backend \"sdl\" unavailable, using \"null\"\n");
        }
    }
}

}  // namespace

Screen& GetScreen() {
    static Screen screen;
    static bool ready = false;
    // The first call reads the start mode before allocating, so the buffer matches that mode, and
    // only then picks the backend.
    if (!ready) {
        ready = true;
        ReadStartMode(screen);
        Allocate(screen);
        ChooseBackend();
    }
    return screen;
}

bool ScreenSaverRunning() { return g_screen_saver.load(); }

void ScreenChanged() {
    // Does nothing before a backend is chosen, or when the backend has no present function.
    if (g_backend && g_backend->present) g_backend->present();
}

bool WritePng(const char* path, const RECT& rc) {
    Screen& s = GetScreen();
    RECT r;
    // The requested rectangle is cut to the screen; a null path or no overlap returns false.
    if (!path || !IntersectRc(&r, rc, RECT{0, 0, s.width, s.height})) return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<BYTE> rgb(size_t(w) * size_t(h) * 3);
    const PixelOps& ops = OpsFor(s.format);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = s.pixels.data() + size_t(r.top + y) * size_t(s.pitch);
        BYTE* out = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            // Each pixel is converted to 8-bit RGB through its format, so palette pixels are
            // written as PaletteColour maps them.
            COLORREF c = ops.to_colorref(ops.get(row, r.left + x));
            out[3 * x] = GetRValue(c);
            out[3 * x + 1] = GetGValue(c);
            out[3 * x + 2] = GetBValue(c);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    // Rows are packed at w * 3 bytes each, and a nonzero result means libpng wrote the file.
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), w * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace pavo::display

using namespace pavo::display;

extern "C" {

PAVO_WIN32_API int WINAPI GetSystemMetrics(int nIndex) {
    Guard g(Lock());
    Screen& s = GetScreen();
    switch (nIndex) {
    case SM_CXSCREEN: return s.width;
    case SM_CYSCREEN: return s.height;
    default: return 0;  // as Windows answers an index it does not know
    }
}

PAVO_WIN32_API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni) {
    (void)uiParam;
    (void)fWinIni;
    if (uiAction == SPI_GETSCREENSAVERRUNNING) {
        if (!pvParam) return FALSE;
        *static_cast<BOOL*>(pvParam) = ScreenSaverRunning() ? TRUE : FALSE;
        return TRUE;
    }
    return FALSE;
}

PAVO_WIN32_API BOOL PavoTest_SetDisplayMode(int width, int height, int format) {
    Format f;
    switch (format) {
    case PAVO_DISPLAY_PAL8: f = Format::Pal8; break;
    case PAVO_DISPLAY_RGB555: f = Format::Rgb555; break;
    case PAVO_DISPLAY_RGB565: f = Format::Rgb565; break;
    case PAVO_DISPLAY_RGB24: f = Format::Rgb24; break;
    case PAVO_DISPLAY_RGB32: f = Format::Rgb32; break;
    default: return FALSE;
    }
    // All checks come before the lock and before any state changes, so a refused mode leaves the
    // screen untouched.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return FALSE;
    Guard g(Lock());
    Screen& s = GetScreen();
    s.width = width;
    s.height = height;
    s.format = f;
    s.generation++;
    // A locked primary may still be using the old buffer, so moving the vector into retired keeps
    // that memory alive instead of freeing it.
    if (AnyPrimaryLocked()) s.retired.push_back(std::move(s.pixels));
    Allocate(s);
    MarkAllSurfacesLost();
    ScreenChanged();
    return TRUE;
}

PAVO_WIN32_API void PavoTest_SetScreenSaverRunning(BOOL running) { g_screen_saver = running != FALSE; }

PAVO_WIN32_API COLORREF PavoTest_GetScreenPixel(int x, int y) {
    Guard g(Lock());
    Screen& s = GetScreen();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
    const PixelOps& ops = OpsFor(s.format);
    return ops.to_colorref(ops.get(s.pixels.data() + size_t(y) * size_t(s.pitch), x));
}

PAVO_WIN32_API DWORD PavoTest_GetScreenRawPixel(int x, int y) {
    Guard g(Lock());
    Screen& s = GetScreen();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFFu;
    return OpsFor(s.format).get(s.pixels.data() + size_t(y) * size_t(s.pitch), x);
}

PAVO_WIN32_API BOOL PavoTest_ReadScreenPixels(const RECT* rc, COLORREF* pixels) {
    if (!rc || !pixels || rc->right < rc->left || rc->bottom < rc->top) return FALSE;
    Guard g(Lock());
    size_t i = 0;
    // Pixels are filled row by row, (right - left) * (bottom - top) entries in all; positions off
    // the screen come back as CLR_INVALID.
    for (int y = rc->top; y < rc->bottom; ++y)
        for (int x = rc->left; x < rc->right; ++x) pixels[i++] = PavoTest_GetScreenPixel(x, y);
    return TRUE;
}

PAVO_WIN32_API BOOL PavoTest_ReadWindowPixels(HWND hWnd, COLORREF* pixels, int count) {
    Guard g(Lock());
    RECT rc;
    bool visible;
    if (!pixels || !WindowScreenRect(hWnd, &rc, &visible)) return FALSE;
    // The product is computed in long long so a large window cannot overflow before it is compared
    // with count.
    long long need = (long long)(rc.right - rc.left) * (rc.bottom - rc.top);
    if (count < need) return FALSE;
    return PavoTest_ReadScreenPixels(&rc, pixels);
}

PAVO_WIN32_API BOOL PavoTest_WriteScreenPng(const char* path) {
    Guard g(Lock());
    Screen& s = GetScreen();
    return WritePng(path, RECT{0, 0, s.width, s.height}) ? TRUE : FALSE;
}

PAVO_WIN32_API BOOL PavoTest_WriteWindowPng(HWND hWnd, const char* path) {
    Guard g(Lock());
    RECT rc;
    bool visible;
    if (!WindowScreenRect(hWnd, &rc, &visible)) return FALSE;
    return WritePng(path, rc) ? TRUE : FALSE;
}

PAVO_WIN32_API void PavoTest_ResetDisplay(void) {
    Guard g(Lock());
    DestroyAllWindows();
    ClearInjectedFailures();
    g_screen_saver = false;
    // Ends in the 1920 by 1080 32-bit mode, which also reallocates the screen and marks the
    // surfaces lost.
    PavoTest_SetDisplayMode(1920, 1080, PAVO_DISPLAY_RGB32);
}

}  // extern "C"
