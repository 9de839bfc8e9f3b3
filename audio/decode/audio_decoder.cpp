#include "audio/decode/audio_decoder.h"

#include <stdlib.h>
#include <string.h>

#include "audio/decode/codecs/bitpack.h"
#include "audio/decode/codecs/g711.h"
#include "audio/decode/codecs/hi_voice.h"
#include "audio/decode/codecs/ima_adpcm.h"
#include "audio/decode/g723coder.h"
#include "common/trace.h"
#include "common/win32.h"

namespace {

const int kWorkSamples = CAudioDecoder::WORK_BUF_BYTES / 2;

// Codes whose output is a new buffer (everything but DVI4_HDR32 and G711U).
bool OwnsNewBuffer(uint32_t nCodec)
{
    switch (nCodec) {
    case PAVO_AUDIO_G726_32K:
    case PAVO_AUDIO_DVI4_HDR64:
    case PAVO_AUDIO_DVI4_BLOCK:
    case PAVO_AUDIO_G723_WIDE:
    case PAVO_AUDIO_G723_KESSRA:
    case PAVO_AUDIO_PCM_QUILL:
    case PAVO_AUDIO_DVI4_HDR64_ALT:
    case PAVO_AUDIO_DVI4_HISILICON:
    case PAVO_AUDIO_G711U_HISILICON:
    case PAVO_AUDIO_G726_MULTI:
    case PAVO_AUDIO_G711U_EX:
        return true;
    default:
        return false;
    }
}

void TraceCut(uint32_t nCodec, int nSize, int nKept)
{
    DebugTrace("[Pavo3 Err] CAudioDecoder::Decode( nCodec(0x%08X), nSize(%d) ) output beyond %d "
               "bytes dropped, %d payload bytes decoded",
               static_cast<unsigned>(nCodec), nSize, CAudioDecoder::WORK_BUF_BYTES, nKept);
}

// A new buffer holding a copy of nBytes of pSrc; null when nBytes is 0 or memory is short.
uint8_t* CopyToNew(const void* pSrc, int nBytes)
{
    if (nBytes <= 0)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(malloc(static_cast<size_t>(nBytes)));
    if (p)
        memcpy(p, pSrc, static_cast<size_t>(nBytes));
    return p;
}

}  // namespace

int AudioCodecSampleRate(uint32_t nCodec)
{
    switch (nCodec) {
    case PAVO_AUDIO_G723_WIDE:
    case PAVO_AUDIO_PCM_QUILL:
        return 16000;
    case PAVO_AUDIO_G726_MULTI:
        return 0;
    default:
        return AudioCodecName(nCodec) ? 8000 : 0;
    }
}

const char* AudioCodecName(uint32_t nCodec)
{
    switch (nCodec) {
    case PAVO_AUDIO_DVI4_HDR32: return "DVI4_HDR32";
    case PAVO_AUDIO_G726_32K: return "G726_32K";
    case PAVO_AUDIO_G711U: return "G711U";
    case PAVO_AUDIO_DVI4_HDR64: return "DVI4_HDR64";
    case PAVO_AUDIO_DVI4_BLOCK: return "DVI4_BLOCK";
    case PAVO_AUDIO_G723_WIDE: return "G723_WIDE";
    case PAVO_AUDIO_G723_KESSRA: return "G723_Kessra";
    case PAVO_AUDIO_PCM_QUILL: return "PCM_Quill";
    case PAVO_AUDIO_DVI4_HDR64_ALT: return "DVI4_HDR64_ALT";
    case PAVO_AUDIO_DVI4_HISILICON: return "DVI4_HISILICON";
    case PAVO_AUDIO_G711U_HISILICON: return "G711U_HISILICON";
    case PAVO_AUDIO_G726_MULTI: return "G726_MULTI";
    case PAVO_AUDIO_G711U_EX: return "G711U_EX";
    default: return nullptr;
    }
}

CAudioDecoder::CAudioDecoder() : m_nCodec(0)
{
    pavo_g726_init_state(&m_G726State);
    memset(m_WorkBuf, 0, sizeof m_WorkBuf);
}

CAudioDecoder::~CAudioDecoder() {}

void CAudioDecoder::Decode(uint32_t nCodec, const uint8_t* pData, int nSize, uint8_t** ppOut,
                           int* pnOutSize)
{
    m_nCodec = nCodec;
    if (!ppOut || !pnOutSize || !AudioCodecName(nCodec) || nCodec == PAVO_AUDIO_G726_MULTI)
        return;
    if (nSize < 0 || !pData)
        nSize = 0;
    int16_t* pWork = reinterpret_cast<int16_t*>(m_WorkBuf);

    switch (nCodec) {
    case PAVO_AUDIO_G711U: {
        int n = nSize;
        if (n > kWorkSamples) {
            TraceCut(nCodec, nSize, kWorkSamples);
            n = kWorkSamples;
        }
        pavo_g711_ulaw_expand(pData, pWork, n);
        *ppOut = m_WorkBuf;
        *pnOutSize = n * 2;
        return;
    }
    case PAVO_AUDIO_G711U_EX: {
        *ppOut = nullptr;
        *pnOutSize = 0;
        if (nSize == 0 || nSize > 0x3FFFFFFF)
            return;
        int16_t* p = static_cast<int16_t*>(malloc(static_cast<size_t>(nSize) * 2));
        if (!p)
            return;
        pavo_g711_ulaw_expand(pData, p, nSize);
        *ppOut = reinterpret_cast<uint8_t*>(p);
        *pnOutSize = nSize * 2;
        return;
    }
    case PAVO_AUDIO_DVI4_HDR32:
        DecodeHeaderAdpcm(32, false, pData, nSize, ppOut, pnOutSize);
        return;
    case PAVO_AUDIO_DVI4_HDR64:
    case PAVO_AUDIO_DVI4_HDR64_ALT:
        DecodeHeaderAdpcm(64, true, pData, nSize, ppOut, pnOutSize);
        return;
    case PAVO_AUDIO_DVI4_BLOCK:
        DecodeBlocks(pData, nSize, ppOut, pnOutSize);
        return;
    case PAVO_AUDIO_G723_WIDE:
    case PAVO_AUDIO_G723_KESSRA:
        DecodeG723(pData, nSize, ppOut, pnOutSize);
        return;
    case PAVO_AUDIO_PCM_QUILL:
        *pnOutSize = nSize;
        *ppOut = CopyToNew(pData, nSize);
        return;
    case PAVO_AUDIO_DVI4_HISILICON:
        DecodeVoiceFrames(3, pData, nSize, ppOut, pnOutSize);
        return;
    case PAVO_AUDIO_G711U_HISILICON:
        DecodeVoiceFrames(2, pData, nSize, ppOut, pnOutSize);
        return;
    case PAVO_AUDIO_G726_32K:
        DecodeG726_32(pData, nSize, ppOut, pnOutSize);
        return;
    default:
        return;
    }
}

// DVI4_HDR32 / DVI4_HDR64 / DVI4_HDR64_ALT: a header of nHeader bytes whose last four bytes
// hold the predictor (bytes H-4, H-3) and step index (byte H-2), then IMA codes, low nibble
// first, each byte two samples by DecodeADPCMC.
void CAudioDecoder::DecodeHeaderAdpcm(int nHeader, bool bNewBuffer, const uint8_t* pData,
                                      int nSize, uint8_t** ppOut, int* pnOutSize)
{
    if (nSize < nHeader) {
        // Shorter than its header: nothing to decode.
        *ppOut = nullptr;
        *pnOutSize = 0;
        return;
    }
    int nCodes = nSize - nHeader;
    if (nCodes > WORK_BUF_BYTES / 4) {
        TraceCut(m_nCodec, nSize, nHeader + WORK_BUF_BYTES / 4);
        nCodes = WORK_BUF_BYTES / 4;
    }
    const uint8_t* pState = pData + nHeader - 4;
    ADPCMState st;
    st.valprev = static_cast<int16_t>(pState[0] | (pState[1] << 8));
    st.index = static_cast<int8_t>(pState[2]);

    const int nBytes = nCodes * 4;
    int16_t* pOut = reinterpret_cast<int16_t*>(m_WorkBuf);
    const uint8_t* pCode = pData + nHeader;
    // Whole bytes only: a last group of fewer than 8 bytes still gives two samples a byte, so
    // every one of the nBytes output bytes is written.
    for (int i = 0; i < nCodes; ++i) {
        pOut[2 * i] = DecodeADPCMC(pCode[i] & 15, &st);
        pOut[2 * i + 1] = DecodeADPCMC(pCode[i] >> 4, &st);
    }
    *pnOutSize = nBytes;
    *ppOut = bNewBuffer ? CopyToNew(m_WorkBuf, nBytes) : m_WorkBuf;
}

// DVI4_BLOCK: whole 256-byte mono blocks of 505 samples (1010 bytes) each.
void CAudioDecoder::DecodeBlocks(const uint8_t* pData, int nSize, uint8_t** ppOut,
                                 int* pnOutSize)
{
    const int nBlockBytes = 256;
    const int nBlockOut = 1010;
    int nBlocks = nSize / nBlockBytes;
    if (nBlocks > WORK_BUF_BYTES / nBlockOut) {
        TraceCut(m_nCodec, nSize, WORK_BUF_BYTES / nBlockOut * nBlockBytes);
        nBlocks = WORK_BUF_BYTES / nBlockOut;
    }
    for (int i = 0; i < nBlocks; ++i)
        pavo_ima_adpcm_decode_block(pData + i * nBlockBytes, nBlockBytes, 1,
                               reinterpret_cast<int16_t*>(m_WorkBuf + i * nBlockOut));
    *pnOutSize = nBlocks * nBlockOut;
    *ppOut = CopyToNew(m_WorkBuf, *pnOutSize);
}

// G723_WIDE / G723_Kessra: the module's one G.723 coder, into the work buffer, then copied.
void CAudioDecoder::DecodeG723(const uint8_t* pData, int nSize, uint8_t** ppOut, int* pnOutSize)
{
    // 7680 bytes give the 20480 samples that fill the work buffer.
    const int nMaxBytes = kWorkSamples / 8 * 3;
    int n = nSize;
    if (n > nMaxBytes) {
        TraceCut(m_nCodec, nSize, nMaxBytes);
        n = nMaxBytes;
    }
    const int nSamples = g_G723Coder.Decode(pData, n, reinterpret_cast<int16_t*>(m_WorkBuf),
                                            kWorkSamples);
    *pnOutSize = nSamples * 2;
    *ppOut = CopyToNew(m_WorkBuf, *pnOutSize);
}

// DVI4_HISILICON / G711U_HISILICON: a run of voice frames, each a 4-byte header and 2w bytes
// (w the low 8 bits of the header's second word), decoded with a fresh state per payload.
// A frame the library refuses, or one that would reach past the payload or the work buffer,
// ends the run: the frames decoded before it are the output.
void CAudioDecoder::DecodeVoiceFrames(int nMode, const uint8_t* pData, int nSize,
                                      uint8_t** ppOut, int* pnOutSize)
{
    *ppOut = nullptr;
    *pnOutSize = 0;
    alignas(8) uint8_t state[HIV_STATE_BYTES];
    const uint32_t nReset = hivoice_dec_reset(state, nMode);
    if (nReset != 0) {
        DebugTrace("[Pavo3 Err] CAudioDecoder::Decode( nCodec(0x%08X) ) voice reset failed "
                   "(0x%08X)", static_cast<unsigned>(m_nCodec), static_cast<unsigned>(nReset));
        return;
    }
    int16_t* pWork = reinterpret_cast<int16_t*>(m_WorkBuf);
    int nPos = 0;
    int nSamples = 0;
    while (nPos < nSize) {
        int16_t nCount = 0;
        // The library reads only the bytes left in the payload and writes only the room left
        // in the work buffer; a frame that needs more is refused.
        const uint32_t r = hivoice_decode_frame(state, const_cast<uint8_t*>(pData + nPos),
                                                static_cast<size_t>(nSize - nPos),
                                                pWork + nSamples,
                                                static_cast<size_t>(kWorkSamples - nSamples),
                                                &nCount);
        if (r != 0) {
            DebugTrace("[Pavo3 Err] CAudioDecoder::Decode( nCodec(0x%08X) ) voice frame at byte "
                       "%d refused (0x%08X)", static_cast<unsigned>(m_nCodec), nPos,
                       static_cast<unsigned>(r));
            break;
        }
        nSamples += nCount;
        nPos += 2 * pData[nPos + 2] + 4;
    }
    *pnOutSize = nSamples * 2;
    *ppOut = CopyToNew(m_WorkBuf, *pnOutSize);
}

// G726_32K: 4-bit codes, high nibble first, with the shared state, into a new buffer that the
// two samples of every payload byte fill.
void CAudioDecoder::DecodeG726_32(const uint8_t* pData, int nSize, uint8_t** ppOut,
                                  int* pnOutSize)
{
    if (nSize == 0) {
        *ppOut = nullptr;
        *pnOutSize = 0;
        return;
    }
    if (nSize > 0x1FFFFFFF)
        return;   // as a failed allocation: nothing stored
    int16_t* pOut = static_cast<int16_t*>(malloc(static_cast<size_t>(nSize) * 4));
    if (!pOut)
        return;
    uint8_t codes[512];
    for (int nDone = 0; nDone < nSize;) {
        const int nRun = nSize - nDone < 256 ? nSize - nDone : 256;
        const int nCodes = pavo_adpcm_unpack_msb(4, pData + nDone, nRun, codes, 2 * nRun);
        pavo_g726_decode_linear(&m_G726State, 4, codes, pOut + 2 * nDone, nCodes);
        nDone += nRun;
    }
    *ppOut = reinterpret_cast<uint8_t*>(pOut);
    *pnOutSize = nSize * 4;
}

void CAudioDecoder::DecodeG726(uint32_t nCodec, int nBitrate, const uint8_t* pData, int nSize,
                               uint8_t** ppOut, int* pnOutSize)
{
    m_nCodec = nCodec;
    if (nCodec != PAVO_AUDIO_G726_MULTI || !ppOut || !pnOutSize)
        return;
    if (nSize < 0 || !pData)
        nSize = 0;

    int nBits;
    int nMaxBytes;
    const char* pszSizeError;
    switch (nBitrate) {
    case 16:
        nBits = 2;
        nMaxBytes = 200;
        pszSizeError = "[Pavo3] G726 16Kbps Size Error\n";
        break;
    case 24:
        nBits = 3;
        nMaxBytes = 300;
        pszSizeError = "[Pavo3] G726 24Kbps Size Error\n";
        break;
    case 32:
        nBits = 4;
        nMaxBytes = 400;
        pszSizeError = "[Pavo3] G726 32Kbps Size Error\n";
        break;
    case 40:
        nBits = 5;
        nMaxBytes = 500;
        pszSizeError = "[Pavo3] G726 40Kbps Size Error\n";
        break;
    default:
        // The renderer plays a null frame as silence.
        *ppOut = nullptr;
        *pnOutSize = 1600;
        return;
    }

    // 100 ms at 8000 Hz; at 32 kbit/s the length follows the payload (4 bytes per byte).
    long long nOutBytes = nBits == 4 ? 4LL * nSize : 1600;
    if (nOutBytes > 0x7FFFFFFF)
        return;   // as a failed allocation: nothing stored
    int n = nSize;
    if (n > nMaxBytes) {
        OutputDebugStringA(pszSizeError);
        n = nMaxBytes;
    }
    if (nOutBytes == 0) {
        *ppOut = nullptr;
        *pnOutSize = 0;
        return;
    }
    int16_t* pOut = static_cast<int16_t*>(calloc(static_cast<size_t>(nOutBytes), 1));
    if (!pOut)
        return;
    // A last partial group of 3 or 5 bytes gives the code words its bits complete.
    uint8_t codes[800];
    const int nCodes = pavo_adpcm_unpack_msb(nBits, pData, n, codes, 800);
    pavo_g726_decode_linear(&m_G726State, nBits, codes, pOut, nCodes);
    *ppOut = reinterpret_cast<uint8_t*>(pOut);
    *pnOutSize = static_cast<int>(nOutBytes);
}

void CAudioDecoder::ReleaseBuffer(uint8_t** ppOut)
{
    if (ppOut && OwnsNewBuffer(m_nCodec))
        free(*ppOut);
}
