/*
 * Converts between 16-bit PCM and packed 3-bit code words through one shared coder instance.
 * Decode unpacks three-byte groups in runs of up to 64 code words and passes each run to the
 * decoder state. Encode encodes eight samples at a time and packs each eight code words into three
 * bytes. Both methods hold the same critical section for the whole call. Neither state is reset
 * between calls, so each call continues from the adaptation the previous call in the same
 * direction left behind.
 */
#include "audio/decode/g723coder.h"

#include <string.h>

#include "audio/decode/codecs/bitpack.h"

// Constructed during static initialisation; Decode and Encode must not run before its constructor
// has set up the states and the critical section.
CG723Coder g_G723Coder;

namespace {

// A scoped hold of the coder's critical section.
class CHold {
public:
    // Entering in the constructor and leaving in the destructor releases the section on every
    // return path after the hold is made.
    explicit CHold(CRITICAL_SECTION* pcs) : m_pcs(pcs) { EnterCriticalSection(m_pcs); }
    ~CHold() { LeaveCriticalSection(m_pcs); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

private:
    CRITICAL_SECTION* m_pcs;
};

}  // namespace

CG723Coder::CG723Coder()
{
    pavo_g726_init_state(&m_EncState);
    pavo_g726_init_state(&m_DecState);
    InitializeCriticalSection(&m_cs);
}

CG723Coder::~CG723Coder()
{
    DeleteCriticalSection(&m_cs);
}

int CG723Coder::Decode(const uint8_t* pCode, int nBytes, int16_t* pSamples, int nCapacity)
{
    // Null buffers or non-positive sizes return 0 without taking the lock.
    if (!pCode || !pSamples || nBytes <= 0 || nCapacity <= 0)
        return 0;
    // Eight codes per three bytes, computed in 64 bits so a large nBytes cannot overflow. For
    // example, nBytes = 4 gives 32 / 3 = 10: eight codes from the first group plus two whose bits
    // lie wholly in the fourth byte.
    const long long nCodes = 8LL * nBytes / 3;
    const int nCount = nCodes < nCapacity ? static_cast<int>(nCodes) : nCapacity;

    CHold hold(&m_cs);
    // 3-byte groups in runs of 64 code words.
    uint8_t codes[64];
    int nDone = 0;
    while (nDone < nCount) {
        // A full run of 64 codes is eight groups, or 24 bytes.
        const int nRun = nCount - nDone < 64 ? nCount - nDone : 64;
        // This offset holds only while nDone is a multiple of 8, which every full run keeps. For
        // example, nDone = 64 gives byte 24.
        const int nOffset = nDone / 8 * 3;
        // The last run gets only the bytes that remain, so the unpacker never reads past nBytes.
        const int nAvail = nBytes - nOffset < 24 ? nBytes - nOffset : 24;
        const int nGot = pavo_adpcm_unpack_lsb(3, pCode + nOffset, nAvail, codes, nRun);
        pavo_g726_decode_linear(&m_DecState, 3, codes, pSamples + nDone, nGot);
        nDone += nGot;
        // A short run leaves nDone off a group boundary, so no later offset could be computed and
        // the loop must stop.
        if (nGot < nRun)
            break;
    }
    return nDone;
}

int CG723Coder::Encode(const int16_t* pSamples, int nSamples, uint8_t* pOut, int nCapacity)
{
    if (nSamples <= 0)
        return 0;
    // The count is rounded down. For example, nSamples = 20 gives 60 / 8 = 7 bytes.
    const long long nRequired = 3LL * nSamples / 8;
    // A null pOut is a size query and succeeds even when pSamples is null.
    if (!pOut)
        return static_cast<int>(nRequired);
    if (nCapacity < nRequired)
        return -1;
    if (!pSamples)
        return -1;

    CHold hold(&m_cs);
    // This equals floor(nSamples / 8). With 20 samples, 7 / 3 = 2 groups cover 16 samples, and the
    // other 4 go through the loop below.
    const int nGroups = static_cast<int>(nRequired / 3);
    uint8_t codes[8];
    int i = 0;
    for (int g = 0; g < nGroups; ++g) {
        pavo_g726_encode_linear(&m_EncState, 3, pSamples + i, codes, 8);
        pavo_adpcm_pack_lsb(3, codes, 8, pOut + 3 * g);
        i += 8;
    }
    // Samples that do not fill a whole group still pass through the encoder.
    while (i < nSamples) {
        // The code word is discarded, but the encoder state still advances, so the next call
        // continues from these samples.
        pavo_g726_encode(&m_EncState, 3, pSamples[i], G726_CODING_LINEAR);
        ++i;
    }
    // The zeroed tail is 0 to 2 bytes; in the example above it is 7 - 6 = 1 byte.
    memset(pOut + 3 * nGroups, 0, static_cast<size_t>(nRequired - 3 * nGroups));
    return static_cast<int>(nRequired);
}
