// Inner routines of the JPEG decoder, in a portable form and SIMD forms chosen at run time.
// Every form gives byte-identical results.
#ifndef PAVO_VIDEO_DECODE_JPEG_DSP_H
#define PAVO_VIDEO_DECODE_JPEG_DSP_H

#include <stddef.h>
#include <stdint.h>

struct JPEG_IO_PROPERTIES;

namespace pavo_jpeg {

// Feature bits, as PAVO_CPU_MASK names them.
enum : unsigned { kCpuSse2 = 1u, kCpuAvx2 = 2u, kCpuAll = 3u };

struct Dsp {
    // Dequantisation (coefficient times table entry, kept to 16 bits) and inverse DCT of one
    // block, both in the coefficient layout below, into an 8x8 block of samples at out, rows
    // `stride` bytes apart (T.81 A.3.3, integer form).
    void (*idct)(const int16_t* coef, const uint16_t* quant, uint8_t* out, ptrdiff_t stride);
    // YCbCr to B, G, R for one row of `width` pixels (JFIF): chroma at full width (h1) or
    // halved, chroma sample x / 2 serving pixel x (h2).
    void (*ycc_h1)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width);
    void (*ycc_h2)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width);
    // Two rows sharing one chroma row at half width (chroma halved across and down).
    void (*ycc_h2v2)(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                     uint8_t* bgr0, uint8_t* bgr1, int width);
    // Grey to B, G, R.
    void (*gray)(const uint8_t* y, uint8_t* bgr, int width);
    const char* name;
    unsigned features;   // kCpu* bits this set needs
};

extern const Dsp kDspPortable;
const Dsp* DspSse2();   // null when not compiled in
const Dsp* DspAvx2();

// Routine set for a feature mask, limited to what the running processor has.
const Dsp* DspForMask(unsigned mask);
// The routine set in force for the process.
const Dsp* ActiveDsp();
// Feature bits of the running processor.
unsigned CpuFeatures();

// Whole-image read with a chosen routine set (tests and benchmarks use it to run each set).
int ReadWholeImage(JPEG_IO_PROPERTIES* props, const Dsp* dsp);

// Coefficient layout: row by row (vertical frequency), and within a row the horizontal
// frequency c at position kCoefPos[c], i.e. the order 0 4 2 6 7 1 3 5, which lets the SIMD
// forms pair the inputs of the second pass without a full transpose.
constexpr int kCoefPos[8] = {0, 5, 2, 6, 1, 7, 3, 4};

// Shared by the forms: the integer inverse DCT constants (13 fractional bits).
enum {
    kFix0298 = 2446, kFix0390 = 3196, kFix0541 = 4433, kFix0765 = 6270,
    kFix0899 = 7373, kFix1175 = 9633, kFix1501 = 12299, kFix1847 = 15137,
    kFix1961 = 16069, kFix2053 = 16819, kFix2562 = 20995, kFix3072 = 25172,
};

}  // namespace pavo_jpeg

#endif
