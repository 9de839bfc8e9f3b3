/*
 * Reads and writes DWORD values under PAVO_SETTINGS_KEY in HKEY_LOCAL_MACHINE and caches four of
 * them for the whole module. Each cached getter goes to the registry on first use or when called
 * with bRefresh, and otherwise returns the stored value. ApplyCpuRule derives the interlace-render
 * value from the CPU-use rate.
 */
#include "interface/settings.h"

#include <atomic>
#include <initializer_list>

// Any failure yields dwDefault, including a missing key or value or a value longer than 4 bytes.
// The value's type is not checked.
DWORD ReadRegistryDword(const char* pszKey, const char* pszName, DWORD dwDefault)
{
    HKEY hKey = NULL;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, pszKey, &hKey) != ERROR_SUCCESS)
        return dwDefault;
    // Zeroed first: a value shorter than 4 bytes reads as that little-endian number, not as
    // its bytes over whatever the buffer held.
    DWORD dwValue = 0;
    DWORD cbValue = sizeof dwValue;
    LONG lResult = RegQueryValueExA(hKey, pszName, NULL, NULL, reinterpret_cast<BYTE*>(&dwValue),
                                    &cbValue);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS ? dwValue : dwDefault;
}

DWORD ReadSettingDword(const char* pszName, DWORD dwDefault)
{
    return ReadRegistryDword(PAVO_SETTINGS_KEY, pszName, dwDefault);
}

BOOL WriteSettingDword(const char* pszName, DWORD dwValue)
{
    HKEY hKey = NULL;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, PAVO_SETTINGS_KEY, &hKey) != ERROR_SUCCESS &&
        RegCreateKeyA(HKEY_LOCAL_MACHINE, PAVO_SETTINGS_KEY, &hKey) != ERROR_SUCCESS)
        return FALSE;
    LONG lResult = RegSetValueExA(hKey, pszName, 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

namespace {

// One module-wide cached value. Any thread may read while another refreshes; it then sees the
// value from before or after the refresh.
struct CachedSetting {
    const char* pszName;
    DWORD dwDefault;
    std::atomic<DWORD> dwValue;
    std::atomic<bool> bRead;

    // The value is stored before bRead is released, so a reader whose acquire load sees bRead true
    // also sees that value. On first use, two threads may both read the registry.
    DWORD Get(BOOL bRefresh)
    {
        if (bRefresh || !bRead.load(std::memory_order_acquire)) {
            dwValue.store(ReadSettingDword(pszName, dwDefault), std::memory_order_relaxed);
            bRead.store(true, std::memory_order_release);
        }
        return dwValue.load(std::memory_order_relaxed);
    }
};

CachedSetting g_ShowFPS{SETTING_SHOW_FPS, 0, {0}, {false}};
CachedSetting g_ShowTime{SETTING_SHOW_TIME, 0, {0}, {false}};
CachedSetting g_DeinterlaceType{SETTING_DEINTERLACE_TYPE, DEFAULT_DEINTERLACE_TYPE, {0}, {false}};
CachedSetting g_InterlaceRender{SETTING_INTERLACE_RENDER, 0, {0}, {false}};

}  // namespace

DWORD GetShowFPSSetting(BOOL bRefresh) { return g_ShowFPS.Get(bRefresh); }
DWORD GetShowTimeSetting(BOOL bRefresh) { return g_ShowTime.Get(bRefresh); }
DWORD GetDeinterlaceTypeSetting(BOOL bRefresh) { return g_DeinterlaceType.Get(bRefresh); }
DWORD GetInterlaceRenderSetting(BOOL bRefresh) { return g_InterlaceRender.Get(bRefresh); }

DWORD GetCpuUseRateSetting()
{
    return ReadSettingDword(SETTING_CPU_USE_RATE, 0);
}

DWORD ApplyCpuRule()
{
    const DWORD dwRate = GetCpuUseRateSetting();
    // Between 50 and 70 inclusive nothing is written, so the earlier value holds: a rate of 60
    // keeps the 1 that an earlier rate of 75 wrote.
    if (dwRate > 70)
        WriteSettingDword(SETTING_INTERLACE_RENDER, 1);
    else if (dwRate < 50)
        WriteSettingDword(SETTING_INTERLACE_RENDER, 0);
    return GetInterlaceRenderSetting(TRUE);
}

void ResetSettingsCache()
{
    // Only the flags are cleared. The old values stay readable until each getter's next call reads
    // the registry again.
    for (CachedSetting* setting : {&g_ShowFPS, &g_ShowTime, &g_DeinterlaceType, &g_InterlaceRender})
        setting->bRead.store(false);
}
