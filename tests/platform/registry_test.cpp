// The file-backed HKEY_LOCAL_MACHINE.
#include <pavo_win32/win32.h>

#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The key path shared by the helpers and most tests; it exists only after a create call, because
// each TempRegistry starts with no file at all.
const char kKey[] = "Software\\Brevik\\Telo\\Ovani\\Common";

// Creates the key or opens it if present, writes a four-byte REG_DWORD, then closes the handle
// whether or not the write worked. Returns the create error or the set result, so a caller sees
// the first step that failed.
LONG SetDword(const char* name, DWORD value)
{
    HKEY key = nullptr;
    LONG result = RegCreateKeyA(HKEY_LOCAL_MACHINE, kKey, &key);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
    return result;
}

// ERROR_SUCCESS and the value, or the error of the open or the query.
LONG GetDword(const char* name, DWORD* value)
{
    HKEY key = nullptr;
    // Opening rather than creating, so a read never makes the key as a side effect.
    LONG result = RegOpenKeyA(HKEY_LOCAL_MACHINE, kKey, &key);
    if (result != ERROR_SUCCESS)
        return result;
    // In-out size: four bytes of room going in; the query may rewrite it with the stored size.
    DWORD size = 4;
    result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result;
}

// The fresh TempRegistry path has no file behind it, so the open must fail with not-found and
// leave the out handle null.
TEST(Registry, MissingFileHasNoKeys)
{
    TempRegistry registry;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST(Registry, ValuesRoundTripWithCaseInsensitiveNames)
{
    TempRegistry registry;
    ASSERT_EQ(SetDword("Show FPS", 23), ERROR_SUCCESS);
    ASSERT_EQ(SetDword("Deinterlace type", 0x10202), ERROR_SUCCESS);
    // A name differing only in case replaces the earlier value rather than adding a second one,
    // which is why the read below sees 24 and not 23.
    ASSERT_EQ(SetDword("show fps", 24), ERROR_SUCCESS);   // the same value
    DWORD value = 0;
    EXPECT_EQ(GetDword("SHOW FPS", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 24u);
    EXPECT_EQ(GetDword("Deinterlace type", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x10202u);
    // A name never written fails at the query with not-found; the open itself succeeds because the
    // key exists.
    EXPECT_EQ(GetDword("Show Time", &value), ERROR_FILE_NOT_FOUND);

    // Parent keys exist with their children; the path is case-insensitive.
    HKEY key = nullptr;
    // Only the deeper key was created, yet its parent opens under a lower-case spelling.
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "software\\brevik", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle closed once is no longer known, so a second close reports an invalid handle instead
    // of succeeding again.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST(Registry, QuerySizesFollowWin32)
{
    TempRegistry registry;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_SUCCESS);
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes, larger than the four-byte buffer the first query below offers.
    ASSERT_EQ(RegSetValueExA(key, "Long", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
    // Nine bytes counts the terminating zero after the eight visible characters.
    ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("a \"b\" \\c"), 9),
              ERROR_SUCCESS);

    DWORD buffer = 0xDEADBEEF, size = 4, type = 0;
    // Win32 rule for a short buffer: ERROR_MORE_DATA, size rewritten to the needed length (8),
    // type still reported, and the buffer keeps its starting value.
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, &type, reinterpret_cast<BYTE*>(&buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(buffer, 0xDEADBEEFu);   // nothing copied

    char text[16] = {};
    // Sixteen bytes of room; on success size becomes the stored length, 9, terminator included.
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "a \"b\" \\c");
    EXPECT_EQ(size, 9u);
    RegCloseKey(key);
}

TEST(Registry, DamagedFileReadsAsNoValuesAndIsNeverReplaced)
{
    TempRegistry registry;
    // The first two lines are well formed, but the third is not registry syntax, so the whole file
    // fails to read.
    const std::string damaged = "[Software\\Brevik\\Telo\\Ovani\\Common]\n\"Show FPS\"=dword:00000017\n"
                                "this line is not a registry line\n";
    registry.Write(damaged);

    DWORD value = 0;
    EXPECT_NE(GetDword("Show FPS", &value), ERROR_SUCCESS);
    // A write to a file that fails to parse fails too, rather than rewriting the file with only
    // the new value.
    EXPECT_NE(SetDword("Show Time", 1), ERROR_SUCCESS);
    EXPECT_EQ(registry.Read(), damaged);   // the values it held are still there to be mended
}

TEST(Registry, UnreadablePathReadsAsNoValuesAndWritesFail)
{
    TempRegistry registry;
    // A directory where the file should be: reads and writes both fail, and the stat afterwards
    // shows the directory was not replaced by a file.
    ASSERT_EQ(mkdir(registry.path().c_str(), 0755), 0);   // a folder where the file should be
    DWORD value = 0;
    EXPECT_NE(GetDword("Show FPS", &value), ERROR_SUCCESS);
    EXPECT_NE(SetDword("Show FPS", 1), ERROR_SUCCESS);
    struct stat st;
    ASSERT_EQ(stat(registry.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Registry, ConcurrentWritersFromTwoProcessesLoseNoValue)
{
    TempRegistry registry;
    // Each child writes 60 distinct names with value p*1000+i, so child 1, index 5 stores 1005 and
    // every value identifies its writer and position.
    const int kPerProcess = 60;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        // Each child runs only the inner loop and leaves through _exit, which skips destructors,
        // so the temporary folder is removed only by the parent's TempRegistry.
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string name = "writer" + std::to_string(p) + "_" + std::to_string(i);
                // Exit status 1 marks a failed write; the parent checks it through WEXITSTATUS.
                if (SetDword(name.c_str(), static_cast<DWORD>(p * 1000 + i)) != ERROR_SUCCESS)
                    _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // Both children are reaped before anything is read, so every write has finished.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // All 120 names must be present with their own values; an update lost when the two processes
    // interleave would show up as a missing name.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kPerProcess; ++i) {
            const std::string name = "writer" + std::to_string(p) + "_" + std::to_string(i);
            DWORD value = 0;
            ASSERT_EQ(GetDword(name.c_str(), &value), ERROR_SUCCESS) << name;
            EXPECT_EQ(value, static_cast<DWORD>(p * 1000 + i));
        }
}

TEST(Registry, OnlyTheLocalMachineIsKept)
{
    TempRegistry registry;
    HKEY key = nullptr;
    // Only HKEY_LOCAL_MACHINE is backed by the file; opening or creating under any other root
    // returns ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_INVALID_HANDLE);
    DWORD value = 1;
    // Values cannot be set on the root handle itself, only on keys opened or created beneath it.
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "Root", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_INVALID_HANDLE);
}

}  // namespace
