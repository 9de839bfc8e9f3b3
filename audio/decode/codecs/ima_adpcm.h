// IMA (DVI4) ADPCM: 4-bit codes, a 16-bit predictor and a step index 0..88 into the
// 89-entry IMA step table (7 .. 32767).
//
// Two decoding forms are in use and differ in rounding:
// - DecodeADPCMC, the product form: difference = ((2m + 1) * step) / 8 for a code magnitude m;
// - the shift-add form (block step): difference = step/8 + step (bit 2) + step/2 (bit 1)
//   + step/4 (bit 0), each term cut separately, as in the IMA reference and the WAVE format.
#ifndef PAVO_AUDIO_CODECS_IMA_ADPCM_H
#define PAVO_AUDIO_CODECS_IMA_ADPCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ADPCMState {
    int16_t valprev;   // predictor: the last sample
    int8_t index;      // step index; a value outside 0..88 is read as the nearer end
} ADPCMState;

extern const int16_t pavo_ima_step_table[89];
extern const int8_t pavo_ima_index_table[16];

// One code in the product form. A code outside 0..15 prints
// "[DecodeADPCMC] Error in ADPCM sample, aborting.\n\n" on stderr and returns 0, a null state
// prints "[DecodeADPCMC] Error in ADPCMState, aborting.\n\n"; neither changes the state.
int16_t DecodeADPCMC(int code, ADPCMState* state);

// Block step (shift-add form): count codes from successive bytes, low nibble first, to count
// samples, continuing from and updating the state. Reads (count + 1) / 2 bytes.
void pavo_ima_adpcm_block_step(const uint8_t* codes, int16_t* samples, int count, ADPCMState* state);

// One shift-add step; the building block of the forms above and of the voice library.
int16_t pavo_ima_adpcm_step(int code, ADPCMState* state);

// One sample to one code (shift-add form, the inverse of pavo_ima_adpcm_step).
int pavo_ima_adpcm_encode(int sample, ADPCMState* state);

// A WAVE (IMA ADPCM) block of block_bytes bytes for 1 or 2 channels: per channel a 4-byte
// header (predictor, step index, reserved byte), then codes in 4-byte words per channel, low
// nibble first. The header predictor is the first sample. Writes 8 samples per whole 4-byte
// word of each channel plus the header sample, interleaved, and returns that count per
// channel (505 for a 256-byte mono block); 0 for a block shorter than its headers or a
// channel count other than 1 or 2.
int pavo_ima_adpcm_decode_block(const uint8_t* block, int block_bytes, int channels, int16_t* samples);

#ifdef __cplusplus
}
#endif

#endif
