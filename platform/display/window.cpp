// The window tree: windows with a parent, a rectangle relative to the parent's client area (the
// screen for top-level windows), a visibility flag and a queue of posted messages.
#include "display.h"

#include <pavo_win32/kernel.h>
#include <pavo_win32/testing_display.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace pavo::display {
namespace {

// Each window is owned by the map in Windows() and records its parent only as a handle. Walks up
// the tree therefore go through Lookup, and a null parent ends the walk.
struct Window {
    HWND handle;
    HWND parent;
    RECT rect;          // relative to the parent's client area, or the screen
    bool visible;
    // Holds messages posted to this window, oldest at the front. The queue is erased with the
    // window, so destroying a window drops its pending messages.
    std::deque<MSG> queue;
};

// Handles are never reused, so a stale handle stays invalid.
std::map<uintptr_t, std::unique_ptr<Window>>& Windows() {
    // A function-local static is built on first use, so no global constructor order matters. The
    // map is keyed by the handle's integer value, which keeps iteration in creation order.
    static std::map<uintptr_t, std::unique_ptr<Window>> windows;
    return windows;
}
// Each CreateWindowExA takes this value and adds 0x10, so the first window is 0x10010 and the
// second 0x10020. Nothing lowers it, and DestroyAllWindows leaves it as is, so a handle from
// before a reset stays unknown.
uintptr_t g_next_handle = 0x10010;
// PeekMessageA reads this queue only with a null hWnd, and only after no window queue had a
// matching message.
std::deque<MSG> g_thread_queue;   // messages posted to no window

// A null handle goes straight to end(), and no last error is set. Parent walks use this, where
// reaching a missing parent is the normal stop.
Window* Lookup(HWND h) {
    auto it = h ? Windows().find(reinterpret_cast<uintptr_t>(h)) : Windows().end();
    return it == Windows().end() ? nullptr : it->second.get();
}

// Looks a handle up; an unknown one sets the thread's last error as Windows does.
Window* Find(HWND h) {
    Window* w = Lookup(h);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Milliseconds of the steady clock, cut to 32 bits, so the value wraps after about 49.7 days.
// PeekMessageA compares times with a wrap-aware difference for that reason.
DWORD Ticks() {
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Children are collected before any erase because erasing during the map walk would invalidate the
// loop's iterators. The recursion removes grandchildren before their parent, depth first.
void Destroy(HWND h) {
    std::vector<HWND> children;
    for (auto& [key, w] : Windows())
        if (w->parent == h) children.push_back(w->handle);
    for (HWND c : children) Destroy(c);
    Windows().erase(reinterpret_cast<uintptr_t>(h));
}

// A filter of 0 and 0 takes every message. Otherwise the range is inclusive, and a range with lo
// above hi matches nothing.
bool Matches(const MSG& m, UINT lo, UINT hi) {
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

}  // namespace

// Adds each ancestor's left and top. For example, a child at (5,5) in a top-level window at
// (100,50) reports (105,55). It is visible only if it and every ancestor are visible. An unknown
// hWnd sets the last error through Find.
bool WindowScreenRect(HWND hWnd, RECT* rc, bool* visible) {
    Window* w = Find(hWnd);
    if (!w) return false;
    RECT r = w->rect;
    bool vis = w->visible;
    for (Window* p = Lookup(w->parent); p; p = Lookup(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
        vis = vis && p->visible;
    }
    *rc = r;
    *visible = vis;
    return true;
}

void DestroyAllWindows() {
    Windows().clear();
    g_thread_queue.clear();
}

}  // namespace pavo::display

using namespace pavo::display;

extern "C" {

PAVO_WIN32_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                           DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                           HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                           LPVOID lpParam) {
    (void)dwExStyle;
    (void)lpClassName;
    (void)lpWindowName;
    (void)hMenu;
    (void)hInstance;
    (void)lpParam;
    Guard g(Lock());
    // An unknown parent fails the call, and Find has already set ERROR_INVALID_WINDOW_HANDLE.
    if (hWndParent && !Find(hWndParent)) return nullptr;
    if (X == CW_USEDEFAULT) X = 0;
    if (Y == CW_USEDEFAULT) Y = 0;
    // Negative or default sizes become 0, so right is never less than left.
    if (nWidth == CW_USEDEFAULT || nWidth < 0) nWidth = 0;
    if (nHeight == CW_USEDEFAULT || nHeight < 0) nHeight = 0;
    auto w = std::make_unique<Window>();
    w->handle = reinterpret_cast<HWND>(g_next_handle);
    g_next_handle += 0x10;
    w->parent = hWndParent;
    w->rect = RECT{X, Y, X + nWidth, Y + nHeight};
    w->visible = (dwStyle & WS_VISIBLE) != 0;
    HWND h = w->handle;
    Windows()[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    return h;
}

PAVO_WIN32_API BOOL WINAPI DestroyWindow(HWND hWnd) {
    Guard g(Lock());
    if (!Find(hWnd)) return FALSE;
    Destroy(hWnd);
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI IsWindow(HWND hWnd) {
    Guard g(Lock());
    return Find(hWnd) ? TRUE : FALSE;
}

PAVO_WIN32_API HWND WINAPI GetParent(HWND hWnd) {
    Guard g(Lock());
    Window* w = Find(hWnd);
    return w ? w->parent : nullptr;
}

PAVO_WIN32_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    (void)bRepaint;
    Guard g(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    // Only the rectangle changes; the visibility flag and the queue stay as they are.
    w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                        UINT uFlags) {
    (void)hWndInsertAfter;
    Guard g(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    // With SWP_NOMOVE the old corner stays. A move keeps the old size, which the SWP_NOSIZE branch
    // below may then replace.
    if (!(uFlags & SWP_NOMOVE)) {
        LONG width = r.right - r.left, height = r.bottom - r.top;
        r = RECT{X, Y, X + width, Y + height};
    }
    if (!(uFlags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    w->rect = r;
    // If both show and hide are set, show wins.
    if (uFlags & SWP_SHOWWINDOW) w->visible = true;
    else if (uFlags & SWP_HIDEWINDOW) w->visible = false;
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    Guard g(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    // Returns the window's own previous flag, not the flag combined with its ancestors. Every
    // command other than SW_HIDE shows the window.
    BOOL was = w->visible ? TRUE : FALSE;
    w->visible = nCmdShow != SW_HIDE;
    return was;
}

PAVO_WIN32_API BOOL WINAPI IsWindowVisible(HWND hWnd) {
    Guard g(Lock());
    RECT rc;
    bool visible = false;
    if (!WindowScreenRect(hWnd, &rc, &visible)) return FALSE;
    return visible ? TRUE : FALSE;
}

PAVO_WIN32_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Guard g(Lock());
    RECT rc;
    bool visible;
    if (!lpRect || !WindowScreenRect(hWnd, &rc, &visible)) return FALSE;
    *lpRect = rc;
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    Guard g(Lock());
    Window* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Guard g(Lock());
    MSG m{hWnd, Msg, wParam, lParam, Ticks(), POINT{0, 0}};
    if (!hWnd) {
        g_thread_queue.push_back(m);
        return TRUE;
    }
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    w->queue.push_back(m);
    return TRUE;
}

// Looks in the queue of one window (hWnd given), or of every window and then the queue of
// messages posted to no window (hWnd null). Messages are taken oldest first within a queue.
PAVO_WIN32_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                        UINT wRemoveMsg) {
    Guard g(Lock());
    if (!lpMsg) return FALSE;
    auto take = [&](std::deque<MSG>& q) -> bool {
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (!Matches(*it, wMsgFilterMin, wMsgFilterMax)) continue;
            *lpMsg = *it;
            if (wRemoveMsg & PM_REMOVE) q.erase(it);
            return true;
        }
        return false;
    };
    if (hWnd) {
        Window* w = Find(hWnd);
        return (w && take(w->queue)) ? TRUE : FALSE;
    }
    // The oldest message over all queues.
    std::deque<MSG>* best = nullptr;
    DWORD best_time = 0;
    for (auto& [key, w] : Windows()) {
        for (const MSG& m : w->queue) {
            if (!Matches(m, wMsgFilterMin, wMsgFilterMax)) continue;
            // The unsigned difference is above 0x80000000 when m.time is earlier. For example,
            // best_time 10 and m.time 5 give 0xFFFFFFFB, so this queue becomes the best. On equal
            // times the queue with the lower handle keeps the place.
            if (!best || DWORD(m.time - best_time) > 0x80000000u) {
                best = &w->queue;
                best_time = m.time;
            }
            // Queues are oldest first, so only the first matching message of each queue can be the
            // oldest.
            break;
        }
    }
    if (best && take(*best)) return TRUE;
    // Thread messages are used only when no window queue matched, whatever their time.
    return take(g_thread_queue) ? TRUE : FALSE;
}

PAVO_WIN32_API int PavoTest_GetPostedMessages(HWND hWnd, MSG* messages, int max) {
    Guard g(Lock());
    Window* w = Find(hWnd);
    if (!w) return -1;
    int n = 0;
    for (const MSG& m : w->queue) {
        // Counts every queued message even past max or with a null buffer, so a caller can learn
        // the size first. Nothing is removed from the queue.
        if (messages && n < max) messages[n] = m;
        ++n;
    }
    return n;
}

}  // extern "C"
