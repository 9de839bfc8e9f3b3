// Dynamic libraries through dlopen. HMODULE is the dlopen handle.
#include <pavo_win32/kernel.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

namespace {

// "mc_dec_avc.dll" -> "mc_dec_avc.so"; other names stay as they are.
std::string SharedObjectName(const char* pszName)
{
    // Only a trailing ".dll" is swapped, in any letter case: "Codec.DLL" becomes "Codec.so", while
    // "a.dll.bak" is left unchanged.
    std::string name(pszName);
    const size_t n = name.size();
    if (n > 4 && strcasecmp(name.c_str() + n - 4, ".dll") == 0)
        name.replace(n - 4, 4, ".so");
    return name;
}

DWORD CopyPath(const std::string& path, LPSTR pszFile, DWORD nSize)
{
    if (!pszFile || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // When the buffer is too small, the output is truncated and still terminated. For example,
    // path "/usr/lib" with nSize 4 yields "/us", a return of 3 and ERROR_INSUFFICIENT_BUFFER.
    if (path.size() >= nSize) {
        std::memcpy(pszFile, path.data(), nSize - 1);
        pszFile[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize - 1;
    }
    // The copy includes the terminator, but the returned length does not count it.
    std::memcpy(pszFile, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR pszName)
{
    if (!pszName || !*pszName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol makes the load fail
    // here and not on first call. RTLD_LOCAL keeps the library's symbols from resolving later
    // loads. Every dlopen failure is reported as ERROR_MOD_NOT_FOUND.
    void* handle = dlopen(SharedObjectName(pszName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName)
{
    if (!hModule || !pszName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(hModule, pszName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hModule)
{
    // dlopen counts references, so each successful LoadLibraryA needs its own FreeLibrary. A null
    // handle and a failing dlclose both report ERROR_INVALID_HANDLE.
    if (!hModule || dlclose(hModule) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR pszFile, DWORD nSize)
{
    std::string path;
    if (!hModule) {
        char buffer[PATH_MAX];
        // A null module stands for the executable itself. readlink does not terminate its output,
        // so the path is built from the returned length n.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        path.assign(buffer, static_cast<size_t>(n));
    } else {
        link_map* map = nullptr;
        // l_name is the name the loader used, which may be relative. realpath makes it absolute
        // when it can, and the raw name is the fallback.
        if (dlinfo(hModule, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        char resolved[PATH_MAX];
        path = realpath(map->l_name, resolved) ? resolved : map->l_name;
    }
    return CopyPath(path, pszFile, nSize);
}
