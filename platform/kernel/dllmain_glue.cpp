// Linked into every shared library built on the platform layer: calls the library's DllMain
// when the library is loaded and unloaded, with its own module handle, as Windows does.
#include <pavo_win32/kernel.h>

#include <dlfcn.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved);

namespace {

HINSTANCE OwnModule()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnModule), &info) || !info.dli_fname)
        return nullptr;
    // The handle stays valid while the library is loaded; drop the reference this look-up took.
    void* handle = dlopen(info.dli_fname, RTLD_NOLOAD | RTLD_LAZY);
    if (handle)
        dlclose(handle);
    return static_cast<HINSTANCE>(handle);
}

__attribute__((constructor)) void Attach()
{
    DllMain(OwnModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void Detach()
{
    DllMain(OwnModule(), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
