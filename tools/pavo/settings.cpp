// pavo settings list | get NAME | set NAME VALUE
// The registry values that the engine reads, so that a Linux user can set them.
#include "command.h"

#include "interface/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

namespace {

// Lets a user list, read and write the engine's DWORD settings by name. Each Setting pairs a name
// with the default that ReadSettingDword falls back to and a text shown by list. Find matches
// names case-insensitively, ParseValue checks a new value, and Run dispatches on the sub-command
// and its exact argument count.
struct Setting {
    const char* name;
    DWORD dwDefault;
    const char* meaning;
};

const Setting kSettings[] = {
    {SETTING_SHOW_FPS, 0, "0 = no rate overlay; tens = rate lines kept, units = seconds per sample"},
    {SETTING_SHOW_TIME, 0, "nonzero = draw the device local time"},
    {SETTING_DEINTERLACE_TYPE, DEFAULT_DEINTERLACE_TYPE,
     "bit mask: 0x1 MPEG-4 family line average, 0x10000 other codecs"},
    {SETTING_INTERLACE_RENDER, 0, "rendering choice for interlaced H.264 (also set by the CPU rule)"},
    {SETTING_CPU_USE_RATE, 0, "CPU load in percent, kept by the host; drives InterlaceRender"},
};

// Case-insensitive match; nullptr for a name not in kSettings, which callers turn into exit status
// 2.
const Setting* Find(const char* name)
{
    for (const Setting& s : kSettings)
        if (strcasecmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

// Decimal, or hexadecimal with 0x; the whole text must be a number within 32 bits.
bool ParseValue(const char* text, DWORD* value)
{
    // A leading sign is refused even though strtoull accepts one. Base 0 also reads a leading 0 as
    // octal, so "010" is 8.
    if (!*text || *text == '-' || *text == '+')
        return false;
    // Cleared so that only this call's ERANGE counts.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || *end || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<DWORD>(v);
    return true;
}

int UnknownName(const char* name)
{
    std::fprintf(stderr, "pavo settings: unknown setting '%s'; known settings:\n", name);
    for (const Setting& s : kSettings)
        std::fprintf(stderr, "  \"%s\"\n", s.name);
    return 2;
}

int Run(int argc, char** argv)
{
    // argc includes the word settings itself, so list takes no further arguments, get takes one
    // and set takes two.
    if (argc == 2 && !std::strcmp(argv[1], "list")) {
        for (const Setting& s : kSettings) {
            const DWORD v = ReadSettingDword(s.name, s.dwDefault);
            // For example, 4294967295 prints as 0xffffffff beside its decimal form.
            std::printf("%-18s %-10u (0x%08x)  %s\n", s.name, static_cast<unsigned>(v),
                        static_cast<unsigned>(v), s.meaning);
        }
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "get")) {
        const Setting* s = Find(argv[2]);
        if (!s)
            return UnknownName(argv[2]);
        std::printf("%u\n", static_cast<unsigned>(ReadSettingDword(s->name, s->dwDefault)));
        return 0;
    }
    if (argc == 4 && !std::strcmp(argv[1], "set")) {
        const Setting* s = Find(argv[2]);
        if (!s)
            return UnknownName(argv[2]);
        DWORD value = 0;
        if (!ParseValue(argv[3], &value)) {
            std::fprintf(stderr, "pavo settings: '%s' is not a number from 0 to 4294967295\n", argv[3]);
            return 2;
        }
        // A failed write exits with 1; bad input exits with 2.
        if (!WriteSettingDword(s->name, value)) {
            std::fprintf(stderr, "pavo settings: could not write \"%s\" (is the registry file damaged or "
                                 "read-only? see PAVO_REGISTRY)\n", s->name);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: pavo settings list | get NAME | set NAME VALUE\n");
    return 2;
}

}  // namespace

PAVO_COMMAND(settings, "settings", "settings list | get NAME | set NAME VALUE", Run);
