// libpavo.so as a host loads it: through LoadLibraryA, with its DllMain run by the platform.
#include <pavo_win32/win32.h>

#include "include/pavo.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleLoad, LoadingRunsDllMainAndExportsTheModuleFunctions)
{
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "MUTEX_DECODER"), nullptr);
    HMODULE module = LoadLibraryA(PAVO_LIBRARY);
    ASSERT_NE(module, nullptr);

    // DllMain opened the decoder mutex.
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "MUTEX_DECODER");
    EXPECT_NE(mutex, nullptr);
    if (mutex)
        CloseHandle(mutex);

    auto init = reinterpret_cast<int (*)()>(GetProcAddress(module, "Pavo_InitMedia"));
    auto exit = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "Pavo_ExitMedia")));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(init(), 2);
    exit();
    exit();
    // Internal names stay inside the module.
    EXPECT_EQ(GetProcAddress(module, "DebugTrace"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "ModuleAttach"), nullptr);

    EXPECT_TRUE(FreeLibrary(module));
    // Unloading closed the handles (dlclose runs the destructors when nothing else holds it).
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "MUTEX_DECODER"), nullptr);
}

}  // namespace
