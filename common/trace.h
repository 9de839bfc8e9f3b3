// Debugger-output tracing and the traced scoped lock used on every critical section of the
// media and rendering code.
#ifndef PAVO_COMMON_TRACE_H
#define PAVO_COMMON_TRACE_H

#include "common/win32.h"

// printf-style formatting into a 1024-byte buffer (longer texts are cut), then the text and
// "\r\n" go to the debugger output.
void DebugTrace(const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Channel number of locks that are not tile locks: not recorded in the per-channel table.
enum { TRACE_LOCK_UNTABLED = 1000, TRACE_LOCK_TABLE_SIZE = 64, TRACE_LOCK_FILE_CHARS = 256 };

// Scoped lock on a critical section. Before waiting it records the latest requester (lock,
// file, line, channel) in module-wide variables; once inside, for channels 0 to 63 it also
// records the file and line in that channel's entry of a 64-entry table, so that a blocked
// tile shows who holds it. The destructor leaves the critical section.
class CTraceLock {
public:
    CTraceLock(CRITICAL_SECTION* pcs, const char* pszFile, int nLine, int nChannel);
    ~CTraceLock();

    CTraceLock(const CTraceLock&) = delete;
    CTraceLock& operator=(const CTraceLock&) = delete;

private:
    CRITICAL_SECTION* m_pcs;
};

// Declares a scoped lock named `name` that records this source line.
#define TRACE_LOCK(name, pcs, nChannel) CTraceLock name((pcs), __FILE__, __LINE__, (nChannel))

// What the latest requester and the holders of the tabled channels were. The record and the
// table are plain module-wide variables, written without a lock of their own; a reader sees
// each entry as it last stood.
struct TraceLockRecord {
    const CRITICAL_SECTION* pcs;
    const char* pszFile;
    int nLine;
    int nChannel;
};
TraceLockRecord TraceLockLatest();
// Copies the file name and line recorded for nChannel (0..63); FALSE for other channels or an
// entry never written.
BOOL TraceLockHolder(int nChannel, char* pszFile, int cchFile, int* pnLine);

#endif
