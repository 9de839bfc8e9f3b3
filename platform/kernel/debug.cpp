// Debugger output: one process-wide sink.
#include <pavo_win32/testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The lock is a function-local static, so it is built on first use even if output is sent while
// other globals are still being constructed.
std::mutex& SinkLock()
{
    static std::mutex lock;
    return lock;
}

PavoDebugOutputHook g_hook = nullptr;
void* g_hookContext = nullptr;

bool ToStandardError()
{
    // The variable is read on every call, so changing it at run time takes effect on the next
    // message. Only the exact value "1" turns stderr output on.
    const char* value = std::getenv("PAVO_DEBUG_OUTPUT");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

void OutputDebugStringA(LPCSTR pszText)
{
    if (!pszText)
        return;
    // The lock is held across the hook call, so the hook and its context cannot be swapped out
    // while in use. Since std::mutex is not recursive, a hook must not call back into either
    // function here.
    std::lock_guard<std::mutex> guard(SinkLock());
    if (g_hook)
        g_hook(pszText, g_hookContext);
    if (ToStandardError()) {
        std::fputs(pszText, stderr);
        std::fflush(stderr);
    }
}

void PavoTest_SetDebugOutputHook(PavoDebugOutputHook pfnHook, void* pContext)
{
    std::lock_guard<std::mutex> guard(SinkLock());
    g_hook = pfnHook;
    g_hookContext = pContext;
}
