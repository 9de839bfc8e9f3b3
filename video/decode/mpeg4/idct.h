// 8x8 inverse DCT (ISO/IEC 14496-2, 7.4.4; accuracy as IEEE 1180-1990, Annex A of the standard)
// and the kernel table the decoder calls it through.
#ifndef PAVO_VIDEO_DECODE_MPEG4_IDCT_H
#define PAVO_VIDEO_DECODE_MPEG4_IDCT_H

#include <cstdint>

namespace pavo::mpeg4 {

// In-place inverse transform of 64 coefficients in raster order to 64 residual samples.
void IdctC(int16_t* block);
// Inverse transform then write (clamped to 0..255) or add to the prediction in dst.
void IdctPutC(int16_t* block, uint8_t* dst, int stride);
void IdctAddC(int16_t* block, uint8_t* dst, int stride);

// The same through the fastest kernel in `cpu` (kCpuAvx2 from colour.h); byte-exact with the
// portable functions above.
void Idct(int16_t* block, uint32_t cpu);
void IdctPut(int16_t* block, uint8_t* dst, int stride, uint32_t cpu);
void IdctAdd(int16_t* block, uint8_t* dst, int stride, uint32_t cpu);

}  // namespace pavo::mpeg4

#endif
