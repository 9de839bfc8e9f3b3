// The one header through which engine code reaches the operating system: the real Win32,
// DirectDraw 7 and DirectSound 8 headers on Windows, the platform layer's declarations of the
// same names on Linux. No other engine file tests _WIN32.
#ifndef PAVO_COMMON_WIN32_H
#define PAVO_COMMON_WIN32_H

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <process.h>
#  include <mmsystem.h>
#  include <ddraw.h>
#  include <dsound.h>
#else
#  include <pavo_win32/win32.h>
#endif

#endif
