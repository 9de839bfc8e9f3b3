/*
 * Registry calls on HKEY_LOCAL_MACHINE, kept in a text file: the path in PAVO_REGISTRY, else
 * $XDG_CONFIG_HOME/pavo/registry.reg (~/.config/pavo/registry.reg). Keys and value names are
 * compared without regard to case, as on Windows. A missing file holds no keys; a damaged or
 * unreadable one reads as holding no values, and writes to it are refused rather than losing
 * what it holds. Writes are atomic (a new file renamed over the old) and serialised between
 * processes by a lock file, so concurrent writers lose no value.
 */
#ifndef PAVO_WIN32_REGISTRY_H
#define PAVO_WIN32_REGISTRY_H

#include <pavo_win32/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HKEY_CLASSES_ROOT   ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER   ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE  ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS          ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE      0
#define REG_SZ        1
#define REG_BINARY    3
#define REG_DWORD     4

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE   0x0002
#define KEY_READ        0x20019
#define KEY_WRITE       0x20006
#define KEY_ALL_ACCESS  0xF003F

typedef DWORD REGSAM;

PAVO_WIN32_API LONG RegOpenKeyA(HKEY hKey, LPCSTR pszSubKey, HKEY* phResult);
PAVO_WIN32_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                                  HKEY* phResult);
PAVO_WIN32_API LONG RegCreateKeyA(HKEY hKey, LPCSTR pszSubKey, HKEY* phResult);
PAVO_WIN32_API LONG RegCloseKey(HKEY hKey);
/* Value into pData (pcbData: in the buffer size, out the value's size). ERROR_MORE_DATA when the
 * buffer is too small (nothing copied), ERROR_FILE_NOT_FOUND for a missing value. */
PAVO_WIN32_API LONG RegQueryValueExA(HKEY hKey, LPCSTR pszValueName, LPDWORD pReserved,
                                     LPDWORD pdwType, LPBYTE pData, LPDWORD pcbData);
PAVO_WIN32_API LONG RegSetValueExA(HKEY hKey, LPCSTR pszValueName, DWORD dwReserved,
                                   DWORD dwType, const BYTE* pData, DWORD cbData);
PAVO_WIN32_API LONG RegDeleteValueA(HKEY hKey, LPCSTR pszValueName);

#ifdef __cplusplus
}
#endif

#endif /* PAVO_WIN32_REGISTRY_H */
