// CAudioDecoder with every code, random payloads and lengths. Input: byte 0 picks the code
// (the thirteen of the table and a few unknown ones), byte 1 the G726_MULTI bit rate, the rest
// is the payload, copied into an exact-size block so that a read past it faults at once.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "audio/decode/audio_decoder.h"

namespace {

const uint32_t kCodes[] = {
    PAVO_AUDIO_DVI4_HDR32, PAVO_AUDIO_G726_32K, PAVO_AUDIO_G711U, PAVO_AUDIO_DVI4_HDR64,
    PAVO_AUDIO_DVI4_BLOCK, PAVO_AUDIO_G723_WIDE, PAVO_AUDIO_G723_KESSRA, PAVO_AUDIO_PCM_QUILL,
    PAVO_AUDIO_DVI4_HDR64_ALT, PAVO_AUDIO_DVI4_HISILICON, PAVO_AUDIO_G711U_HISILICON,
    PAVO_AUDIO_G726_MULTI, PAVO_AUDIO_G711U_EX, 0, 0x00030000u, 0x80000000u};
const int kRates[] = {16, 24, 32, 40, 0, 48};

volatile unsigned g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t codec = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const int rate = kRates[data[1] % (sizeof kRates / sizeof kRates[0])];
    const size_t n = size - 2;
    uint8_t* payload = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (n)
        memcpy(payload, data + 2, n);

    static CAudioDecoder* decoder = new CAudioDecoder;   // state carries over, as in a stream
    uint8_t* out = nullptr;
    int len = 0;
    if (codec == PAVO_AUDIO_G726_MULTI)
        decoder->DecodeG726(codec, rate, payload, static_cast<int>(n), &out, &len);
    else
        decoder->Decode(codec, payload, static_cast<int>(n), &out, &len);
    if (len < 0)
        abort();
    if (out) {
        // Read every output byte.
        unsigned sum = 0;
        for (int i = 0; i < len; ++i)
            sum += out[i];
        g_sink = sum;
        const bool in_work = out >= decoder->m_WorkBuf &&
                             out < decoder->m_WorkBuf + CAudioDecoder::WORK_BUF_BYTES;
        if (in_work && (codec != PAVO_AUDIO_G711U && codec != PAVO_AUDIO_DVI4_HDR32))
            abort();   // only these two codes may hand out the work buffer
        if (in_work && out + len > decoder->m_WorkBuf + CAudioDecoder::WORK_BUF_BYTES)
            abort();
    }
    decoder->ReleaseBuffer(&out);
    free(payload);
    return 0;
}
