// The "sdl" display backend: shows the screen in a real window through SDL2 when a display is
// available (PAVO_DISPLAY=sdl). A thread of its own owns the SDL window and, about 30 times a
// second, copies the screen into it when something was drawn since the last copy.
#include "../display.h"

#ifdef PAVO_HAVE_SDL2

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace pavo::display {
namespace {

// Set by SdlPresent and SdlOpen from other threads and cleared only by SdlLoop; several presents
// between two passes make one copy.
std::atomic<bool> sdl_dirty{false};
// SdlLoop runs while this is true; SdlClose and the atexit handler both stop it with exchange, so
// only the first of them joins the thread.
std::atomic<bool> sdl_running{false};
std::thread sdl_thread;

// Runs on sdl_thread, which alone creates, uses and destroys the window, renderer and texture. It
// reports through started before its loop: 1 once ready, or -1 if the window or renderer could not
// be made. SdlOpen waits for that value.
void SdlLoop(int w, int h, std::atomic<int>* started) {
    SDL_Window* window = SDL_CreateWindow("Pavo screen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) {
        if (window) SDL_DestroyWindow(window);
        started->store(-1);
        return;
    }
    SDL_RenderSetLogicalSize(renderer, w, h);
    SDL_Texture* texture = nullptr;
    int tw = 0, th = 0;
    std::vector<uint32_t> argb;
    started->store(1);
    while (sdl_running) {
        SDL_Event e;
        // Pending events are drained and dropped each pass; none of them is acted on.
        while (SDL_PollEvent(&e)) {
        }
        // The flag is cleared before the copy, so a present that arrives during the copy sets it
        // again and the next pass shows it.
        if (sdl_dirty.exchange(false)) {
            {
                // Pixels are converted under the display lock so the screen cannot change size or
                // content mid-copy; the upload to SDL happens after the lock is released.
                Guard g(Lock());
                Screen& s = GetScreen();
                // tw and th start at 0, so the first copy always makes the texture; after that it
                // is remade only when the screen size changes. The upload below is skipped while
                // texture is null.
                if (s.width != tw || s.height != th) {
                    if (texture) SDL_DestroyTexture(texture);
                    tw = s.width;
                    th = s.height;
                    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
                    SDL_RenderSetLogicalSize(renderer, tw, th);
                }
                argb.resize(size_t(tw) * size_t(th));
                const PixelOps& ops = OpsFor(s.format);
                for (int y = 0; y < th; ++y) {
                    const BYTE* row = s.pixels.data() + size_t(y) * size_t(s.pitch);
                    for (int x = 0; x < tw; ++x) {
                        // Each pixel goes through its format's ops to a COLORREF and is repacked
                        // as opaque ARGB8888: red 255, green 128, blue 0 becomes 0xFFFF8000.
                        COLORREF c = ops.to_colorref(ops.get(row, x));
                        argb[size_t(y) * size_t(tw) + size_t(x)] =
                            0xFF000000u | (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
                    }
                }
            }
            if (texture) {
                // argb rows are packed, so the pitch is 4 bytes times the width.
                SDL_UpdateTexture(texture, nullptr, argb.data(), tw * 4);
                SDL_RenderClear(renderer);
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_RenderPresent(renderer);
            }
        }
        // The 33 ms pause gives about 30 passes a second, so a present waits at most one pass to
        // be shown.
        SDL_Delay(33);
    }
    if (texture) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}

// started lives on this stack; the thread writes it once before its loop, and this function does
// not return until it has seen that write.
bool SdlOpen() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    int w = 0, h = 0;
    {
        // The screen is being set up by the caller; its size is known.
        Screen& s = GetScreen();
        w = s.width;
        h = s.height;
    }
    std::atomic<int> started{0};
    sdl_running = true;
    sdl_thread = std::thread(SdlLoop, w, h, &started);
    while (started.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // On failure the thread has already returned, so the join ends at once; the video subsystem is
    // shut down again.
    if (started.load() < 0) {
        sdl_running = false;
        sdl_thread.join();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Set so the first pass shows the screen without waiting for a present.
    sdl_dirty = true;
    // Joins the thread at exit if SdlClose was not called; after SdlClose the exchange finds false
    // and does nothing.
    std::atexit([] {
        if (sdl_running.exchange(false) && sdl_thread.joinable()) sdl_thread.join();
    });
    return true;
}

void SdlPresent() { sdl_dirty = true; }

void SdlClose() {
    if (sdl_running.exchange(false) && sdl_thread.joinable()) sdl_thread.join();
}

const Backend kSdl = {"sdl", SdlOpen, SdlPresent, SdlClose};

}  // namespace

const Backend* SdlBackend() { return &kSdl; }

}  // namespace pavo::display

#else

namespace pavo::display {
// Without SDL2 there is no backend and the caller gets null.
const Backend* SdlBackend() { return nullptr; }
}  // namespace pavo::display

#endif
