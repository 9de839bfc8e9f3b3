// IMA ADPCM (IMA Digital Audio Focus and Technical Working Groups, "Recommended Practices for
// Enhancing Digital Audio Compatibility in Multimedia Systems", 1992).
#include "ima_adpcm.h"

#include <stdio.h>

// Indexed 0..88; each reader below clamps the stored index first, so an out-of-range index never
// reads outside the table.
extern "C" const int16_t pavo_ima_step_table[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31,
    34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143,
    157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658,
    724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024,
    3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The two halves are equal, so only the three magnitude bits count: magnitudes 0-3 lower the index
// by one, and 4-7 raise it by 2, 4, 6 or 8.
extern "C" const int8_t pavo_ima_index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8,
                                               -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

inline int ClampIndex(int i) { return i < 0 ? 0 : i > 88 ? 88 : i; }
inline int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

}  // namespace

extern "C" int16_t DecodeADPCMC(int code, ADPCMState* state)
{
    if (code < 0 || code > 15) {
        fprintf(stderr, "[DecodeADPCMC] Error in ADPCM sample, aborting.\n\n");
        return 0;
    }
    if (!state) {
        fprintf(stderr, "[DecodeADPCMC] Error in ADPCMState, aborting.\n\n");
        return 0;
    }
    // The step and the new index both come from the index held before this code.
    const int index = ClampIndex(state->index);
    const int step = pavo_ima_step_table[index];
    state->index = static_cast<int8_t>(ClampIndex(index + pavo_ima_index_table[code]));
    // Worked for step 7 and magnitude 7: (15 * 7) >> 3 = 13, where the shift-add form gives 0 + 7
    // + 3 + 1 = 11.
    const int diff = ((2 * (code & 7) + 1) * step) >> 3;
    const int v = Clamp16(code & 8 ? state->valprev - diff : state->valprev + diff);
    state->valprev = static_cast<int16_t>(v);
    return static_cast<int16_t>(v);
}

namespace {

// One shift-add step with the step already looked up; returns the new predictor.
inline int Step(int code, int& pred, int& index)
{
    const int step = pavo_ima_step_table[index];
    // Each term is cut on its own: step 16 and code 7 give 2 + 16 + 8 + 4 = 30.
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    pred = Clamp16(code & 8 ? pred - diff : pred + diff);
    index = ClampIndex(index + pavo_ima_index_table[code]);
    return pred;
}

}  // namespace

extern "C" int16_t pavo_ima_adpcm_step(int code, ADPCMState* state)
{
    int pred = state->valprev;
    int index = ClampIndex(state->index);
    // Masking to four bits accepts any int without an error report, unlike DecodeADPCMC.
    Step(code & 15, pred, index);
    state->valprev = static_cast<int16_t>(pred);
    state->index = static_cast<int8_t>(index);
    return static_cast<int16_t>(pred);
}

extern "C" void pavo_ima_adpcm_block_step(const uint8_t* codes, int16_t* samples, int count,
                                     ADPCMState* state)
{
    // The predictor and index stay in locals across the loop and are written back once.
    int pred = state->valprev;
    int index = ClampIndex(state->index);
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const int b = codes[i >> 1];
        samples[i] = static_cast<int16_t>(Step(b & 15, pred, index));
        samples[i + 1] = static_cast<int16_t>(Step(b >> 4, pred, index));
    }
    // An odd count decodes only the low nibble of the last byte.
    if (i < count)
        samples[i] = static_cast<int16_t>(Step(codes[i >> 1] & 15, pred, index));
    state->valprev = static_cast<int16_t>(pred);
    state->index = static_cast<int8_t>(index);
}

extern "C" int pavo_ima_adpcm_encode(int sample, ADPCMState* state)
{
    const int index = ClampIndex(state->index);
    int step = pavo_ima_step_table[index];
    int diff = sample - state->valprev;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // Successive approximation over the three magnitude bits, mirroring the decoder's sum.
    if (diff >= step) {
        // Worked: predictor 0, step 16, sample 30 gives 30 >= 16 (code 4, 14 left), 14 >= 8 (code
        // 6, 6 left), 6 >= 4 (code 7); decoding 7 gives 30 exactly.
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step)
        code |= 1;
    // The state is updated through the decoder's own step, so encoder and decoder stay in
    // lockstep.
    pavo_ima_adpcm_step(code, state);
    return code;
}

extern "C" int pavo_ima_adpcm_decode_block(const uint8_t* block, int block_bytes, int channels,
                                      int16_t* samples)
{
    if (channels < 1 || channels > 2 || block_bytes < 4 * channels)
        return 0;
    // Codes come in 4-byte words (8 samples) per channel, channels taking turns; a trailing
    // part of a word round is not decoded.
    const int words = (block_bytes - 4 * channels) / (4 * channels);
    // For a 256-byte block, mono gives (256 - 4) / 4 = 63 words and 505 samples; stereo gives (256
    // - 8) / 8 = 31 words and 249 samples per channel.
    const int per_channel = words * 8 + 1;
    for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* h = block + 4 * ch;
        ADPCMState st;
        st.valprev = static_cast<int16_t>(h[0] | (h[1] << 8));
        st.index = static_cast<int8_t>(h[2]);
        // The header samples fill samples[0] up to samples[channels - 1], one per channel.
        samples[ch] = st.valprev;
        const uint8_t* p = block + 4 * channels + 4 * ch;
        if (channels == 1) {
            // Mono code words are contiguous, so a single call decodes them all in order.
            pavo_ima_adpcm_block_step(p, samples + 1, words * 8, &st);
            continue;
        }
        int16_t* out = samples + channels + ch;
        int16_t tmp[8];
        // Each round p skips the other channel's word; code k of word w lands at samples[channels
        // + (w * 8 + k) * channels + ch], so channel 1's first code goes to samples[3].
        for (int w = 0; w < words; ++w, p += 4 * channels) {
            pavo_ima_adpcm_block_step(p, tmp, 8, &st);
            for (int k = 0; k < 8; ++k)
                out[(w * 8 + k) * channels] = tmp[k];
        }
    }
    return per_channel;
}
