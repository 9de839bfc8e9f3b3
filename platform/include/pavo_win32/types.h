/*
 * Basic Win32 types for the Linux build: the names and sizes the engine is written against.
 * Integers keep their Win32 widths (LONG and DWORD are 32 bits); handles and the *_PTR types
 * are pointer-sized.
 */
#ifndef PAVO_WIN32_TYPES_H
#define PAVO_WIN32_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  error "the platform layer is for the Linux build; Windows uses the real headers"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY
#define __cdecl
#define __stdcall

#ifndef PAVO_WIN32_API
/* Symbols get default visibility, so the API is exported from the shared library even when the
   build hides symbols by default. A build that defines PAVO_WIN32_API first replaces this. */
#  define PAVO_WIN32_API __attribute__((visibility("default")))
#endif

/* BOOL is a 32-bit int, not C++ bool. It keeps the 4-byte layout in structs, and any nonzero value
   counts as true, not just TRUE. */
typedef int32_t   BOOL;
typedef uint8_t   BYTE;
typedef uint16_t  WORD;
typedef uint32_t  DWORD;
typedef int32_t   LONG;
typedef uint32_t  ULONG;
typedef int32_t   INT;
typedef uint32_t  UINT;
typedef int16_t   SHORT;
typedef uint16_t  USHORT;
typedef char      CHAR;
typedef uint8_t   UCHAR;
/* WCHAR is 16 bits, the width of Win32 UTF-16 units, whereas wchar_t on Linux is 32 bits. */
typedef uint16_t  WCHAR;
typedef float     FLOAT;
typedef void      VOID;
typedef int64_t   LONGLONG;
typedef uint64_t  ULONGLONG;
/* The *_PTR types take the pointer width (64 bits on a 64-bit build), so WPARAM, LPARAM and
   LRESULT can carry a pointer. */
typedef intptr_t  INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t  LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR  WPARAM;
typedef LONG_PTR  LPARAM;
typedef LONG_PTR  LRESULT;
/* HRESULT is signed, so SUCCEEDED and FAILED only need to test the sign. */
typedef LONG      HRESULT;
typedef DWORD     COLORREF;
typedef BYTE*     LPBYTE;
typedef DWORD*    LPDWORD;
typedef LONG*     LPLONG;
typedef void*     LPVOID;
typedef const void* LPCVOID;
typedef char*     LPSTR;
typedef const char* LPCSTR;
typedef COLORREF* LPCOLORREF;

#ifndef TRUE
#  define TRUE 1
#endif
#ifndef FALSE
#  define FALSE 0
#endif

/* Each handle becomes a pointer to its own distinct struct, so passing an HDC where an HWND is
   expected fails to compile. The struct only serves as a tag. */
#define DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
typedef void* HANDLE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
/* These are plain aliases, so an HCURSOR converts freely to HICON and an HMODULE to HINSTANCE. */
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef void* HGDIOBJ;
typedef int (*FARPROC)(void);

/* The -1 goes through LONG_PTR first, so it widens to a pointer-sized value with all bits set
   before becoming a HANDLE. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260

typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT { LONG x, y; } POINT, *PPOINT, *LPPOINT;
typedef struct tagSIZE { LONG cx, cy; } SIZE, *PSIZE, *LPSIZE;

typedef struct _SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

typedef struct _TIME_ZONE_INFORMATION {
    LONG       Bias;
    WCHAR      StandardName[32];
    SYSTEMTIME StandardDate;
    LONG       StandardBias;
    WCHAR      DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG       DaylightBias;
} TIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

typedef struct _GUID {
    DWORD Data1;
    WORD  Data2;
    WORD  Data3;
    BYTE  Data4[8];
} GUID, IID, CLSID;
typedef const GUID* LPCGUID;
typedef GUID* LPGUID;
#ifdef __cplusplus
/* C++ passes GUIDs by reference and C passes them by pointer, so one prototype serves both
   languages. */
#  define REFIID const IID&
#  define REFGUID const GUID&
#  define REFCLSID const CLSID&
#else
#  define REFIID const IID*
#  define REFGUID const GUID*
#  define REFCLSID const CLSID*
#endif

/* Red goes in the low byte, green in bits 8-15 and blue in bits 16-23. For example, RGB(0x12,
   0x34, 0x56) is 0x00563412, and the Get*Value macros read each byte back. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
/* Both macros go through DWORD_PTR so they accept pointers and 64-bit values. HIWORD keeps bits
   16-31 only; for example, HIWORD(0x12345678) is 0x1234. */
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
/* The first character lands in the lowest byte, so MAKEFOURCC('a','b','c','d') is 0x64636261. */
#define MAKEFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

/* HRESULT helpers and the common codes. */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
/* Any negative HRESULT is a failure, so S_FALSE (1) still counts as success. */
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
/* These codes exceed INT32_MAX, so the cast to the signed HRESULT turns them negative, which is
   what FAILED tests for. */
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)

/* Win32 error codes (GetLastError, registry results). */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_CANTWRITE 1013L

#ifdef __cplusplus
}
#endif

#endif /* PAVO_WIN32_TYPES_H */
