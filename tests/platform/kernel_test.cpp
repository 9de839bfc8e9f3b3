// Kernel services of the platform layer, through the Win32 names only.
#include <pavo_win32/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A critical section held twice by this thread keeps another thread out until both Leave calls;
// TryEnterCriticalSection from that thread fails at once.
TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);   // the owner enters again without blocking

    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_FALSE(TryEnterCriticalSection(&cs));
        EnterCriticalSection(&cs);
        entered = true;
        LeaveCriticalSection(&cs);
    });
    // The 20 ms sleeps give the other thread time to block, so entered still being false shows it
    // has not got in.
    Sleep(20);
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&cs);
    Sleep(20);
    EXPECT_FALSE(entered);   // still held once
    LeaveCriticalSection(&cs);
    // Joining before the last check makes sure entered is read after the other thread has
    // finished.
    other.join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&cs);
}

// A successful zero-timeout wait on an auto-reset event clears it; a manual-reset event stays
// signalled until ResetEvent.
TEST(Event, AutoResetReleasesOneWaitManualResetStaysSignalled)
{
    HANDLE autoEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE manualEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ASSERT_NE(autoEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);   // consumed

    EXPECT_TRUE(SetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 10), WAIT_TIMEOUT);

    HANDLE both[2] = {autoEvent, manualEvent};
    EXPECT_TRUE(SetEvent(manualEvent));
    // Only index 1, the manual event, is set, so wait-any returns WAIT_OBJECT_0 + 1 and wait-all
    // times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(autoEvent));
    // Once the auto event is set too, both are signalled and wait-all succeeds.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);

    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manualEvent));
}

// After the first CloseHandle, every use of the handle fails, and the second close sets
// ERROR_INVALID_HANDLE.
TEST(Handles, UnknownOrClosedHandlesFailCleanly)
{
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    // The address of a stack int, which was never a handle, must fail in the same way.
    int notAHandle = 0;
    EXPECT_EQ(WaitForSingleObject(&notAHandle, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(nullptr));
}

// The second CreateMutexA with the same name opens the existing mutex and reports
// ERROR_ALREADY_EXISTS. The first expects ERROR_SUCCESS, so the name must not be left over from an
// earlier test.
TEST(Mutex, NamedMutexIsSharedByNameAndOwnedRecursively)
{
    HANDLE first = CreateMutexA(NULL, FALSE, "PAVO_TEST_MUTEX");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexA(NULL, FALSE, "PAVO_TEST_MUTEX");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Both waits on this thread take the same mutex twice, so two ReleaseMutex calls are needed
    // before another thread can take it.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);   // same mutex, same owner
    std::thread other([&] { EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT); });
    other.join();
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_FALSE(ReleaseMutex(first));   // no longer owned
    // After both releases, another thread takes the mutex with a zero timeout and gives it back.
    std::thread taker([&] {
        EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(second));
    });
    taker.join();

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    // Closing both handles removes the name, so OpenMutexA finds nothing.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "PAVO_TEST_MUTEX"), nullptr);   // gone with its handles
}

// Thread entry for _beginthreadex: adds 1000 to the shared atomic counter and returns 42, which
// becomes the thread's exit code.
unsigned CountTo(void* arg)
{
    auto* counter = static_cast<std::atomic<int>*>(arg);
    for (int i = 0; i < 1000; ++i)
        ++*counter;
    return 42;
}

TEST(Thread, HandleIsSignalledWhenTheThreadEndsAndKeepsItsResult)
{
    std::atomic<int> counter{0};
    unsigned id = 0;
    // _beginthreadex returns an integer, which is cast to the HANDLE that the wait and CloseHandle
    // take.
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, CountTo, &counter, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // The wait ends when the thread finishes, so the counter is final afterwards.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(counter.load(), 1000);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
}

// The low word holds the major version in its low byte and the minor in its high byte: 6.1 by
// default. PavoTest_SetVersion(0x0105) makes GetVersion return exactly 0x0105, and 0 restores the
// default.
TEST(Version, ReportsWindows7ByDefaultAndWhatTheTestSets)
{
    DWORD version = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(version)), 6);
    EXPECT_EQ(HIBYTE(LOWORD(version)), 1);
    PavoTest_SetVersion(0x0105);   // 5.1
    EXPECT_EQ(GetVersion(), 0x0105u);
    PavoTest_SetVersion(0);
    EXPECT_EQ(GetVersion(), version);
}

TEST(Time, TickCountAdvancesWithSleep)
{
    DWORD start = GetTickCount();
    Sleep(30);
    DWORD elapsed = GetTickCount() - start;   // wrap-around safe
    // One millisecond of slack below the 30 ms slept.
    EXPECT_GE(elapsed, 29u);
}

// Loading by a .DLL name opens a shared object whose file name contains pavo_test_module.so. Its
// attach count is 1 after one load, and its exports are found through GetProcAddress.
TEST(Library, DllNameLoadsTheSharedObjectAndRunsItsDllMain)
{
    const std::string path = std::string(TEST_MODULE_DIR) + "/pavo_test_module.DLL";
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    auto attachCount = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestModuleAttachCount"));
    auto ownPath = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "TestModuleOwnPath")));
    ASSERT_NE(attachCount, nullptr);
    ASSERT_NE(ownPath, nullptr);
    EXPECT_EQ(attachCount(), 1);

    // The library's own path, as DllMain saw it and as GetModuleFileNameA gives it.
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, name, sizeof name);
    ASSERT_GT(n, 0u);
    EXPECT_STREQ(name, ownPath());
    EXPECT_NE(std::string(name).find("pavo_test_module.so"), std::string::npos);

    // An 8-byte buffer receives 7 characters and a terminator; the result is 7 with
    // ERROR_INSUFFICIENT_BUFFER, so truncation is reported.
    char tiny[8];
    EXPECT_EQ(GetModuleFileNameA(module, tiny, sizeof tiny), 7u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::strlen(tiny), 7u);

    // A missing export gives null with ERROR_PROC_NOT_FOUND, and a missing library gives
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryA("no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Hook callback: context is the vector registered with the hook, and each text becomes one entry.
void Collect(const char* text, void* context)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(text);
}

// While a hook is set, each text reaches it unchanged, "\r\n" included; a null string adds
// nothing, and nothing is captured once the hook is cleared.
TEST(DebugOutput, GoesToTheCaptureHookWhileOneIsSet)
{
    std::vector<std::string> lines;
    PavoTest_SetDebugOutputHook(Collect, &lines);
    OutputDebugStringA("first\r\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("second");
    PavoTest_SetDebugOutputHook(nullptr, nullptr);
    OutputDebugStringA("not captured");
    EXPECT_EQ(lines, (std::vector<std::string>{"first\r\n", "second"}));
}

}  // namespace
