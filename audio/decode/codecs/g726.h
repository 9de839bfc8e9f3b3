// ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2, 3, 4 and 5 bits per code word), the
// 32 kbit/s law being that of the former G.721 and the 24 and 40 kbit/s laws those of the
// former G.723. Encoder and decoder follow the fixed-point block description of G.726
// clause 4 bit for bit (the ITU-T test sequences are reproduced word for word).
//
// Linear output follows G.726 Annex A: the reconstructed signal sr is limited to the 14-bit
// range -8192..8191 and multiplied by 4. The predictor and the log-PCM outputs keep G.726's
// own 16-bit arithmetic, where sr wraps modulo 2^16.
#ifndef PAVO_AUDIO_CODECS_G726_H
#define PAVO_AUDIO_CODECS_G726_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Output (decoder) or input (encoder) coding.
enum {
    G726_CODING_ULAW = 1,     // one mu-law byte, with the synchronous coding adjustment
    G726_CODING_ALAW = 2,     // one A-law byte, with the synchronous coding adjustment
    G726_CODING_LINEAR = 3    // one 16-bit linear sample
};

// The state of one encoder or decoder, in the word lengths of G.726. One layout serves all
// four rates; a stream may change rate and keep its predictor history.
typedef struct G726State {
    int32_t yl;       // slow quantiser scale factor, 19 bits (reset 34816)
    int16_t yu;       // fast quantiser scale factor, 13 bits (reset 544)
    int16_t dms;      // short-term average magnitude of F[I], 12 bits
    int16_t dml;      // long-term average magnitude of F[I], 14 bits
    int16_t ap;       // speed control, 10 bits
    int16_t a[2];     // pole predictor coefficients a1, a2 (16-bit two's complement)
    int16_t b[6];     // zero predictor coefficients b1..b6
    int16_t pk[2];    // signs of the last two partial signals (1 = negative)
    int16_t dq[6];    // last six quantised differences, 11-bit floating form (reset 32)
    int16_t sr[2];    // last two reconstructed signals, 11-bit floating form (reset 32)
    int16_t td;       // tone detect flag
} G726State;

// The reset state of G.726: yl = 34816, yu = 544, dq and sr entries 32, the rest 0.
void pavo_g726_init_state(G726State* state);

// One code word (its low `bits` bits) at `bits` = 2..5 bits per code. Returns a mu-law or
// A-law byte or a 16-bit linear sample according to `coding`, and -1 for any other coding
// or bit count (the state is then left alone).
int pavo_g726_decode(G726State* state, int bits, int code, int coding);
// The four fixed-rate decoders: code word, output coding, state.
int pavo_g726_16_decoder(int code, int coding, G726State* state);
int pavo_g726_24_decoder(int code, int coding, G726State* state);
int pavo_g726_32_decoder(int code, int coding, G726State* state);
int pavo_g726_40_decoder(int code, int coding, G726State* state);

// One sample to one code word: `sample` is a 16-bit linear sample (shifted right by 2 to
// G.726's 14 bits) or a mu-law / A-law byte according to `coding`. Returns the code word,
// or -1 for an unknown coding or bit count.
int pavo_g726_encode(G726State* state, int bits, int sample, int coding);

// Whole buffers of unpacked code words (one per byte) to linear samples, and back.
void pavo_g726_decode_linear(G726State* state, int bits, const uint8_t* codes, int16_t* samples,
                        int count);
void pavo_g726_encode_linear(G726State* state, int bits, const int16_t* samples, uint8_t* codes,
                        int count);

#ifdef __cplusplus
}
#endif

#endif
