/*
 * Kernel services: critical sections, events, mutexes, threads, time, version, dynamic
 * libraries, module file names, debugger output and the last-error value.
 */
#ifndef PAVO_WIN32_KERNEL_H
#define PAVO_WIN32_KERNEL_H

#include <pavo_win32/types.h>

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- critical sections (recursive, as on Windows) ---- */

typedef struct _CRITICAL_SECTION {
    pthread_mutex_t Mutex;
    LONG            RecursionCount;
    LONG            Initialized;   /* 0x50415600 + 1 while initialised */
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

PAVO_WIN32_API void InitializeCriticalSection(LPCRITICAL_SECTION pcs);
PAVO_WIN32_API void DeleteCriticalSection(LPCRITICAL_SECTION pcs);
PAVO_WIN32_API void EnterCriticalSection(LPCRITICAL_SECTION pcs);
PAVO_WIN32_API void LeaveCriticalSection(LPCRITICAL_SECTION pcs);
PAVO_WIN32_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION pcs);

/* ---- waitable objects: events, mutexes, threads ---- */

typedef struct _SECURITY_ATTRIBUTES {
    DWORD  nLength;
    LPVOID lpSecurityDescriptor;
    BOOL   bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define WAIT_OBJECT_0    0x00000000u
#define WAIT_ABANDONED   0x00000080u
#define WAIT_TIMEOUT     0x00000102u
#define WAIT_FAILED      0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

PAVO_WIN32_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES psa, BOOL bManualReset, BOOL bInitialState,
                                   LPCSTR pszName);
PAVO_WIN32_API BOOL   SetEvent(HANDLE hEvent);
PAVO_WIN32_API BOOL   ResetEvent(HANDLE hEvent);

/* Named mutexes are shared by name within the process. */
PAVO_WIN32_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES psa, BOOL bInitialOwner, LPCSTR pszName);
PAVO_WIN32_API HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR pszName);
PAVO_WIN32_API BOOL   ReleaseMutex(HANDLE hMutex);
#define SYNCHRONIZE        0x00100000u
#define MUTEX_ALL_ACCESS   0x001F0001u

PAVO_WIN32_API DWORD WaitForSingleObject(HANDLE h, DWORD dwMilliseconds);
PAVO_WIN32_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* ph, BOOL bWaitAll,
                                            DWORD dwMilliseconds);
PAVO_WIN32_API BOOL  CloseHandle(HANDLE h);

/* Threads, as the C runtime's _beginthreadex: the result is a waitable handle (0 on failure),
 * signalled when the thread ends; GetExitCodeThread reads its result. */
typedef unsigned (*PAVO_THREAD_START)(void* pArg);
PAVO_WIN32_API uintptr_t _beginthreadex(void* pSecurity, unsigned nStackSize,
                                        PAVO_THREAD_START pfnStart, void* pArg,
                                        unsigned nInitFlags, unsigned* pnThreadId);
PAVO_WIN32_API BOOL  GetExitCodeThread(HANDLE hThread, LPDWORD pdwExitCode);
PAVO_WIN32_API DWORD GetCurrentThreadId(void);
PAVO_WIN32_API BOOL  SetThreadPriority(HANDLE hThread, int nPriority);
PAVO_WIN32_API HANDLE GetCurrentThread(void);
#define STILL_ACTIVE 259
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

PAVO_WIN32_API LONG InterlockedIncrement(LONG volatile* p);
PAVO_WIN32_API LONG InterlockedDecrement(LONG volatile* p);
PAVO_WIN32_API LONG InterlockedExchange(LONG volatile* p, LONG v);

/* ---- time, version, errors ---- */

/* Milliseconds since an arbitrary start, wrapping at 2^32. */
PAVO_WIN32_API DWORD GetTickCount(void);
PAVO_WIN32_API void  Sleep(DWORD dwMilliseconds);
/* Low byte major, next byte minor, high word build (6.1.7601 by default). */
PAVO_WIN32_API DWORD GetVersion(void);

PAVO_WIN32_API DWORD GetLastError(void);
PAVO_WIN32_API void  SetLastError(DWORD dwError);

/* ---- dynamic libraries ---- */

/* A name ending in ".dll" (any case) is looked up as the same name ending in ".so". A name
 * with a path loads that file; a bare name searches the library path. */
PAVO_WIN32_API HMODULE LoadLibraryA(LPCSTR pszName);
PAVO_WIN32_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName);
PAVO_WIN32_API BOOL    FreeLibrary(HMODULE hModule);
/* Path of the library hModule (0: the program). Result: characters copied without the
 * terminating zero, cut to nSize - 1 with ERROR_INSUFFICIENT_BUFFER; 0 on failure. */
PAVO_WIN32_API DWORD   GetModuleFileNameA(HMODULE hModule, LPSTR pszFile, DWORD nSize);
#define ERROR_INSUFFICIENT_BUFFER 122L

/* DllMain reasons, for libraries that link pavo-win32-dllmain. */
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH  2
#define DLL_THREAD_DETACH  3

/* ---- debugger output ---- */

/* Goes to the process-wide sink: nothing by default, standard error when PAVO_DEBUG_OUTPUT=1,
 * and to the capture hook of the test-control header when one is set. */
PAVO_WIN32_API void OutputDebugStringA(LPCSTR pszText);

/* ---- memory and strings used by engine code ---- */

#define ZeroMemory(p, n) memset((p), 0, (n))
#define CopyMemory(d, s, n) memcpy((d), (s), (n))
#define FillMemory(d, n, v) memset((d), (v), (n))

#ifdef __cplusplus
}
#endif

#include <string.h>

#endif /* PAVO_WIN32_KERNEL_H */
