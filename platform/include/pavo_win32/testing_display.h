/*
 * Test control of the display part of the platform layer: the display mode, the screen-saver
 * flag, injected DirectDraw failures, lost surfaces, and read-back of the screen's pixels and of
 * a window's posted messages. Tests use it beside the Win32 API; engine code never calls it.
 */
#ifndef PAVO_WIN32_TESTING_DISPLAY_H
#define PAVO_WIN32_TESTING_DISPLAY_H

#include <pavo_win32/types.h>
#include <pavo_win32/user.h>

#ifdef __cplusplus
struct IDirectDrawSurface7;
extern "C" {
#endif

/* Display formats for PavoTest_SetDisplayMode. */
#define PAVO_DISPLAY_PAL8   8   /* 8-bit palette (fixed 3-3-2 palette) */
#define PAVO_DISPLAY_RGB555 15  /* 16-bit x1r5g5b5 */
#define PAVO_DISPLAY_RGB565 16  /* 16-bit r5g6b5 */
#define PAVO_DISPLAY_RGB24  24  /* 24-bit b, g, r bytes */
#define PAVO_DISPLAY_RGB32  32  /* 32-bit x8r8g8b8, the default */

/* Sets the display mode (default 1920 x 1080, PAVO_DISPLAY_RGB32). The screen is cleared to
   black and every existing DirectDraw surface becomes lost, as after a mode change on Windows;
   Restore then answers DDERR_WRONGMODE for surfaces made in the old display format. FALSE for
   an unknown format or a size outside 1..16384. */
PAVO_WIN32_API BOOL PavoTest_SetDisplayMode(int width, int height, int format);

/* What SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING) reports (default FALSE). */
PAVO_WIN32_API void PavoTest_SetScreenSaverRunning(BOOL running);

/* Makes the next call of the named DirectDraw operation fail with hr, before it does anything.
   Calls queue: naming an operation twice fails its next two calls. Names are the method names
   ("CreateSurface", "Blt", "Lock", "Unlock", "GetDC", "ReleaseDC", "Restore", "IsLost",
   "GetSurfaceDesc", "GetDisplayMode", "SetCooperativeLevel", "CreateClipper", "SetHWnd",
   "SetClipper", "SetColorKey", "BltFast", "GetPixelFormat") and "DirectDrawCreateEx". */
PAVO_WIN32_API void PavoTest_FailNextDirectDrawCall(const char* operation, HRESULT hr);
/* Forgets every queued failure. */
PAVO_WIN32_API void PavoTest_ClearDirectDrawFailures(void);

/* Marks a surface lost. Its IsLost, Lock, Blt and GetDC answer DDERR_SURFACELOST until a
   Restore succeeds; Restore answers restoreResult (DD_OK restores it, any failure keeps it
   lost and is answered again by every later Restore). FALSE for an unknown surface. */
#ifdef __cplusplus
PAVO_WIN32_API BOOL PavoTest_SetSurfaceLost(IDirectDrawSurface7* surface, HRESULT restoreResult);
#else
PAVO_WIN32_API BOOL PavoTest_SetSurfaceLost(void* surface, HRESULT restoreResult);
#endif

/* One screen pixel as a COLORREF (CLR_INVALID outside the screen), or its raw value in the
   display format (0xFFFFFFFF outside). */
PAVO_WIN32_API COLORREF PavoTest_GetScreenPixel(int x, int y);
PAVO_WIN32_API DWORD PavoTest_GetScreenRawPixel(int x, int y);

/* The screen's pixels inside rc (screen coordinates) as COLORREF values, row by row; pixels
   outside the screen read as CLR_INVALID. pixels holds (right-left) x (bottom-top) values. */
PAVO_WIN32_API BOOL PavoTest_ReadScreenPixels(const RECT* rc, COLORREF* pixels);
/* The same for the screen area that a window covers (its GetWindowRect). */
PAVO_WIN32_API BOOL PavoTest_ReadWindowPixels(HWND hWnd, COLORREF* pixels, int count);

/* The screen, or the part of it that a window covers, as an 8-bit RGB PNG file. */
PAVO_WIN32_API BOOL PavoTest_WriteScreenPng(const char* path);
PAVO_WIN32_API BOOL PavoTest_WriteWindowPng(HWND hWnd, const char* path);

/* Copies up to max messages waiting in a window's queue, oldest first, without removing
   them; returns how many are waiting (-1 for an unknown window). */
PAVO_WIN32_API int PavoTest_GetPostedMessages(HWND hWnd, MSG* messages, int max);

/* Back to the start state: default display mode, screen saver off, no queued failures, no
   windows. DirectDraw objects and surfaces that still exist become lost. */
PAVO_WIN32_API void PavoTest_ResetDisplay(void);

#ifdef __cplusplus
}
#endif

#endif /* PAVO_WIN32_TESTING_DISPLAY_H */
