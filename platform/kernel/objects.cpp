/*
 * Keeps the set of live kernel objects, so a HANDLE (which is just the object's address) is
 * checked against the set before it is trusted. An object is freed when its last handle reference
 * goes. Every function here expects ObjectLock to be held already, except CloseHandle, which takes
 * it itself.
 */
#include "objects.h"

#include <unordered_set>

namespace pw {

namespace {
std::unordered_set<KernelObject*>& Live()
{
    static std::unordered_set<KernelObject*> live;
    return live;
}
}  // namespace

std::map<std::string, KernelObject*>& NamedMutexes()
{
    static std::map<std::string, KernelObject*> named;
    return named;
}

std::mutex& ObjectLock()
{
    static std::mutex lock;
    return lock;
}

std::condition_variable& ObjectChanged()
{
    static std::condition_variable changed;
    return changed;
}

KernelObject* LookUp(HANDLE h)
{
    auto* object = static_cast<KernelObject*>(h);
    if (!object || !Live().count(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

HANDLE Register(KernelObject* object)
{
    Live().insert(object);
    return object;
}

void Unreference(KernelObject* object)
{
    if (--object->handles > 0)
        return;
    // The name is removed from the map before the delete, so a later CreateMutexA with that name
    // builds a fresh mutex.
    if (object->kind == ObjectKind::Mutex && !object->name.empty())
        NamedMutexes().erase(object->name);
    Live().erase(object);
    delete object;
}

}  // namespace pw

using namespace pw;

BOOL CloseHandle(HANDLE h)
{
    std::lock_guard<std::mutex> guard(ObjectLock());
    KernelObject* object = LookUp(h);
    if (!object)
        return FALSE;
    Unreference(object);
    return TRUE;
}
