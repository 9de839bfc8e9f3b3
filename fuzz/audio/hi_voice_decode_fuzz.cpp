// HI_VOICE_DecodeFrame. Input: byte 0 picks the mode (the supported ones and some others),
// byte 1 whether the state block is then overwritten with input bytes (a host's garbage
// state), the rest is the frame. The frame block is as long as the input or as the frame its
// header claims, whichever is longer (the caller vouches for the claimed length); the output
// block holds exactly 481 samples.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pavo.h"

namespace {

const int16_t kModes[] = {1, 2, 3, 4, 5, 6, 7, 35, 36, 37, 38, 39, 65, 66, 67, 68, 0, 8, -1};

volatile int g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int16_t mode = kModes[data[0] % (sizeof kModes / sizeof kModes[0])];
    const bool garbage_state = data[1] & 1;
    data += 2;
    size -= 2;

    uint8_t* state = static_cast<uint8_t*>(malloc(HI_VOICE_STATE_BYTES));
    HI_VOICE_DecReset(state, mode);
    if (garbage_state) {
        // Keep the mode; the rest of the state from the input.
        const size_t k = size < HI_VOICE_STATE_BYTES - 2 ? size : HI_VOICE_STATE_BYTES - 2;
        memcpy(state + 2, data, k);
    }
    size_t claimed = 0;
    if (size >= 4)
        claimed = 4 + 2 * static_cast<size_t>(data[2] | (data[3] << 8));
    const size_t frame_bytes = size > claimed ? size : claimed;
    uint8_t* frame = static_cast<uint8_t*>(calloc(frame_bytes ? frame_bytes : 1, 1));
    if (size)
        memcpy(frame, data, size);
    int16_t* out = static_cast<int16_t*>(malloc(HI_VOICE_MAX_SAMPLES * sizeof(int16_t)));
    int16_t n = -1;
    // Two frames in a row, so that state carried from the first (mode 67, G.726) is used.
    for (int pass = 0; pass < 2 && frame_bytes >= 4; ++pass) {
        const uint32_t r = HI_VOICE_DecodeFrame(state, reinterpret_cast<int16_t*>(frame), out, &n);
        if (r == 0) {
            if (n < 0 || n > HI_VOICE_MAX_SAMPLES)
                abort();
            int sum = 0;
            for (int i = 0; i < n; ++i)
                sum += out[i];
            g_sink = sum;
        } else if (n != 0) {
            abort();
        }
    }
    free(out);
    free(frame);
    free(state);
    return 0;
}
