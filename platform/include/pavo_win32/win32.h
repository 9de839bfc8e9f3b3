/*
 * The Win32 / DirectX subset that the engine calls, implemented by the platform layer
 * (libpavo-win32.so). One header per subsystem; this one brings them all.
 */
#ifndef PAVO_WIN32_WIN32_H
#define PAVO_WIN32_WIN32_H

#include <pavo_win32/types.h>
#include <pavo_win32/kernel.h>
#include <pavo_win32/registry.h>
#if __has_include(<pavo_win32/user.h>)
#  include <pavo_win32/user.h>
#endif
#if __has_include(<pavo_win32/gdi.h>)
#  include <pavo_win32/gdi.h>
#endif
#if __has_include(<pavo_win32/ddraw.h>)
#  include <pavo_win32/ddraw.h>
#endif
#if __has_include(<pavo_win32/dsound.h>)
#  include <pavo_win32/dsound.h>
#endif

#endif
