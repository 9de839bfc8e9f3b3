// A small library loaded by the kernel tests through LoadLibraryA.
#include <pavo_win32/win32.h>

namespace {
// Incremented on each process-attach notification and read back through TestModuleAttachCount, so
// a test sees how often DllMain ran for this module.
int g_attachCount = 0;
char g_ownPath[MAX_PATH];
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        ++g_attachCount;
        // Stores the path the module handle resolves to, returned by TestModuleOwnPath.
        GetModuleFileNameA(hInstance, g_ownPath, sizeof g_ownPath);
    }
    return TRUE;
}

extern "C" __attribute__((visibility("default"))) int TestModuleAttachCount() { return g_attachCount; }
extern "C" __attribute__((visibility("default"))) const char* TestModuleOwnPath() { return g_ownPath; }
