/*
 * Tests the tracing helpers. DebugTrace formats printf-style text into a fixed buffer and ends
 * each captured line with CR LF. CTraceLock enters a critical section for its lifetime and records
 * the latest requester. For channels 0 to 63 it also records an entry in a holder table that
 * TraceLockHolder copies out. The threaded test shows the latest record is written as soon as a
 * lock is requested, while the table entry changes only for the thread that actually enters.
 */
#include "common/trace.h"

#include "support/debug_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(DebugTrace, FormatsAndEndsEachLineWithCrLf)
{
    DebugCapture capture;
    DebugTrace("CVideoRenderer::CheckTileSurface( nChannel(%d) )", 7);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "CVideoRenderer::CheckTileSurface( nChannel(7) )\r\n");
}

TEST(DebugTrace, CutsLongTextsToTheBufferButKeepsTheLineEnd)
{
    DebugCapture capture;
    const std::string longText(3000, 'x');
    DebugTrace("%s", longText.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    const std::string& line = capture.lines()[0];
    // The 1024-byte buffer holds 1021 characters, CR, LF and the terminating zero.
    EXPECT_EQ(line.size(), 1023u);   // 1021 characters, "\r\n", within 1024 bytes with the zero
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(CTraceLock, RecordsTheLatestRequesterAndTablesChannels0To63)
{
    // The critical section belongs to the test. It is initialised here and deleted at the end, and
    // CTraceLock only enters and leaves it.
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    char file[TRACE_LOCK_FILE_CHARS];
    int line = 0;

    {
        CTraceLock lock(&cs, "media.cpp", 120, 5);
        TraceLockRecord latest = TraceLockLatest();
        EXPECT_EQ(latest.pcs, &cs);
        EXPECT_STREQ(latest.pszFile, "media.cpp");
        EXPECT_EQ(latest.nLine, 120);
        EXPECT_EQ(latest.nChannel, 5);
        ASSERT_TRUE(TraceLockHolder(5, file, sizeof file, &line));
        EXPECT_STREQ(file, "media.cpp");
        EXPECT_EQ(line, 120);
    }
    EXPECT_TRUE(TryEnterCriticalSection(&cs));   // the destructor left it
    LeaveCriticalSection(&cs);

    {
        CTraceLock last(&cs, "renderer.cpp", 7, 63);
        // Channel 1000 updates the latest record but falls outside the 0..63 table.
        CTraceLock untabled(&cs, "exports.cpp", 9, 1000);   // recursive, as critical sections are
        EXPECT_EQ(TraceLockLatest().nChannel, 1000);
    }
    // After both locks are gone, entry 63 still names renderer.cpp. Entries persist after release,
    // and the untabled channel did not overwrite them.
    ASSERT_TRUE(TraceLockHolder(63, file, sizeof file, &line));
    EXPECT_STREQ(file, "renderer.cpp");
    EXPECT_FALSE(TraceLockHolder(64, file, sizeof file, &line));
    EXPECT_FALSE(TraceLockHolder(1000, file, sizeof file, &line));
    EXPECT_FALSE(TraceLockHolder(-1, file, sizeof file, &line));

    // A file name longer than the table's 256 characters is cut, never overrun.
    const std::string longName(400, 'f');
    { CTraceLock lock(&cs, longName.c_str(), 1, 0); }
    ASSERT_TRUE(TraceLockHolder(0, file, sizeof file, &line));
    // 255 characters plus the terminating zero fill the 256-character field.
    EXPECT_EQ(std::string(file), longName.substr(0, 255));
    DeleteCriticalSection(&cs);
}

TEST(CTraceLock, ShowsWhoHoldsABlockedTile)
{
    CRITICAL_SECTION tile;
    InitializeCriticalSection(&tile);
    // held tells the main thread the holder has entered; release lets the holder leave. Both are
    // atomic because other threads poll them.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CTraceLock lock(&tile, "holder.cpp", 11, 3);
        held = true;
        while (!release)
            Sleep(1);
    });
    while (!held)
        Sleep(1);
    // The waiter blocks inside the CTraceLock constructor until the holder leaves, so nothing can
    // signal that it has reached the request.
    std::thread waiter([&] { CTraceLock lock(&tile, "waiter.cpp", 22, 3); });
    // The pause gives the waiter time to record its request before the checks.
    Sleep(20);
    // The waiter is the latest requester; the table still names the holder.
    EXPECT_STREQ(TraceLockLatest().pszFile, "waiter.cpp");
    char file[TRACE_LOCK_FILE_CHARS];
    int line = 0;
    ASSERT_TRUE(TraceLockHolder(3, file, sizeof file, &line));
    EXPECT_STREQ(file, "holder.cpp");
    // Releasing the holder lets the waiter enter and leave in turn, so both joins return.
    release = true;
    holder.join();
    waiter.join();
    DeleteCriticalSection(&tile);
}

}  // namespace
