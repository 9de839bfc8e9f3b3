/*
 * Runs the voice codec's C entry points over a caller-owned state block. Each call copies the
 * block into a local VoiceState, dispatches on the stored mode to G.711, IMA/DVI4 ADPCM or G.726,
 * and copies the state back only when the call succeeds. A reset must come first, because decoding
 * and encoding take the mode from the block. Decoding checks the header, the payload length and
 * both buffer sizes before it reads the payload. Encoding builds the payload locally and then
 * writes the header and the payload. Transcoding keeps an encoder block at offset 0 and a decoder
 * block at HIV_STATE_BYTES, and rewrites a frame in place.
 */
#include "hi_voice.h"

#include <string.h>

#include "bitpack.h"
#include "g711.h"
#include "g726.h"
#include "ima_adpcm.h"

namespace {

// What lives in the caller's block, copied in and out so that the block may have any
// alignment.
struct VoiceState {
    // ModeOf reads this field without loading the rest, so it must stay first, at offset 0.
    int16_t mode;
    int16_t reserved;
    ADPCMState adpcm;
    G726State g726;
};
static_assert(sizeof(VoiceState) <= HIV_STATE_BYTES, "voice state fits the caller's block");

// Copies exactly sizeof(VoiceState) bytes, which the static_assert keeps within the caller's
// block.
VoiceState Load(const void* block)
{
    VoiceState s;
    memcpy(&s, block, sizeof s);
    return s;
}

void Store(void* block, const VoiceState& s) { memcpy(block, &s, sizeof s); }

int16_t ModeOf(const void* block)
{
    int16_t m;
    memcpy(&m, block, sizeof m);
    return m;
}

// Bits per code word of a G.726 mode (4-7, 36-39), 0 for other modes.
int G726Bits(int mode)
{
    // Example: mode 5 gives 3 bits and mode 38 gives 4 bits.
    if (mode >= 4 && mode <= 7)
        return mode - 2;
    if (mode >= 36 && mode <= 39)
        return mode - 34;
    return 0;
}

bool Supported(int mode)
{
    switch (mode) {
    // These are the four G.711 modes and the three IMA ADPCM modes; any other mode is supported
    // only if it is a G.726 mode.
    case 1: case 2: case 65: case 66:
    case 3: case 35: case 67:
        return true;
    default:
        return G726Bits(mode) != 0;
    }
}

// Stores the mode; the ADPCM modes also reset the ADPCM state and the G.726 modes a G.726
// state. The rest of the block is left as it was.
uint32_t Reset(void* block, int mode, uint32_t unsupported)
{
    VoiceState s = Load(block);
    s.mode = static_cast<int16_t>(mode);
    if (mode == 3 || mode == 35 || mode == 67)
        s.adpcm = ADPCMState{0, 0};
    if (G726Bits(mode))
        pavo_g726_init_state(&s.g726);
    Store(block, s);
    // An unsupported mode is stored as well; only the return value reports it.
    return Supported(mode) ? 0 : unsupported;
}

int ReadLe16(const uint8_t* p) { return p[0] | (p[1] << 8); }

void WriteLe16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A G.726 payload of n bytes is carried MSB first (modes 36-39) only when 8n bits are a whole
// number of code words; any other payload keeps the LSB-first order of modes 4-7.
bool MsbFirst(int mode, int bits, int n) { return mode >= 36 && (8 * n) % bits == 0; }

// IMA shift-add decoding of nibbles, high nibble first (DVI4) or low nibble first (IMA).
void DecodeNibbles(const uint8_t* p, int count, bool high_first, ADPCMState* st, int16_t* out)
{
    for (int i = 0; i < count; ++i) {
        const int b = p[i >> 1];
        // For even i the test reads true == high_first, so with high_first set the even sample
        // takes the high nibble of its byte and the odd sample the low one; count codes read
        // (count + 1) / 2 bytes.
        const int code = ((i & 1) == 0) == high_first ? b >> 4 : b & 15;
        out[i] = pavo_ima_adpcm_step(code, st);
    }
}

void EncodeNibbles(const int16_t* in, int count, bool high_first, ADPCMState* st, uint8_t* p)
{
    for (int i = 0; i < count; ++i) {
        const int code = pavo_ima_adpcm_encode(in[i], st);
        // Each byte is cleared when its first code goes in, so an odd count leaves the other half
        // of the last byte zero.
        if ((i & 1) == 0)
            p[i >> 1] = 0;
        p[i >> 1] |= static_cast<uint8_t>(((i & 1) == 0) == high_first ? code << 4 : code);
    }
}

}  // namespace

extern "C" int hivoice_frame_samples(int mode, int w)
{
    if (!Supported(mode))
        return -1;
    switch (mode) {
    // Worked for w = 82: G.711 gives 164 samples, mode 3 gives 320 (two words are header), mode 35
    // gives 321, mode 67 gives 328.
    case 1: case 2: case 65: case 66: return 2 * w;
    case 3: return 4 * (w - 2);
    case 35: return 4 * (w - 2) + 1;
    case 67: return 4 * w;
    // Divides the 16w payload bits by the code size and drops a partial code: w = 82 at 3 bits
    // gives 1312 / 3 = 437.
    default: return 16 * w / G726Bits(mode);
    }
}

extern "C" uint32_t hivoice_enc_reset(void* state, int mode)
{
    if (!state)
        return HIV_ERR_NULL_STATE;
    return Reset(state, mode, HIV_ERR_ENC_MODE);
}

extern "C" uint32_t hivoice_dec_reset(void* state, int mode)
{
    if (!state)
        return HIV_ERR_NULL_STATE;
    return Reset(state, mode, HIV_ERR_DEC_MODE);
}

extern "C" uint32_t hivoice_decode_frame(void* state, void* frame, size_t frame_bytes, int16_t* out,
                                         size_t out_capacity, int16_t* nsamples)
{
    if (!state)
        return HIV_ERR_NULL_STATE;
    if (!frame)
        return HIV_ERR_NULL_INPUT;
    if (!out || !nsamples)
        return HIV_ERR_NULL_OUTPUT;
    *nsamples = 0;
    // *nsamples is already 0 from here on, and the state is stored only on success, so every
    // refusal reports zero samples and leaves the state unchanged.
    if (frame_bytes < 4)
        return HIV_ERR_DEC_SIZE;
    uint8_t* f = static_cast<uint8_t*>(frame);
    if (((ReadLe16(f) >> 8) & 3) != 1)
        return HIV_ERR_DEC_FRAME_TYPE;
    const int w = ReadLe16(f + 2);
    if (w == 0)
        return HIV_ERR_DEC_SIZE;
    VoiceState s = Load(state);
    const int mode = s.mode;
    if (!Supported(mode))
        return HIV_ERR_DEC_MODE;

    const int n = hivoice_frame_samples(mode, w);
    if (mode == 3 || mode == 35 || mode == 67) {
        // Besides 4w - 7 < 482: the ADPCM frames must hold their 4-byte state header, and
        // none may give more than 481 samples.
        if (4 * w - 7 >= 482 || n > HIV_MAX_SAMPLES || (mode != 67 && w < 2))
            return HIV_ERR_DEC_SIZE;
    } else if (n >= 482 || n % 80 != 0) {
        // G.711 and G.726 frames must give 80, 160, 240, 320, 400 or 480 samples: G.711 needs w =
        // 40 for 80 samples, G.726 at 3 bits needs w = 15.
        return HIV_ERR_DEC_SIZE;
    }
    // frame_bytes is at least 4 here, so the subtraction cannot wrap.
    if (frame_bytes - 4 < static_cast<size_t>(2 * w) || out_capacity < static_cast<size_t>(n))
        return HIV_ERR_DEC_SIZE;

    uint8_t* p = f + 4;
    switch (mode) {
    case 1:
        pavo_g711_alaw_expand(p, out, n);
        break;
    case 2:
        pavo_g711_ulaw_expand(p, out, n);
        break;
    case 65:
    case 66:
        for (int i = 0; i < n; ++i) {
            // i ^ 1 swaps the two bytes of each payload word, so samples 0 and 1 come from bytes 1
            // and 0.
            const uint8_t b = p[i ^ 1];
            out[i] = mode == 65 ? pavo_g711_alaw_to_linear(b) : pavo_g711_ulaw_to_linear(b);
        }
        break;
    case 3:
    case 35: {
        // The header replaces the running predictor and step index, so each mode 3 or 35 frame
        // decodes on its own; byte 3 is not read.
        s.adpcm.valprev = static_cast<int16_t>(ReadLe16(p));
        s.adpcm.index = static_cast<int8_t>(p[2]);
        int16_t* o = out;
        if (mode == 35)
            *o++ = s.adpcm.valprev;
        DecodeNibbles(p + 4, 4 * (w - 2), mode == 3, &s.adpcm, o);
        break;
    }
    case 67:
        // With no header, decoding continues from the state that the previous frame or the reset
        // left.
        DecodeNibbles(p, n, true, &s.adpcm, out);
        break;
    default: {
        const int bits = G726Bits(mode);
        uint8_t codes[HIV_MAX_SAMPLES];
        int count;
        if (MsbFirst(mode, bits, 2 * w)) {
            // The payload is left in the LSB-first order of modes 4-7.
            count = pavo_adpcm_unpack_msb(bits, p, 2 * w, codes, n);
            pavo_adpcm_pack_lsb(bits, codes, count, p);
        } else {
            count = pavo_adpcm_unpack_lsb(bits, p, 2 * w, codes, n);
        }
        pavo_g726_decode_linear(&s.g726, bits, codes, out, count);
        break;
    }
    }
    Store(state, s);
    *nsamples = static_cast<int16_t>(n);
    return 0;
}

extern "C" uint32_t hivoice_encode_frame(void* state, const int16_t* samples, void* frame,
                                         int nsamples)
{
    if (!state)
        return HIV_ERR_NULL_STATE;
    if (!samples)
        return HIV_ERR_NULL_INPUT;
    if (!frame)
        return HIV_ERR_NULL_OUTPUT;
    if (nsamples < 1 || nsamples > HIV_MAX_SAMPLES)
        return HIV_ERR_ENC_SIZE;
    VoiceState s = Load(state);
    const int mode = s.mode;
    if (!Supported(mode))
        return HIV_ERR_ENC_MODE;

    // Payload into a local frame first, then header and payload to the caller.
    uint8_t payload[2 * 256] = {};
    int w = 0;
    switch (mode) {
    case 1:
    case 2:
    case 65:
    case 66:
        // An odd last sample is dropped: 161 samples give w = 80.
        w = nsamples / 2;
        for (int i = 0; i < 2 * w; ++i) {
            // Odd modes (1, 65) are A-law and even modes mu-law; modes 65 and 66 put each byte at
            // the swapped position that the decoder undoes.
            const uint8_t b = (mode & 1) ? pavo_g711_linear_to_alaw(samples[i])
                                         : pavo_g711_linear_to_ulaw(samples[i]);
            payload[mode >= 65 ? i ^ 1 : i] = b;
        }
        break;
    case 3:
        // Worked: 320 samples give w = 82, with two header words and 320 codes in 160 bytes;
        // samples past a multiple of four are dropped.
        w = nsamples / 4 + 2;
        // The header carries the state from before this frame's codes, which is what the decoder
        // loads to start the frame.
        WriteLe16(payload, s.adpcm.valprev);
        payload[2] = static_cast<uint8_t>(s.adpcm.index);
        EncodeNibbles(samples, 4 * (w - 2), true, &s.adpcm, payload + 4);
        break;
    case 35:
        w = (nsamples - 1) / 4 + 2;
        // The first sample becomes the exact predictor, so the decoder outputs it unchanged; 321
        // samples give w = 82.
        s.adpcm.valprev = samples[0];
        WriteLe16(payload, s.adpcm.valprev);
        payload[2] = static_cast<uint8_t>(s.adpcm.index);
        EncodeNibbles(samples + 1, 4 * (w - 2), false, &s.adpcm, payload + 4);
        break;
    case 67:
        w = nsamples / 4;
        EncodeNibbles(samples, 4 * w, true, &s.adpcm, payload);
        break;
    default: {
        const int bits = G726Bits(mode);
        // Only whole words are written: 100 samples at 3 bits give w = 300 / 16 = 18 and count =
        // 96, so the last four samples are not coded.
        w = nsamples * bits / 16;
        const int count = 16 * w / bits;
        uint8_t codes[HIV_MAX_SAMPLES];
        pavo_g726_encode_linear(&s.g726, bits, samples, codes, count);
        if (MsbFirst(mode, bits, 2 * w))
            pavo_adpcm_pack_msb(bits, codes, count, payload);
        else
            pavo_adpcm_pack_lsb(bits, codes, count, payload);
        break;
    }
    }
    Store(state, s);
    uint8_t* f = static_cast<uint8_t*>(frame);
    // Writes the bytes 00 01, which puts 01 in bits 8-9 as the decoder requires.
    WriteLe16(f, 0x0100);
    WriteLe16(f + 2, w);
    memcpy(f + 4, payload, 2 * static_cast<size_t>(w));
    return 0;
}

extern "C" uint32_t hivoice_transcode_reset(void* context, int mode)
{
    if (!context)
        return HIV_ERR_TRANS_NULL;
    if (mode < 97 || mode > 99)   // 100 would need mode 68
        return HIV_ERR_TRANS_MODE;
    uint8_t* c = static_cast<uint8_t*>(context);
    hivoice_enc_reset(c, mode - 96);
    // Both modes are supported, so neither reset can return an error.
    hivoice_dec_reset(c + HIV_STATE_BYTES, mode - 32);
    return 0;
}

extern "C" uint32_t hivoice_transcode_frame(void* context, void* frame)
{
    if (!context)
        return HIV_ERR_TRANS_NULL;
    if (!frame)
        return HIV_ERR_NULL_INPUT;
    uint8_t* c = static_cast<uint8_t*>(context);
    uint8_t* f = static_cast<uint8_t*>(frame);
    switch (ModeOf(c)) {
    case 1:
    case 2: {
        const int w = ReadLe16(f + 2);
        // Modes 1/2 and 65/66 differ only in the byte order within each word, so swapping the
        // bytes of each of the w words converts the frame with no state involved.
        for (int i = 0; i < w; ++i) {
            const uint8_t t = f[4 + 2 * i];
            f[4 + 2 * i] = f[5 + 2 * i];
            f[5 + 2 * i] = t;
        }
        return 0;
    }
    case 3:
    case 4: {
        int16_t pcm[HIV_MAX_SAMPLES];
        int16_t n = 0;
        // With SIZE_MAX the decoder reads the frame's declared 2w payload bytes without a bound;
        // pcm holds HIV_MAX_SAMPLES, the most that a decode gives.
        const uint32_t r = hivoice_decode_frame(c + HIV_STATE_BYTES, f, SIZE_MAX, pcm,
                                                HIV_MAX_SAMPLES, &n);
        if (r != 0)
            return r;
        // The new frame overwrites the old one: after a 99 reset, a mode 67 frame of w = 80 gives
        // 320 samples and then a mode 3 frame of w = 82, four bytes longer.
        return hivoice_encode_frame(c, pcm, f, n);
    }
    default:
        return HIV_ERR_TRANS_MODE;
    }
}

extern "C" int32_t hivoice_get_version(char* text)
{
    if (!text)
        return -1;
    // sizeof on the string literal counts its terminating zero, so text must hold that many bytes.
    memcpy(text, HIV_VERSION, sizeof HIV_VERSION);
    return 0;
}
