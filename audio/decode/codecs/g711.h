// G.711 A-law and mu-law companding (ITU-T G.711), one sample at a time.
//
// Linear values are 16-bit: mu-law expands to -32124..32124 (the 14-bit G.711 scale times 4),
// A-law to -32256..32256 (the 13-bit scale times 8). The compressors take the same scale and
// round as ITU-T G.191 does: magnitudes are cut to the decision interval below, and negative
// values are taken in one's complement.
#ifndef PAVO_AUDIO_CODECS_G711_H
#define PAVO_AUDIO_CODECS_G711_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// mu-law: the byte is complemented; t = ((low 4 bits) * 8 + 132) << segment; the sample is
// 132 - t for a set sign bit, t - 132 otherwise. 0xFF and 0x7F give 0.
int16_t pavo_g711_ulaw_to_linear(uint8_t code);
// A-law: the byte has its even bits inverted (xor 0x55); 0xD5 gives 8, 0x55 gives -8.
int16_t pavo_g711_alaw_to_linear(uint8_t code);

uint8_t pavo_g711_linear_to_ulaw(int16_t sample);
uint8_t pavo_g711_linear_to_alaw(int16_t sample);

// Whole buffers: count codes to count samples.
void pavo_g711_ulaw_expand(const uint8_t* codes, int16_t* samples, int count);
void pavo_g711_alaw_expand(const uint8_t* codes, int16_t* samples, int count);

#ifdef __cplusplus
}
#endif

#endif
