// Display and performance settings from the registry of the local machine, under
// "Software\Brevik\Telo\Ovani\Common" of HKEY_LOCAL_MACHINE. Every value is a 32-bit number;
// a missing key, a missing value or a value longer than 4 bytes reads as the default.
#ifndef PAVO_INTERFACE_SETTINGS_H
#define PAVO_INTERFACE_SETTINGS_H

#include "common/win32.h"

#define PAVO_SETTINGS_KEY "Software\\Brevik\\Telo\\Ovani\\Common"

#define SETTING_SHOW_FPS          "Show FPS"
#define SETTING_SHOW_TIME         "Show Time"
#define SETTING_DEINTERLACE_TYPE  "Deinterlace type"
#define SETTING_INTERLACE_RENDER  "InterlaceRender"
#define SETTING_CPU_USE_RATE      "CPU Use Rate"

#define DEFAULT_DEINTERLACE_TYPE  0x00010202u

// One 32-bit value of any key under HKEY_LOCAL_MACHINE, read now: open the key, query 4 bytes,
// close. The stored type is not looked at; a missing key or value, or one longer than 4 bytes,
// gives dwDefault.
DWORD ReadRegistryDword(const char* pszKey, const char* pszName, DWORD dwDefault);

// One value of the engine's key, read now.
DWORD ReadSettingDword(const char* pszName, DWORD dwDefault);

// Writes one value as REG_DWORD, creating the key when it is missing. FALSE when it failed.
BOOL WriteSettingDword(const char* pszName, DWORD dwValue);

// Cached readers: the first call reads the registry; a call with bRefresh reads it again and
// replaces the cached value; the result is the cached value.
DWORD GetShowFPSSetting(BOOL bRefresh);          // 0 = no rate overlay; tens lines, units seconds
DWORD GetShowTimeSetting(BOOL bRefresh);         // nonzero = device local time shown
DWORD GetDeinterlaceTypeSetting(BOOL bRefresh);  // bit mask, default 0x00010202
DWORD GetInterlaceRenderSetting(BOOL bRefresh);  // handed to the H.264 draw step

// "CPU Use Rate", read at each use.
DWORD GetCpuUseRateSetting();

// The CPU rule: above 70 percent write "InterlaceRender" = 1, below 50 write 0, between them
// leave it; then refresh the cached "InterlaceRender". Returns the refreshed value.
DWORD ApplyCpuRule();

// Forgets the cached values, so that the next read goes to the registry (tests, tools).
void ResetSettingsCache();

#endif
