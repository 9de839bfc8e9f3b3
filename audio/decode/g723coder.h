// CG723Coder: 16-bit linear PCM to and from 3-bit ADPCM code words at 24 kbit/s (the 24 kbit/s
// law of ITU-T G.726, formerly G.723; not the G.723.1 speech coder). Code words are packed
// eight to three bytes, least significant bits first:
//   c0 = b0 bits 0-2, c1 = b0 bits 3-5, c2 = b0 bits 6-7 + b1 bit 0, c3 = b1 bits 1-3,
//   c4 = b1 bits 4-6, c5 = b1 bit 7 + b2 bits 0-1, c6 = b2 bits 2-4, c7 = b2 bits 5-7.
//
// The module holds exactly one instance, g_G723Coder, shared by every media object. Its
// encoder and decoder states are set up once and never reset; a critical section keeps two
// channels that decode at the same time from updating the one decoder state at once.
#ifndef PAVO_AUDIO_DECODE_G723CODER_H
#define PAVO_AUDIO_DECODE_G723CODER_H

#include <stdint.h>

#include "audio/decode/codecs/g726.h"
#include "common/win32.h"

class CG723Coder {
public:
    CG723Coder();
    virtual ~CG723Coder();

    // Decodes floor(8 * nBytes / 3) code words (a trailing 1 or 2 bytes give the 2 or 5 code
    // words their bits complete) into as many samples, but never more than nCapacity. Returns
    // the number of samples written.
    int Decode(const uint8_t* pCode, int nBytes, int16_t* pSamples, int nCapacity);

    // Encodes nSamples samples. The required size is (3 * nSamples) / 8 bytes: returned as is
    // for a null pOut, -1 when nCapacity is below it. Whole groups of eight code words are
    // packed; the bytes of a last, partial group are written as zero.
    int Encode(const int16_t* pSamples, int nSamples, uint8_t* pOut, int nCapacity);

    G726State m_EncState;
    G726State m_DecState;

private:
    CRITICAL_SECTION m_cs;

    CG723Coder(const CG723Coder&) = delete;
    CG723Coder& operator=(const CG723Coder&) = delete;
};

// The module's one coder, built when the module is loaded and destroyed when it is unloaded.
extern CG723Coder g_G723Coder;

#endif
