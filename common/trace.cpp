#include "common/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void DebugTrace(const char* pszFormat, ...)
{
    char szText[1024];
    va_list args;
    va_start(args, pszFormat);
    // The text is cut to the buffer; "\r\n" always follows it.
    std::vsnprintf(szText, sizeof szText - 2, pszFormat, args);
    va_end(args);
    std::strcat(szText, "\r\n");
    OutputDebugStringA(szText);
}

namespace {

// The latest requester of any traced lock, and the holder of each tabled channel. Plain
// variables: the record is a diagnostic aid read from a debugger, not a synchronisation tool.
TraceLockRecord g_latest = {nullptr, nullptr, 0, 0};

struct ChannelHolder {
    char szFile[TRACE_LOCK_FILE_CHARS];
    int nLine;
    bool bWritten;
};
ChannelHolder g_holders[TRACE_LOCK_TABLE_SIZE];

}  // namespace

CTraceLock::CTraceLock(CRITICAL_SECTION* pcs, const char* pszFile, int nLine, int nChannel)
    : m_pcs(pcs)
{
    g_latest = {pcs, pszFile, nLine, nChannel};
    EnterCriticalSection(m_pcs);
    if (nChannel >= 0 && nChannel < TRACE_LOCK_TABLE_SIZE) {
        ChannelHolder& holder = g_holders[nChannel];
        std::snprintf(holder.szFile, sizeof holder.szFile, "%s", pszFile ? pszFile : "");
        holder.nLine = nLine;
        holder.bWritten = true;
    }
}

CTraceLock::~CTraceLock()
{
    LeaveCriticalSection(m_pcs);
}

TraceLockRecord TraceLockLatest()
{
    return g_latest;
}

BOOL TraceLockHolder(int nChannel, char* pszFile, int cchFile, int* pnLine)
{
    if (nChannel < 0 || nChannel >= TRACE_LOCK_TABLE_SIZE || !g_holders[nChannel].bWritten)
        return FALSE;
    if (pszFile && cchFile > 0)
        std::snprintf(pszFile, static_cast<size_t>(cchFile), "%s", g_holders[nChannel].szFile);
    if (pnLine)
        *pnLine = g_holders[nChannel].nLine;
    return TRUE;
}
