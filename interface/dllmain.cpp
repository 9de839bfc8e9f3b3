/*
 * Sets up the module's process-wide state on load and tears it down on unload: the PENTA critical
 * section, two handles on the mutex named MUTEX_DECODER and the module handle. Unload also frees
 * the colour tables.
 */
#include "interface/module.h"

#include "video/render/colour/colorspace.h"

CRITICAL_SECTION g_csPenta;

namespace {
HINSTANCE g_hModule = NULL;
HANDLE g_hDecoderMutex[2] = {NULL, NULL};
bool g_bAttached = false;
}  // namespace

void ModuleAttach(HINSTANCE hModule)
{
    // The flag makes repeat calls do nothing, whether they come from DllMain or from tests.
    if (g_bAttached)
        return;
    g_bAttached = true;
    g_hModule = hModule;
    InitializeCriticalSection(&g_csPenta);
    for (HANDLE& h : g_hDecoderMutex)
        h = CreateMutexA(NULL, FALSE, "MUTEX_DECODER");
}

void ModuleDetach()
{
    if (!g_bAttached)
        return;
    g_bAttached = false;
    for (HANDLE& h : g_hDecoderMutex) {
        if (h)
            CloseHandle(h);
        h = NULL;
    }
    DeleteCriticalSection(&g_csPenta);
    ReleaseColorSpace();
}

HINSTANCE ModuleHandle()
{
    return g_hModule;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        ModuleAttach(hInstance);
    else if (dwReason == DLL_PROCESS_DETACH)
        ModuleDetach();
    return TRUE;
}
