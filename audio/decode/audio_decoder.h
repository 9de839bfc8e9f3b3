// CAudioDecoder: one compressed audio payload of a channel to 16-bit linear PCM (signed,
// least significant byte first, mono) for the audio renderer. One per media object; no
// thread and no lock of its own.
//
// Codes are the PAVO_AUDIO_* values of pavo.h.
//
// Output buffers: for G711U and DVI4_HDR32 the result points into m_WorkBuf and is
// overwritten by the next call (the renderer must not free it); for every other code it is a
// new block from malloc, which the renderer frees after playing or which ReleaseBuffer frees
// when the renderer did not take it.
#ifndef PAVO_AUDIO_DECODE_AUDIO_DECODER_H
#define PAVO_AUDIO_DECODE_AUDIO_DECODER_H

#include <stdint.h>

#include "audio/decode/codecs/g726.h"
#include "pavo.h"

// Sample rate a code's PCM plays at (8000 or 16000); 0 for G726_MULTI (its rate comes with
// the frame) and for unknown codes.
int AudioCodecSampleRate(uint32_t nCodec);
// The code's name ("G711U", "G723_Kessra", ...), or null for an unknown code.
const char* AudioCodecName(uint32_t nCodec);

class CAudioDecoder {
public:
    enum { WORK_BUF_BYTES = 40960 };

    CAudioDecoder();
    virtual ~CAudioDecoder();

    // Decodes one payload of nSize bytes for any code but G726_MULTI. An unknown code leaves
    // *ppOut and *pnOutSize as they are; a payload that yields nothing gives null and 0.
    void Decode(uint32_t nCodec, const uint8_t* pData, int nSize, uint8_t** ppOut, int* pnOutSize);

    // G726_MULTI at nBitrate kbit/s (16, 24, 32 or 40); other codes only set m_nCodec.
    void DecodeG726(uint32_t nCodec, int nBitrate, const uint8_t* pData, int nSize,
                    uint8_t** ppOut, int* pnOutSize);

    // Frees *ppOut when the last code's output is a new buffer; does not clear the pointer.
    void ReleaseBuffer(uint8_t** ppOut);

    uint32_t m_nCodec;          // code of the last call
    G726State m_G726State;      // shared by G726_32K and every rate of G726_MULTI
    alignas(16) uint8_t m_WorkBuf[WORK_BUF_BYTES];

private:
    void DecodeHeaderAdpcm(int nHeader, bool bNewBuffer, const uint8_t* pData, int nSize,
                           uint8_t** ppOut, int* pnOutSize);
    void DecodeBlocks(const uint8_t* pData, int nSize, uint8_t** ppOut, int* pnOutSize);
    void DecodeG723(const uint8_t* pData, int nSize, uint8_t** ppOut, int* pnOutSize);
    void DecodeVoiceFrames(int nMode, const uint8_t* pData, int nSize, uint8_t** ppOut,
                           int* pnOutSize);
    void DecodeG726_32(const uint8_t* pData, int nSize, uint8_t** ppOut, int* pnOutSize);

    CAudioDecoder(const CAudioDecoder&) = delete;
    CAudioDecoder& operator=(const CAudioDecoder&) = delete;
};

#endif
