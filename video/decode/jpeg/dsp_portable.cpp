// Portable inner routines: the integer inverse DCT and the JFIF colour conversion.
//
// The inverse DCT is the separable Loeffler-Ligtenberg-Moschytz factorisation with 13-bit
// constants, columns first (2 extra fraction bits kept between the passes), rows second. All
// sums are taken modulo 2^32 (unsigned arithmetic), the first pass is saturated to 16 bits and
// the second to 0..255; the SIMD forms compute the same sums the same way, so every form gives
// identical samples for any input, valid or not.
#include "dsp.h"

#include <string.h>

namespace pavo_jpeg {

namespace {

inline int32_t Sat16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

inline uint8_t ClampByte(int32_t v)
{
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline int32_t Shr(uint32_t v, int n)
{
    return (int32_t)v >> n;   // arithmetic shift of the two's-complement value
}

// One 8-point inverse DCT on 32-bit values; out receives the eight undescaled results.
inline void Idct8(const uint32_t in[8], uint32_t out[8])
{
    // Even part: rotation of in[2], in[6] by the sqrt(2)*cos(6*pi/16) family.
    uint32_t z2 = in[2], z3 = in[6];
    uint32_t z1 = (z2 + z3) * (uint32_t)kFix0541;
    uint32_t tmp2 = z1 + z3 * (uint32_t)-kFix1847;
    uint32_t tmp3 = z1 + z2 * (uint32_t)kFix0765;
    uint32_t tmp0 = (in[0] + in[4]) << 13;
    uint32_t tmp1 = (in[0] - in[4]) << 13;
    uint32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    uint32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    // Odd part.
    uint32_t t0 = in[7], t1 = in[5], t2 = in[3], t3 = in[1];
    uint32_t o1 = t0 + t3, o2 = t1 + t2, o3 = t0 + t2, o4 = t1 + t3;
    uint32_t z5 = (o3 + o4) * (uint32_t)kFix1175;
    t0 *= (uint32_t)kFix0298;
    t1 *= (uint32_t)kFix2053;
    t2 *= (uint32_t)kFix3072;
    t3 *= (uint32_t)kFix1501;
    o1 *= (uint32_t)-kFix0899;
    o2 *= (uint32_t)-kFix2562;
    o3 *= (uint32_t)-kFix1961;
    o4 *= (uint32_t)-kFix0390;
    o3 += z5;
    o4 += z5;
    t0 += o1 + o3;
    t1 += o2 + o4;
    t2 += o2 + o3;
    t3 += o1 + o4;

    out[0] = tmp10 + t3;
    out[7] = tmp10 - t3;
    out[1] = tmp11 + t2;
    out[6] = tmp11 - t2;
    out[2] = tmp12 + t1;
    out[5] = tmp12 - t1;
    out[3] = tmp13 + t0;
    out[4] = tmp13 - t0;
}

void IdctPortable(const int16_t* raw, const uint16_t* quant, uint8_t* out, ptrdiff_t stride)
{
    int16_t coef[64], ws[64];
    for (int i = 0; i < 64; i++)
        coef[i] = (int16_t)(uint16_t)((uint32_t)raw[i] * quant[i]);
    for (int c = 0; c < 8; c++) {
        const int16_t* col = coef + kCoefPos[c];
        if (!(col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56])) {
            int16_t dc = (int16_t)Sat16(col[0] * 4);
            for (int r = 0; r < 8; r++)
                ws[r * 8 + c] = dc;
            continue;
        }
        uint32_t in[8], res[8];
        for (int r = 0; r < 8; r++)
            in[r] = (uint32_t)(int32_t)col[r * 8];
        Idct8(in, res);
        for (int r = 0; r < 8; r++)
            ws[r * 8 + c] = (int16_t)Sat16(Shr(res[r] + (1u << 10), 11));
    }
    for (int r = 0; r < 8; r++) {
        const int16_t* row = ws + r * 8;
        uint8_t* o = out + r * stride;
        if (!(row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7])) {
            uint8_t v = ClampByte(Shr((uint32_t)(int32_t)row[0] + 16u + (128u << 5), 5));
            memset(o, v, 8);
            continue;
        }
        uint32_t in[8], res[8];
        for (int i = 0; i < 8; i++)
            in[i] = (uint32_t)(int32_t)row[i];
        Idct8(in, res);
        for (int i = 0; i < 8; i++)
            o[i] = ClampByte(Shr(res[i] + (1u << 17) + (128u << 18), 18));
    }
}

// JFIF: R = Y + 1.402 (Cr - 128), G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128),
// B = Y + 1.772 (Cb - 128), with 16 fractional bits and rounding.
inline void YccPixel(int y, int cb, int cr, uint8_t* bgr)
{
    int cbv = cb - 128, crv = cr - 128;
    bgr[0] = ClampByte(y + ((116130 * cbv + 32768) >> 16));
    bgr[1] = ClampByte(y + ((-22554 * cbv - 46802 * crv + 32768) >> 16));
    bgr[2] = ClampByte(y + ((91881 * crv + 32768) >> 16));
}

void YccH1Portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width)
{
    for (int x = 0; x < width; x++)
        YccPixel(y[x], cb[x], cr[x], bgr + 3 * x);
}

void YccH2Portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width)
{
    for (int x = 0; x < width; x++)
        YccPixel(y[x], cb[x >> 1], cr[x >> 1], bgr + 3 * x);
}

void YccH2V2Portable(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                     uint8_t* bgr0, uint8_t* bgr1, int width)
{
    YccH2Portable(y0, cb, cr, bgr0, width);
    YccH2Portable(y1, cb, cr, bgr1, width);
}

void GrayPortable(const uint8_t* y, uint8_t* bgr, int width)
{
    for (int x = 0; x < width; x++)
        bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = y[x];
}

}  // namespace

const Dsp kDspPortable = {IdctPortable, YccH1Portable, YccH2Portable, YccH2V2Portable, GrayPortable, "portable", 0};

}  // namespace pavo_jpeg
