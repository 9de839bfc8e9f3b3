// The seven HI_VOICE_ exports of the module, over the voice codec of audio/decode/codecs.
#include <stdint.h>

#include "audio/decode/codecs/hi_voice.h"
#include "pavo.h"

// Callers size their buffers with the HI_VOICE_ values, so these asserts stop the build if those
// values drift from the codec's own constants.
static_assert(HI_VOICE_STATE_BYTES == HIV_STATE_BYTES, "voice state size");
static_assert(HI_VOICE_MAX_SAMPLES == HIV_MAX_SAMPLES, "voice frame size");
// The results below are passed through unchanged, so every exported code must have the same number
// as the codec's code.
static_assert(HI_VOICE_ERR_NULL_STATE == HIV_ERR_NULL_STATE &&
                  HI_VOICE_ERR_NULL_INPUT == HIV_ERR_NULL_INPUT &&
                  HI_VOICE_ERR_NULL_OUTPUT == HIV_ERR_NULL_OUTPUT &&
                  HI_VOICE_ERR_ENC_MODE == HIV_ERR_ENC_MODE &&
                  HI_VOICE_ERR_ENC_SIZE == HIV_ERR_ENC_SIZE &&
                  HI_VOICE_ERR_DEC_MODE == HIV_ERR_DEC_MODE &&
                  HI_VOICE_ERR_DEC_SIZE == HIV_ERR_DEC_SIZE &&
                  HI_VOICE_ERR_DEC_FRAME_TYPE == HIV_ERR_DEC_FRAME_TYPE &&
                  HI_VOICE_ERR_TRANS_NULL == HIV_ERR_TRANS_NULL &&
                  HI_VOICE_ERR_TRANS_MODE == HIV_ERR_TRANS_MODE,
              "voice result codes");

extern "C" {

// Each export forwards its arguments as given, under an unmangled C name.
PAVO_API uint32_t PAVO_CALL HI_VOICE_EncodeFrame(void* pState, const int16_t* pSamples,
                                                 int16_t* pFrame, int16_t nSamples)
{
    return hivoice_encode_frame(pState, pSamples, pFrame, nSamples);
}

// SIZE_MAX gives the codec no frame-length bound. The output room is fixed at HIV_MAX_SAMPLES,
// which the assert above ties to HI_VOICE_MAX_SAMPLES.
PAVO_API uint32_t PAVO_CALL HI_VOICE_DecodeFrame(void* pState, int16_t* pFrame,
                                                 int16_t* pSamples, int16_t* pnSamples)
{
    // The caller vouches for the frame and for room for up to 481 samples.
    return hivoice_decode_frame(pState, pFrame, SIZE_MAX, pSamples, HIV_MAX_SAMPLES, pnSamples);
}

PAVO_API uint32_t PAVO_CALL HI_VOICE_EncReset(void* pState, int16_t nMode)
{
    return hivoice_enc_reset(pState, nMode);
}

PAVO_API uint32_t PAVO_CALL HI_VOICE_DecReset(void* pState, int16_t nMode)
{
    return hivoice_dec_reset(pState, nMode);
}

// This is the only export that returns a signed int32_t; the codec's value is passed back as is.
PAVO_API int32_t PAVO_CALL HI_VOICE_GetVersion(char* pVersion)
{
    return hivoice_get_version(pVersion);
}

// The transcode pair takes its own context, not an encoder or decoder state.
PAVO_API uint32_t PAVO_CALL HI_VOICE_TransCodeFrame(void* pContext, int16_t* pFrame)
{
    return hivoice_transcode_frame(pContext, pFrame);
}

PAVO_API uint32_t PAVO_CALL HI_VOICE_TransCodeReset(void* pContext, int16_t nMode)
{
    return hivoice_transcode_reset(pContext, nMode);
}

}  // extern "C"
