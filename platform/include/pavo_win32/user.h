/*
 * Windows (user32) for the Linux build: an in-process window tree with positions, sizes,
 * visibility and per-window posted-message queues, the screen metrics, the screen-saver query,
 * and the user32 drawing calls on device contexts (DrawTextA, FillRect, FrameRect).
 *
 * Windows have no frame: the client area is the whole window. A window created with a parent
 * is a child of it; its position is relative to the parent's client area. Class names and
 * styles other than WS_VISIBLE are accepted and ignored.
 */
#ifndef PAVO_WIN32_USER_H
#define PAVO_WIN32_USER_H

#include <pavo_win32/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Window styles: only WS_VISIBLE has an effect. */
#define WS_OVERLAPPED    0x00000000u
#define WS_POPUP         0x80000000u
#define WS_CHILD         0x40000000u
#define WS_MINIMIZE      0x20000000u
#define WS_VISIBLE       0x10000000u
#define WS_DISABLED      0x08000000u
#define WS_CLIPSIBLINGS  0x04000000u
#define WS_CLIPCHILDREN  0x02000000u
#define WS_MAXIMIZE      0x01000000u
#define WS_CAPTION       0x00C00000u
#define WS_BORDER        0x00800000u
#define WS_DLGFRAME      0x00400000u
#define WS_VSCROLL       0x00200000u
#define WS_HSCROLL       0x00100000u
#define WS_SYSMENU       0x00080000u
#define WS_THICKFRAME    0x00040000u
#define WS_MINIMIZEBOX   0x00020000u
#define WS_MAXIMIZEBOX   0x00010000u
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((int)0x80000000)

/* ShowWindow commands. Every command but SW_HIDE makes the window visible. */
#define SW_HIDE            0
#define SW_SHOWNORMAL      1
#define SW_NORMAL          1
#define SW_SHOWMINIMIZED   2
#define SW_SHOWMAXIMIZED   3
#define SW_MAXIMIZE        3
#define SW_SHOWNOACTIVATE  4
#define SW_SHOW            5
#define SW_MINIMIZE        6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA          8
#define SW_RESTORE         9
#define SW_SHOWDEFAULT     10

/* SetWindowPos flags and insert-after values (z-order is accepted and ignored). */
#define SWP_NOSIZE         0x0001
#define SWP_NOMOVE         0x0002
#define SWP_NOZORDER       0x0004
#define SWP_NOREDRAW       0x0008
#define SWP_NOACTIVATE     0x0010
#define SWP_FRAMECHANGED   0x0020
#define SWP_SHOWWINDOW     0x0040
#define SWP_HIDEWINDOW     0x0080
#define SWP_NOCOPYBITS     0x0100
#define SWP_NOOWNERZORDER  0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DEFERERASE     0x2000
#define SWP_ASYNCWINDOWPOS 0x4000
#define HWND_TOP       ((HWND)0)
#define HWND_BOTTOM    ((HWND)1)
#define HWND_TOPMOST   ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

/* Messages. */
#define WM_NULL  0x0000
#define WM_USER  0x0400
#define PM_NOREMOVE 0x0000
#define PM_REMOVE   0x0001
#define PM_NOYIELD  0x0002

typedef struct tagMSG {
    HWND   hwnd;
    UINT   message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD  time;   /* GetTickCount-style milliseconds when the message was posted */
    POINT  pt;
} MSG, *PMSG, *LPMSG;

/* GetSystemMetrics and SystemParametersInfoA. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SPI_GETSCREENSAVERRUNNING 0x0072

/* DrawTextA formats. */
#define DT_TOP              0x00000000
#define DT_LEFT             0x00000000
#define DT_CENTER           0x00000001
#define DT_RIGHT            0x00000002
#define DT_VCENTER          0x00000004
#define DT_BOTTOM           0x00000008
#define DT_WORDBREAK        0x00000010
#define DT_SINGLELINE       0x00000020
#define DT_EXPANDTABS       0x00000040
#define DT_TABSTOP          0x00000080
#define DT_NOCLIP           0x00000100
#define DT_EXTERNALLEADING  0x00000200
#define DT_CALCRECT         0x00000400
#define DT_NOPREFIX         0x00000800
#define DT_INTERNAL         0x00001000
#define DT_EDITCONTROL      0x00002000
#define DT_PATH_ELLIPSIS    0x00004000
#define DT_END_ELLIPSIS     0x00008000
#define DT_MODIFYSTRING     0x00010000
#define DT_RTLREADING       0x00020000
#define DT_WORD_ELLIPSIS    0x00040000

#define ERROR_INVALID_WINDOW_HANDLE 1400L

PAVO_WIN32_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                           DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                           HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                           LPVOID lpParam);
PAVO_WIN32_API BOOL WINAPI DestroyWindow(HWND hWnd);
PAVO_WIN32_API BOOL WINAPI IsWindow(HWND hWnd);
PAVO_WIN32_API HWND WINAPI GetParent(HWND hWnd);
PAVO_WIN32_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
PAVO_WIN32_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                        UINT uFlags);
PAVO_WIN32_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
PAVO_WIN32_API BOOL WINAPI IsWindowVisible(HWND hWnd);
PAVO_WIN32_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
PAVO_WIN32_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
PAVO_WIN32_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
PAVO_WIN32_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                        UINT wRemoveMsg);
PAVO_WIN32_API int WINAPI GetSystemMetrics(int nIndex);
PAVO_WIN32_API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);

PAVO_WIN32_API int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
PAVO_WIN32_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
PAVO_WIN32_API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

/* The generic names of an ANSI (non-UNICODE) Windows build. */
#define CreateWindowEx CreateWindowExA
#define PostMessage PostMessageA
#define PeekMessage PeekMessageA
#define SystemParametersInfo SystemParametersInfoA
#define DrawText DrawTextA

#ifdef __cplusplus
}
#endif

#endif /* PAVO_WIN32_USER_H */
