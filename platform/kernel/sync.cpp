// Critical sections, events, mutexes and the wait functions.
#include "objects.h"

#include <chrono>
#include <vector>

#include <strings.h>

using namespace pw;

namespace {
// InitializeCriticalSection writes this marker, and DeleteCriticalSection acts only when it finds
// it, so a second delete does nothing.
const LONG kInitialised = 0x50415601;
}

void InitializeCriticalSection(LPCRITICAL_SECTION pcs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The mutex is recursive, so the owning thread may enter again; each Enter needs a matching
    // Leave.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&pcs->Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    pcs->RecursionCount = 0;
    pcs->Initialized = kInitialised;
}

void DeleteCriticalSection(LPCRITICAL_SECTION pcs)
{
    if (pcs->Initialized != kInitialised)
        return;
    pthread_mutex_destroy(&pcs->Mutex);
    pcs->Initialized = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION pcs)
{
    pthread_mutex_lock(&pcs->Mutex);
    // The count changes only after the mutex is acquired, so only the owner ever touches it; it
    // tracks the nesting depth.
    ++pcs->RecursionCount;
}

void LeaveCriticalSection(LPCRITICAL_SECTION pcs)
{
    // The count drops while the mutex is still held, before unlocking.
    --pcs->RecursionCount;
    pthread_mutex_unlock(&pcs->Mutex);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION pcs)
{
    // On a recursive mutex, trylock also succeeds for the thread that already owns it, so re-entry
    // by the owner never fails.
    if (pthread_mutex_trylock(&pcs->Mutex) != 0)
        return FALSE;
    ++pcs->RecursionCount;
    return TRUE;
}

// ---- events ----

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR)
{
    // The object is built before the lock is taken. The name is ignored, so events are never
    // shared by name.
    auto* event = NewObject(ObjectKind::Event);
    event->manualReset = bManualReset != FALSE;
    event->signaled = bInitialState != FALSE;
    std::lock_guard<std::mutex> guard(ObjectLock());
    return Register(event);
}

static BOOL SetEventState(HANDLE h, bool signaled)
{
    std::lock_guard<std::mutex> guard(ObjectLock());
    KernelObject* object = LookUp(h);
    // For a dead handle, LookUp already set the error; a live handle of another kind gets the same
    // code here.
    if (!object || object->kind != ObjectKind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->signaled = signaled;
    // Only signalling wakes waiters, because a reset gives them nothing to wake for.
    if (signaled)
        ObjectChanged().notify_all();
    return TRUE;
}

BOOL SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL ResetEvent(HANDLE h) { return SetEventState(h, false); }

// ---- mutexes ----

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR pszName)
{
    std::lock_guard<std::mutex> guard(ObjectLock());
    // If the name already exists, the same object comes back with one more handle and
    // ERROR_ALREADY_EXISTS, and bInitialOwner is ignored, so the caller does not take ownership.
    if (pszName && *pszName) {
        auto it = NamedMutexes().find(pszName);
        if (it != NamedMutexes().end()) {
            ++it->second->handles;
            SetLastError(ERROR_ALREADY_EXISTS);
            return it->second;
        }
    }
    auto* mutex = NewObject(ObjectKind::Mutex);
    if (pszName && *pszName) {
        mutex->name = pszName;
        // Registering the name lets a later CreateMutexA or OpenMutexA with the exact same case
        // find this mutex.
        NamedMutexes()[mutex->name] = mutex;
    }
    if (bInitialOwner) {
        mutex->ownerThread = GetCurrentThreadId();
        mutex->recursion = 1;
    }
    // The error is set to success explicitly, so a caller checking GetLastError for
    // ERROR_ALREADY_EXISTS can tell this is a new mutex.
    SetLastError(ERROR_SUCCESS);
    return Register(mutex);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR pszName)
{
    std::lock_guard<std::mutex> guard(ObjectLock());
    // A null name matches nothing and gives ERROR_FILE_NOT_FOUND. The access and inherit arguments
    // are ignored.
    auto it = pszName ? NamedMutexes().find(pszName) : NamedMutexes().end();
    if (it == NamedMutexes().end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    ++it->second->handles;
    return it->second;
}

BOOL ReleaseMutex(HANDLE h)
{
    std::lock_guard<std::mutex> guard(ObjectLock());
    KernelObject* object = LookUp(h);
    if (!object || object->kind != ObjectKind::Mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only the owning thread may release, and only as many times as it acquired.
    if (object->recursion == 0 || object->ownerThread != GetCurrentThreadId()) {
        SetLastError(288 /* ERROR_NOT_OWNER */);
        return FALSE;
    }
    // The last release frees the mutex and wakes every waiter so one of them can take it.
    if (--object->recursion == 0) {
        object->ownerThread = 0;
        ObjectChanged().notify_all();
    }
    return TRUE;
}

// ---- waits ----

namespace {

// A mutex counts as signalled when it is free or already owned by the caller, which is how
// recursive acquisition works. A thread counts once its routine has returned.
bool IsSignaled(const KernelObject* object, DWORD self)
{
    switch (object->kind) {
    case ObjectKind::Event:
        return object->signaled;
    case ObjectKind::Mutex:
        return object->recursion == 0 || object->ownerThread == self;
    case ObjectKind::Thread:
        return object->finished;
    }
    return false;
}

void Acquire(KernelObject* object, DWORD self)
{
    // An auto-reset event is consumed by the one waiter that takes it, while a manual-reset event
    // stays signalled. Thread objects are left unchanged.
    if (object->kind == ObjectKind::Event && !object->manualReset)
        object->signaled = false;
    else if (object->kind == ObjectKind::Mutex) {
        object->ownerThread = self;
        ++object->recursion;
    }
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* ph, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !ph) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD self = GetCurrentThreadId();
    // The deadline is fixed once, before the loop, so wake-ups for unrelated objects do not extend
    // the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);

    std::unique_lock<std::mutex> lock(ObjectLock());
    // Every handle is checked before any waiting starts, and one bad handle fails the whole call.
    std::vector<KernelObject*> objects(nCount);
    for (DWORD i = 0; i < nCount; ++i)
        if (!(objects[i] = LookUp(ph[i])))
            return WAIT_FAILED;

    for (;;) {
        // Nothing is acquired until all objects are signalled at the same moment under the lock,
        // so a wait-all never takes only some of them.
        if (bWaitAll) {
            bool all = true;
            for (KernelObject* o : objects)
                all = all && IsSignaled(o, self);
            if (all) {
                for (KernelObject* o : objects)
                    Acquire(o, self);
                return WAIT_OBJECT_0;
            }
        } else {
            // The scan runs in handle order, so the lowest index wins. With handles {A, B} both
            // signalled, the call returns WAIT_OBJECT_0 and acquires only A.
            for (DWORD i = 0; i < nCount; ++i)
                if (IsSignaled(objects[i], self)) {
                    Acquire(objects[i], self);
                    return WAIT_OBJECT_0 + i;
                }
        }
        // A zero timeout means one check and no wait. The timeout path below also sets it to zero,
        // which buys one final check before WAIT_TIMEOUT.
        if (dwMilliseconds == 0)
            return WAIT_TIMEOUT;
        // One condition variable serves every object, so any change wakes all waiters and each one
        // rechecks its own handles.
        if (dwMilliseconds == INFINITE)
            ObjectChanged().wait(lock);
        else if (ObjectChanged().wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline) {
            // One last look: the state may have changed together with the timeout.
            dwMilliseconds = 0;
        }
        // A handle closed while we waited ends the wait as Windows leaves it undefined; here
        // it fails cleanly.
        for (DWORD i = 0; i < nCount; ++i)
            if (!LookUp(ph[i]))
                return WAIT_FAILED;
    }
}

DWORD WaitForSingleObject(HANDLE h, DWORD dwMilliseconds)
{
    // This is a one-element wait-any, so the result is WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    return WaitForMultipleObjects(1, &h, FALSE, dwMilliseconds);
}

// Increment and decrement return the new value; exchange returns the old one. All three are
// sequentially consistent.
LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
