/*
 * Test control of the platform layer. Tests and tools use it to set what Windows would report,
 * to capture debugger output and to make chosen calls fail. Engine code never includes it.
 */
#ifndef PAVO_WIN32_TESTING_H
#define PAVO_WIN32_TESTING_H

#include <pavo_win32/win32.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The value GetVersion reports (low byte major, next byte minor, high word build); 0 restores
 * the default (6.1, build 7601). */
PAVO_WIN32_API void PavoTest_SetVersion(DWORD dwVersion);

/* Debugger output: every OutputDebugStringA text is handed to the hook (null removes it). The
 * hook runs on the calling thread, under the sink's lock. */
typedef void (*PavoDebugOutputHook)(const char* pszText, void* pContext);
PAVO_WIN32_API void PavoTest_SetDebugOutputHook(PavoDebugOutputHook pfnHook, void* pContext);

#ifdef __cplusplus
}
#endif

#if __has_include(<pavo_win32/testing_display.h>)
#  include <pavo_win32/testing_display.h>
#endif
#if __has_include(<pavo_win32/testing_sound.h>)
#  include <pavo_win32/testing_sound.h>
#endif

#endif /* PAVO_WIN32_TESTING_H */
