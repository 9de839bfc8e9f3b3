// Threads, time, version and the last-error value.
#include "objects.h"

#include <pavo_win32/testing.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

using namespace pw;

namespace {

// Major version goes in the low byte, minor in the next byte and build in the high word, so the
// default is 0x1DB10106.
const DWORD kDefaultVersion = (7601u << 16) | (1u << 8) | 6u;   // 6.1, build 7601
std::atomic<DWORD> g_version{kDefaultVersion};
// The last error is per thread, and each thread starts at 0.
thread_local DWORD t_lastError = 0;

// This block, allocated on the heap, carries the routine, its argument and its object to the new
// thread.
struct ThreadStart {
    PAVO_THREAD_START start;
    void* arg;
    KernelObject* object;
};

void* RunThread(void* p)
{
    // RunThread copies the block and frees it at once, so it never outlives the thread's start-up.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    {
        std::lock_guard<std::mutex> guard(ObjectLock());
        // The thread records its own id, which can only be read from inside the thread;
        // _beginthreadex waits for this when asked for the id.
        start.object->threadId = GetCurrentThreadId();
    }
    // The routine runs without ObjectLock held.
    unsigned result = start.start(start.arg);
    std::lock_guard<std::mutex> guard(ObjectLock());
    start.object->finished = true;
    start.object->exitCode = result;
    ObjectChanged().notify_all();
    // If the caller has already closed its handle, this frees the object, so the object is not
    // touched afterwards.
    Unreference(start.object);   // the thread's own reference
    return nullptr;
}

}  // namespace

uintptr_t _beginthreadex(void*, unsigned nStackSize, PAVO_THREAD_START pfnStart, void* pArg,
                         unsigned, unsigned* pnThreadId)
{
    if (!pfnStart) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* object = NewObject(ObjectKind::Thread);
    // Two references keep the object alive until both the caller's CloseHandle and the end of the
    // thread.
    object->handles = 2;   // the caller's handle and the running thread's
    {
        std::lock_guard<std::mutex> guard(ObjectLock());
        Register(object);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The thread is created detached because nothing joins it; its end is observed through the
    // object instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (nStackSize)
        pthread_attr_setstacksize(&attr, nStackSize < 65536 ? 65536 : nStackSize);
    pthread_t thread;
    auto* start = new ThreadStart{pfnStart, pArg, object};
    int error = pthread_create(&thread, &attr, RunThread, start);
    pthread_attr_destroy(&attr);
    if (error) {
        delete start;
        std::lock_guard<std::mutex> guard(ObjectLock());
        // The thread's reference never came to be, so the count drops to 1 and that last reference
        // is released, which frees the object.
        object->handles = 1;
        Unreference(object);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (pnThreadId) {
        // The id is known once the thread runs; wait the moment it takes.
        std::unique_lock<std::mutex> lock(ObjectLock());
        // The loop polls every 1 ms and also wakes on notifications; it ends once RunThread has
        // recorded the id.
        while (!object->threadId && !object->finished)
            ObjectChanged().wait_for(lock, std::chrono::milliseconds(1));
        *pnThreadId = object->threadId;
    }
    // The handle is the object's address, typed as uintptr_t to match _beginthreadex.
    return reinterpret_cast<uintptr_t>(object);
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD pdwExitCode)
{
    std::lock_guard<std::mutex> guard(ObjectLock());
    KernelObject* object = LookUp(hThread);
    if (!object || object->kind != ObjectKind::Thread || !pdwExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *pdwExitCode = object->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId(void)
{
    // This is the kernel thread id from gettid, the same value the mutex ownership checks compare
    // against.
    return static_cast<DWORD>(syscall(SYS_gettid));
}

HANDLE GetCurrentThread(void)
{
    // This pseudo handle is never registered, so the wait functions and CloseHandle reject it with
    // ERROR_INVALID_HANDLE.
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

BOOL SetThreadPriority(HANDLE, int)
{
    // Scheduling priorities need privileges on Linux; the engine treats them as a hint.
    return TRUE;
}

DWORD GetTickCount(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds on the monotonic clock, truncated to 32 bits, so the value wraps about every
    // 49.7 days; compare two ticks by unsigned subtraction.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void Sleep(DWORD dwMilliseconds)
{
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // When a signal interrupts nanosleep, it writes the time still left into ts, so the loop
    // sleeps only the remainder and the full time is always served.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

DWORD GetVersion(void) { return g_version.load(); }

void PavoTest_SetVersion(DWORD dwVersion)
{
    // Passing zero restores the default version.
    g_version.store(dwVersion ? dwVersion : kDefaultVersion);
}

DWORD GetLastError(void) { return t_lastError; }
void SetLastError(DWORD dwError) { t_lastError = dwError; }
