// The HiSilicon Hi3511 voice codec: frames of G.711 A-law / mu-law, IMA (DVI4) ADPCM and
// G.726 at 16 to 40 kbit/s behind a 4-byte frame header.
//
// A state is a caller-owned block of HIV_STATE_BYTES bytes (any alignment) whose first 16-bit
// word is the mode; a transcoding context is an encoder state followed by a decoder state.
// Frames: a 16-bit type word (bits 8-9 = 01; written as 0x0100), a 16-bit payload length w in
// 16-bit words, then 2w payload bytes; all words least significant byte first.
//
// Modes: 1 A-law, 2 mu-law, 65/66 the same with the two bytes of each payload word swapped;
// 3 DVI4 with a 4-byte state header, codes high nibble first; 35 IMA with a state header whose
// predictor is the first sample, codes low nibble first; 67 DVI4 without header, continuing
// the running state; 4-7 G.726 at 2-5 bits per code packed LSB first, 36-39 the same packed
// MSB first. Mode 68 is not supplied: its reset and frames answer HIV_ERR_DEC_MODE /
// HIV_ERR_ENC_MODE.
#ifndef PAVO_AUDIO_CODECS_HI_VOICE_H
#define PAVO_AUDIO_CODECS_HI_VOICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HIV_STATE_BYTES 2048
#define HIV_MAX_SAMPLES 481
#define HIV_VERSION "HI_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0"

#define HIV_ERR_NULL_STATE     0xA1220101u
#define HIV_ERR_NULL_INPUT     0xA1220102u
#define HIV_ERR_NULL_OUTPUT    0xA1220103u
#define HIV_ERR_ENC_MODE       0xA1220001u
#define HIV_ERR_ENC_SIZE       0xA1220002u
#define HIV_ERR_DEC_MODE       0xA1220011u
#define HIV_ERR_DEC_SIZE       0xA1220012u
#define HIV_ERR_DEC_FRAME_TYPE 0xA1220013u
#define HIV_ERR_TRANS_NULL     0xA1221001u
#define HIV_ERR_TRANS_MODE     0xA1221002u

// Stores the mode; modes 3, 35, 67 also reset the ADPCM state and 4-7 / 36-39 a G.726 state.
// An unsupported mode is stored too and answered with HIV_ERR_ENC_MODE / HIV_ERR_DEC_MODE.
uint32_t hivoice_enc_reset(void* state, int mode);
uint32_t hivoice_dec_reset(void* state, int mode);

// Encodes nsamples (1..481) samples into one frame of (w + 2) 16-bit words at `frame`.
uint32_t hivoice_encode_frame(void* state, const int16_t* samples, void* frame, int nsamples);

// Decodes one frame. frame_bytes is how many bytes may be read at `frame` and out_capacity how
// many samples may be written (SIZE_MAX when the caller vouches for both); a frame that does
// not fit either is refused with HIV_ERR_DEC_SIZE before anything is read past its header or
// written. *nsamples is 0 unless the frame decodes. A mode 36-39 payload is turned into the
// mode 4-7 bit order in place.
uint32_t hivoice_decode_frame(void* state, void* frame, size_t frame_bytes, int16_t* out,
                              size_t out_capacity, int16_t* nsamples);

// Samples a frame of payload length w (16-bit words) gives in a mode; -1 for a mode that is
// not supported.
int hivoice_frame_samples(int mode, int w);

// Transcoding: modes 97, 98, 99 set the decoder to 65, 66, 67 and the encoder to 1, 2, 3.
uint32_t hivoice_transcode_reset(void* context, int mode);
uint32_t hivoice_transcode_frame(void* context, void* frame);

// Copies HIV_VERSION with its terminating zero; -1 for a null buffer.
int32_t hivoice_get_version(char* text);

#ifdef __cplusplus
}
#endif

#endif
