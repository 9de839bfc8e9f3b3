// Packing of 2- to 5-bit ADPCM code words into bytes.
//
// MSB first: the first code word in the highest bits of the first byte, a code word that
// crosses a byte boundary continuing in the highest bits of the next byte (G.726 at
// 16/24/32/40 kbit/s as carried in G726_MULTI payloads, and the voice library's modes 36-39).
// LSB first: the first code word in the lowest bits of the first byte, continuing in the
// lowest bits of the next (the G.723 coder's 3-byte groups, the voice library's modes 4-7).
#ifndef PAVO_AUDIO_CODECS_BITPACK_H
#define PAVO_AUDIO_CODECS_BITPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Unpacks the code words whose bits lie wholly within the n bytes, at most max_codes of them,
// one per byte of `codes`. Returns the number unpacked: min(floor(8n / bits), max_codes).
// Never reads past the n bytes.
int pavo_adpcm_unpack_msb(int bits, const uint8_t* in, int n, uint8_t* codes, int max_codes);
int pavo_adpcm_unpack_lsb(int bits, const uint8_t* in, int n, uint8_t* codes, int max_codes);

// Packs count code words (their low `bits` bits) into ceil(count * bits / 8) bytes; unused
// bits of the last byte are zero. Returns the number of bytes written.
int pavo_adpcm_pack_msb(int bits, const uint8_t* codes, int count, uint8_t* out);
int pavo_adpcm_pack_lsb(int bits, const uint8_t* codes, int count, uint8_t* out);

#ifdef __cplusplus
}
#endif

#endif
