// Waitable kernel objects of the platform layer: events, mutexes and threads behind HANDLEs.
// One process-wide lock and condition variable serve every object: waits are rare and short in
// the engine, and a single lock makes WaitForMultipleObjects simple and exact.
#ifndef PAVO_PLATFORM_KERNEL_OBJECTS_H
#define PAVO_PLATFORM_KERNEL_OBJECTS_H

#include <pavo_win32/kernel.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace pw {

enum class ObjectKind { Event, Mutex, Thread };

struct KernelObject {
    ObjectKind kind = ObjectKind::Event;
    int handles = 1;          // open handles (a running thread holds one more)

    // event
    bool manualReset = false;
    bool signaled = false;

    // mutex
    std::string name;         // empty for an unnamed mutex
    DWORD ownerThread = 0;
    int recursion = 0;

    // thread
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD threadId = 0;
};

inline KernelObject* NewObject(ObjectKind kind)
{
    auto* object = new KernelObject;
    object->kind = kind;
    return object;
}

std::mutex& ObjectLock();
std::condition_variable& ObjectChanged();

// The object behind h, or null (with ERROR_INVALID_HANDLE) when h is not an open handle.
// Call with ObjectLock held.
KernelObject* LookUp(HANDLE h);
HANDLE Register(KernelObject* object);
// Named mutexes by name (case-sensitive, as Windows object names are). Call with ObjectLock held.
std::map<std::string, KernelObject*>& NamedMutexes();
// Drops one handle reference; frees the object at zero. Call with ObjectLock held.
void Unreference(KernelObject* object);

}  // namespace pw

#endif
