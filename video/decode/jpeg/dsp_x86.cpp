// SSE2 and AVX2 forms of the inner routines (x86 and x86-64). Each function carries its own
// target attribute, so the file builds for any x86 baseline and runs only after the processor
// check; entry points realign the stack, which 32-bit Windows keeps at 4 bytes.
//
// The inverse DCT computes exactly the sums of the portable form: the rotations are expanded
// into 16x16->32-bit multiply-adds (the products are the same integers), sums wrap modulo 2^32,
// the first pass saturates to 16 bits and the second to 0..255.
#include "dsp.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#if defined(__i386__)
#define PAVO_ENTRY __attribute__((force_align_arg_pointer))
#else
#define PAVO_ENTRY
#endif
#define PAVO_SSE2 __attribute__((target("sse2")))
#define PAVO_AVX2 __attribute__((target("avx2")))
#define PAVO_INLINE_SSE2 static inline __attribute__((always_inline, target("sse2")))
#define PAVO_INLINE_AVX2 static inline __attribute__((always_inline, target("avx2")))

namespace pavo_jpeg {

namespace {

// --------------------------------------------------------------------------------------------
// Inverse DCT, eight lanes at a time.

PAVO_INLINE_SSE2 __m128i Pair(int a, int b)
{
    return _mm_set1_epi32((int)(((uint32_t)(uint16_t)(int16_t)b << 16) | (uint16_t)(int16_t)a));
}

// One 1-D pass on four lanes of 16-bit pairs (in0, in4), (in2, in6), (in7, in1), (in3, in5):
// eight 32-bit results, (sum + bias) >> shift.
PAVO_INLINE_SSE2 void IdctCoreSse2(__m128i p04, __m128i p26, __m128i p71, __m128i p35, __m128i bias, int shift,
                                   __m128i o[8])
{
    const __m128i kEven0 = Pair(8192, 8192), kEven1 = Pair(8192, -8192);
    const __m128i kTmp2 = Pair(kFix0541, kFix0541 - kFix1847);
    const __m128i kTmp3 = Pair(kFix0541 + kFix0765, kFix0541);
    const __m128i kT0a = Pair(kFix0298 - kFix0899 - kFix1961 + kFix1175, kFix1175 - kFix0899);
    const __m128i kT0b = Pair(kFix1175 - kFix1961, kFix1175);
    const __m128i kT1a = Pair(kFix1175, kFix1175 - kFix0390);
    const __m128i kT1b = Pair(kFix1175 - kFix2562, kFix2053 - kFix2562 - kFix0390 + kFix1175);
    const __m128i kT2a = Pair(kFix1175 - kFix1961, kFix1175);
    const __m128i kT2b = Pair(kFix3072 - kFix2562 - kFix1961 + kFix1175, kFix1175 - kFix2562);
    const __m128i kT3a = Pair(kFix1175 - kFix0899, kFix1501 - kFix0899 - kFix0390 + kFix1175);
    const __m128i kT3b = Pair(kFix1175, kFix1175 - kFix0390);
    __m128i tmp0 = _mm_add_epi32(_mm_madd_epi16(p04, kEven0), bias);
    __m128i tmp1 = _mm_add_epi32(_mm_madd_epi16(p04, kEven1), bias);
    __m128i tmp2 = _mm_madd_epi16(p26, kTmp2);
    __m128i tmp3 = _mm_madd_epi16(p26, kTmp3);
    __m128i tmp10 = _mm_add_epi32(tmp0, tmp3), tmp13 = _mm_sub_epi32(tmp0, tmp3);
    __m128i tmp11 = _mm_add_epi32(tmp1, tmp2), tmp12 = _mm_sub_epi32(tmp1, tmp2);
    __m128i t0 = _mm_add_epi32(_mm_madd_epi16(p71, kT0a), _mm_madd_epi16(p35, kT0b));
    __m128i t1 = _mm_add_epi32(_mm_madd_epi16(p71, kT1a), _mm_madd_epi16(p35, kT1b));
    __m128i t2 = _mm_add_epi32(_mm_madd_epi16(p71, kT2a), _mm_madd_epi16(p35, kT2b));
    __m128i t3 = _mm_add_epi32(_mm_madd_epi16(p71, kT3a), _mm_madd_epi16(p35, kT3b));
    o[0] = _mm_srai_epi32(_mm_add_epi32(tmp10, t3), shift);
    o[7] = _mm_srai_epi32(_mm_sub_epi32(tmp10, t3), shift);
    o[1] = _mm_srai_epi32(_mm_add_epi32(tmp11, t2), shift);
    o[6] = _mm_srai_epi32(_mm_sub_epi32(tmp11, t2), shift);
    o[2] = _mm_srai_epi32(_mm_add_epi32(tmp12, t1), shift);
    o[5] = _mm_srai_epi32(_mm_sub_epi32(tmp12, t1), shift);
    o[3] = _mm_srai_epi32(_mm_add_epi32(tmp13, t0), shift);
    o[4] = _mm_srai_epi32(_mm_sub_epi32(tmp13, t0), shift);
}

// First-pass rows i, j (positions 0..3 in lo*, 4..7 in hi*) to 16-bit pairs gathered by pair:
// *a = (i.d0, j.d0, i.d1, j.d1) from the low positions, likewise *b from the high ones.
PAVO_INLINE_SSE2 void GatherPairs(__m128i loI, __m128i loJ, __m128i hiI, __m128i hiJ, __m128i* a, __m128i* b)
{
    *a = _mm_shuffle_epi32(_mm_packs_epi32(loI, loJ), 0xD8);
    *b = _mm_shuffle_epi32(_mm_packs_epi32(hiI, hiJ), 0xD8);
}

// Second-pass outputs (columns 0..7, lanes rows r0..r0+3) to four rows of bytes.
PAVO_INLINE_SSE2 void StoreFourRows(const __m128i o[8], uint8_t* out, ptrdiff_t stride)
{
    __m128i p01 = _mm_packs_epi32(o[0], o[1]), p23 = _mm_packs_epi32(o[2], o[3]);
    __m128i p45 = _mm_packs_epi32(o[4], o[5]), p67 = _mm_packs_epi32(o[6], o[7]);
    __m128i a = _mm_unpacklo_epi16(p01, p23), b = _mm_unpackhi_epi16(p01, p23);
    __m128i c = _mm_unpacklo_epi16(p45, p67), d = _mm_unpackhi_epi16(p45, p67);
    __m128i x03r01 = _mm_unpacklo_epi16(a, b), x03r23 = _mm_unpackhi_epi16(a, b);
    __m128i x47r01 = _mm_unpacklo_epi16(c, d), x47r23 = _mm_unpackhi_epi16(c, d);
    __m128i r01 = _mm_packus_epi16(_mm_unpacklo_epi64(x03r01, x47r01), _mm_unpackhi_epi64(x03r01, x47r01));
    __m128i r23 = _mm_packus_epi16(_mm_unpacklo_epi64(x03r23, x47r23), _mm_unpackhi_epi64(x03r23, x47r23));
    _mm_storel_epi64((__m128i*)out, r01);
    _mm_storel_epi64((__m128i*)(out + stride), _mm_srli_si128(r01, 8));
    _mm_storel_epi64((__m128i*)(out + 2 * stride), r23);
    _mm_storel_epi64((__m128i*)(out + 3 * stride), _mm_srli_si128(r23, 8));
}

// The coefficient layout (columns 0 4 2 6 7 1 3 5 in each row) makes every 32-bit pair of a
// first-pass row one of the pairs the second pass multiplies, so the passes meet through a
// 4-wide 32-bit transpose instead of a full 16-bit one.
PAVO_ENTRY PAVO_SSE2 void IdctSse2(const int16_t* coef, const uint16_t* q, uint8_t* out, ptrdiff_t stride)
{
    __m128i r[8];
    for (int i = 0; i < 8; i++)
        r[i] = _mm_mullo_epi16(_mm_loadu_si128((const __m128i*)(coef + 8 * i)),
                               _mm_loadu_si128((const __m128i*)(q + 8 * i)));
    // First pass, lanes are positions 0..3 (lo) and 4..7 (hi).
    const __m128i bias1 = _mm_set1_epi32(1 << 10);
    __m128i lo[8], hi[8];
    IdctCoreSse2(_mm_unpacklo_epi16(r[0], r[4]), _mm_unpacklo_epi16(r[2], r[6]), _mm_unpacklo_epi16(r[7], r[1]),
                 _mm_unpacklo_epi16(r[3], r[5]), bias1, 11, lo);
    IdctCoreSse2(_mm_unpackhi_epi16(r[0], r[4]), _mm_unpackhi_epi16(r[2], r[6]), _mm_unpackhi_epi16(r[7], r[1]),
                 _mm_unpackhi_epi16(r[3], r[5]), bias1, 11, hi);
    // Pairs d0 = (c0, c4), d1 = (c2, c6) from the low positions, d2 = (c7, c1), d3 = (c3, c5)
    // from the high ones, gathered over rows 0..3 and 4..7.
    __m128i a01, b01, a23, b23, a45, b45, a67, b67;
    GatherPairs(lo[0], lo[1], hi[0], hi[1], &a01, &b01);
    GatherPairs(lo[2], lo[3], hi[2], hi[3], &a23, &b23);
    GatherPairs(lo[4], lo[5], hi[4], hi[5], &a45, &b45);
    GatherPairs(lo[6], lo[7], hi[6], hi[7], &a67, &b67);
    const __m128i bias2 = _mm_set1_epi32((1 << 17) + (128 << 18));
    __m128i o[8];
    IdctCoreSse2(_mm_unpacklo_epi64(a01, a23), _mm_unpackhi_epi64(a01, a23), _mm_unpacklo_epi64(b01, b23),
                 _mm_unpackhi_epi64(b01, b23), bias2, 18, o);
    StoreFourRows(o, out, stride);
    IdctCoreSse2(_mm_unpacklo_epi64(a45, a67), _mm_unpackhi_epi64(a45, a67), _mm_unpacklo_epi64(b45, b67),
                 _mm_unpackhi_epi64(b45, b67), bias2, 18, o);
    StoreFourRows(o, out + 4 * stride, stride);
}

// --------------------------------------------------------------------------------------------
// Colour conversion, SSE2: 16 pixels per step; the JFIF sums of the portable form with the
// large constants split into a 16-bit part and a shift:
//   1.402 -> 65536 + 26345, -0.71414 -> -65536 + 18734, 1.772 -> 131072 - 14942 (x 2^-16).

// Colour differences of 8 pixels (16-bit lanes) to B, G, R offsets (16-bit lanes).
PAVO_INLINE_SSE2 void ChromaSse2(__m128i cb, __m128i cr, __m128i& db, __m128i& dg, __m128i& dr)
{
    const __m128i kR = Pair(0, 26345), kG = Pair(-22554, 18734), kB = Pair(-14942, 0);
    const __m128i kHigh = _mm_set1_epi32((int)0xFFFF0000u);
    const __m128i kHalf = _mm_set1_epi32(32768);
    const __m128i zero = _mm_setzero_si128();
    __m128i rr[2], gg[2], bb[2];
    for (int h = 0; h < 2; h++) {
        __m128i p = h ? _mm_unpackhi_epi16(cb, cr) : _mm_unpacklo_epi16(cb, cr);
        __m128i cb17 = _mm_slli_epi32(h ? _mm_unpackhi_epi16(zero, cb) : _mm_unpacklo_epi16(zero, cb), 1);
        __m128i cr16 = _mm_and_si128(p, kHigh);
        rr[h] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p, kR), cr16), kHalf), 16);
        gg[h] = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_madd_epi16(p, kG), cr16), kHalf), 16);
        bb[h] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p, kB), cb17), kHalf), 16);
    }
    dr = _mm_packs_epi32(rr[0], rr[1]);
    dg = _mm_packs_epi32(gg[0], gg[1]);
    db = _mm_packs_epi32(bb[0], bb[1]);
}

// Four B, G, R, X pixels to 12 bytes at out; writes 14 bytes (2 beyond, overwritten later).
PAVO_INLINE_SSE2 void Store4Sse2(__m128i bgrx, uint8_t* out)
{
    const __m128i kLo = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i kHi = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    __m128i v = _mm_or_si128(_mm_and_si128(bgrx, kLo), _mm_srli_epi64(_mm_and_si128(bgrx, kHi), 8));
    _mm_storel_epi64((__m128i*)out, v);
    _mm_storel_epi64((__m128i*)(out + 6), _mm_srli_si128(v, 8));
}

// Sixteen B, G, R byte triples (one register per channel) to 48 bytes; writes 2 bytes beyond
// them, as Store4Sse2 does.
PAVO_INLINE_SSE2 void StoreBgr16Sse2(__m128i b, __m128i g, __m128i r, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    __m128i rxLo = _mm_unpacklo_epi8(r, zero), rxHi = _mm_unpackhi_epi8(r, zero);
    Store4Sse2(_mm_unpacklo_epi16(bgLo, rxLo), out);
    Store4Sse2(_mm_unpackhi_epi16(bgLo, rxLo), out + 12);
    Store4Sse2(_mm_unpacklo_epi16(bgHi, rxHi), out + 24);
    Store4Sse2(_mm_unpackhi_epi16(bgHi, rxHi), out + 36);
}

// 16 pixels from Y bytes and colour-difference offsets (d: B, G, R offsets of pixels 0..7 and
// 8..15) to 48 bytes; writes 2 bytes beyond them, as Store4Sse2 does.
PAVO_INLINE_SSE2 void Store16Sse2(const uint8_t* y, const __m128i d[6], uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i yv = _mm_loadu_si128((const __m128i*)y);
    __m128i yLo = _mm_unpacklo_epi8(yv, zero), yHi = _mm_unpackhi_epi8(yv, zero);
    __m128i b = _mm_packus_epi16(_mm_add_epi16(yLo, d[0]), _mm_add_epi16(yHi, d[1]));
    __m128i g = _mm_packus_epi16(_mm_add_epi16(yLo, d[2]), _mm_add_epi16(yHi, d[3]));
    __m128i r = _mm_packus_epi16(_mm_add_epi16(yLo, d[4]), _mm_add_epi16(yHi, d[5]));
    StoreBgr16Sse2(b, g, r, out);
}

PAVO_INLINE_SSE2 void YccStep16Sse2(const uint8_t* y, __m128i cb8, __m128i cr8, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    __m128i d[6];
    for (int h = 0; h < 2; h++) {
        __m128i cb = _mm_sub_epi16(h ? _mm_unpackhi_epi8(cb8, zero) : _mm_unpacklo_epi8(cb8, zero), k128);
        __m128i cr = _mm_sub_epi16(h ? _mm_unpackhi_epi8(cr8, zero) : _mm_unpacklo_epi8(cr8, zero), k128);
        ChromaSse2(cb, cr, d[h], d[2 + h], d[4 + h]);
    }
    Store16Sse2(y, d, out);
}

PAVO_ENTRY PAVO_SSE2 void YccH1Sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width)
{
    int x = 0;
    // Each step writes 2 bytes past its 48; keep them inside the row.
    for (; x + 17 <= width; x += 16)
        YccStep16Sse2(y + x, _mm_loadu_si128((const __m128i*)(cb + x)),
                      _mm_loadu_si128((const __m128i*)(cr + x)), bgr + 3 * x);
    if (x < width)
        kDspPortable.ycc_h1(y + x, cb + x, cr + x, bgr + 3 * x, width - x);
}

// One or two rows (y1 null: one) sharing a chroma row at half width: the offsets of 8 chroma
// samples are computed once for 16 pixels of each row.
PAVO_INLINE_SSE2 void YccH2RowsSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                                    uint8_t* out0, uint8_t* out1, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 17 <= width; x += 16) {
        __m128i cbv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(cb + x / 2)), zero), k128);
        __m128i crv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(cr + x / 2)), zero), k128);
        __m128i db, dg, dr;
        ChromaSse2(cbv, crv, db, dg, dr);
        const __m128i d[6] = {_mm_unpacklo_epi16(db, db), _mm_unpackhi_epi16(db, db), _mm_unpacklo_epi16(dg, dg),
                              _mm_unpackhi_epi16(dg, dg), _mm_unpacklo_epi16(dr, dr), _mm_unpackhi_epi16(dr, dr)};
        Store16Sse2(y0 + x, d, out0 + 3 * x);
        if (y1)
            Store16Sse2(y1 + x, d, out1 + 3 * x);
    }
    if (x < width) {
        kDspPortable.ycc_h2(y0 + x, cb + x / 2, cr + x / 2, out0 + 3 * x, width - x);
        if (y1)
            kDspPortable.ycc_h2(y1 + x, cb + x / 2, cr + x / 2, out1 + 3 * x, width - x);
    }
}

PAVO_ENTRY PAVO_SSE2 void YccH2Sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width)
{
    YccH2RowsSse2(y, nullptr, cb, cr, bgr, nullptr, width);
}

PAVO_ENTRY PAVO_SSE2 void GraySse2(const uint8_t* y, uint8_t* bgr, int width)
{
    int x = 0;
    for (; x + 17 <= width; x += 16) {
        __m128i v = _mm_loadu_si128((const __m128i*)(y + x));
        StoreBgr16Sse2(v, v, v, bgr + 3 * x);
    }
    if (x < width)
        kDspPortable.gray(y + x, bgr + 3 * x, width - x);
}

// --------------------------------------------------------------------------------------------
// AVX2: the inverse DCT on the whole block, then colour conversion with the same sums on 16
// pixels in one register, B, G, R bytes placed by byte shuffles.

PAVO_INLINE_AVX2 __m256i Pair256(int a, int b)
{
    return _mm256_set1_epi32((int)(((uint32_t)(uint16_t)(int16_t)b << 16) | (uint16_t)(int16_t)a));
}

// One 1-D pass on 16-bit pairs interleaved as (in0, in4), (in2, in6), (in7, in1), (in3, in5):
// eight 32-bit results, (sum + bias) >> shift.
PAVO_INLINE_AVX2 void IdctCoreAvx2(__m256i p04, __m256i p26, __m256i p71, __m256i p35, __m256i bias, int shift,
                                   __m256i o[8])
{
    const __m256i kEven0 = Pair256(8192, 8192), kEven1 = Pair256(8192, -8192);
    const __m256i kTmp2 = Pair256(kFix0541, kFix0541 - kFix1847);
    const __m256i kTmp3 = Pair256(kFix0541 + kFix0765, kFix0541);
    const __m256i kT0a = Pair256(kFix0298 - kFix0899 - kFix1961 + kFix1175, kFix1175 - kFix0899);
    const __m256i kT0b = Pair256(kFix1175 - kFix1961, kFix1175);
    const __m256i kT1a = Pair256(kFix1175, kFix1175 - kFix0390);
    const __m256i kT1b = Pair256(kFix1175 - kFix2562, kFix2053 - kFix2562 - kFix0390 + kFix1175);
    const __m256i kT2a = Pair256(kFix1175 - kFix1961, kFix1175);
    const __m256i kT2b = Pair256(kFix3072 - kFix2562 - kFix1961 + kFix1175, kFix1175 - kFix2562);
    const __m256i kT3a = Pair256(kFix1175 - kFix0899, kFix1501 - kFix0899 - kFix0390 + kFix1175);
    const __m256i kT3b = Pair256(kFix1175, kFix1175 - kFix0390);
    __m256i tmp0 = _mm256_add_epi32(_mm256_madd_epi16(p04, kEven0), bias);
    __m256i tmp1 = _mm256_add_epi32(_mm256_madd_epi16(p04, kEven1), bias);
    __m256i tmp2 = _mm256_madd_epi16(p26, kTmp2);
    __m256i tmp3 = _mm256_madd_epi16(p26, kTmp3);
    __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3), tmp13 = _mm256_sub_epi32(tmp0, tmp3);
    __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2), tmp12 = _mm256_sub_epi32(tmp1, tmp2);
    __m256i t0 = _mm256_add_epi32(_mm256_madd_epi16(p71, kT0a), _mm256_madd_epi16(p35, kT0b));
    __m256i t1 = _mm256_add_epi32(_mm256_madd_epi16(p71, kT1a), _mm256_madd_epi16(p35, kT1b));
    __m256i t2 = _mm256_add_epi32(_mm256_madd_epi16(p71, kT2a), _mm256_madd_epi16(p35, kT2b));
    __m256i t3 = _mm256_add_epi32(_mm256_madd_epi16(p71, kT3a), _mm256_madd_epi16(p35, kT3b));
    o[0] = _mm256_srai_epi32(_mm256_add_epi32(tmp10, t3), shift);
    o[7] = _mm256_srai_epi32(_mm256_sub_epi32(tmp10, t3), shift);
    o[1] = _mm256_srai_epi32(_mm256_add_epi32(tmp11, t2), shift);
    o[6] = _mm256_srai_epi32(_mm256_sub_epi32(tmp11, t2), shift);
    o[2] = _mm256_srai_epi32(_mm256_add_epi32(tmp12, t1), shift);
    o[5] = _mm256_srai_epi32(_mm256_sub_epi32(tmp12, t1), shift);
    o[3] = _mm256_srai_epi32(_mm256_add_epi32(tmp13, t0), shift);
    o[4] = _mm256_srai_epi32(_mm256_sub_epi32(tmp13, t0), shift);
}

// The whole block in 256-bit registers. The coefficient layout puts the columns of each row in
// the order 0 4 2 6 7 1 3 5, so that after the first pass every 32-bit pair of a row is one of
// the pairs the second pass multiplies, and the passes meet through a 4-wide transpose.
PAVO_ENTRY PAVO_AVX2 void IdctAvx2(const int16_t* coef, const uint16_t* q, uint8_t* out, ptrdiff_t stride)
{
    __m256i a = _mm256_mullo_epi16(_mm256_loadu_si256((const __m256i*)coef), _mm256_loadu_si256((const __m256i*)q));
    __m256i b = _mm256_mullo_epi16(_mm256_loadu_si256((const __m256i*)(coef + 16)),
                                   _mm256_loadu_si256((const __m256i*)(q + 16)));
    __m256i c = _mm256_mullo_epi16(_mm256_loadu_si256((const __m256i*)(coef + 32)),
                                   _mm256_loadu_si256((const __m256i*)(q + 32)));
    __m256i d = _mm256_mullo_epi16(_mm256_loadu_si256((const __m256i*)(coef + 48)),
                                   _mm256_loadu_si256((const __m256i*)(q + 48)));
    // Row k with positions 0..3 in the low half and 4..7 in the high half (low 64 bits each).
    __m256i r0 = _mm256_permute4x64_epi64(a, 0x50), r1 = _mm256_permute4x64_epi64(a, 0xFA);
    __m256i r2 = _mm256_permute4x64_epi64(b, 0x50), r3 = _mm256_permute4x64_epi64(b, 0xFA);
    __m256i r4 = _mm256_permute4x64_epi64(c, 0x50), r5 = _mm256_permute4x64_epi64(c, 0xFA);
    __m256i r6 = _mm256_permute4x64_epi64(d, 0x50), r7 = _mm256_permute4x64_epi64(d, 0xFA);
    __m256i o[8];
    IdctCoreAvx2(_mm256_unpacklo_epi16(r0, r4), _mm256_unpacklo_epi16(r2, r6), _mm256_unpacklo_epi16(r7, r1),
                 _mm256_unpacklo_epi16(r3, r5), _mm256_set1_epi32(1 << 10), 11, o);
    // Rows i of the first pass as 16-bit pairs d0 = (c0, c4), d1 = (c2, c6) in the low half and
    // d2 = (c7, c1), d3 = (c3, c5) in the high half; gather each pair over all rows.
    __m256i q01 = _mm256_shuffle_epi32(_mm256_packs_epi32(o[0], o[1]), 0xD8);
    __m256i q23 = _mm256_shuffle_epi32(_mm256_packs_epi32(o[2], o[3]), 0xD8);
    __m256i q45 = _mm256_shuffle_epi32(_mm256_packs_epi32(o[4], o[5]), 0xD8);
    __m256i q67 = _mm256_shuffle_epi32(_mm256_packs_epi32(o[6], o[7]), 0xD8);
    __m256i r02 = _mm256_unpacklo_epi64(q01, q23), r13 = _mm256_unpackhi_epi64(q01, q23);
    __m256i s02 = _mm256_unpacklo_epi64(q45, q67), s13 = _mm256_unpackhi_epi64(q45, q67);
    __m256i p04 = _mm256_permute2x128_si256(r02, s02, 0x20);
    __m256i p71 = _mm256_permute2x128_si256(r02, s02, 0x31);
    __m256i p26 = _mm256_permute2x128_si256(r13, s13, 0x20);
    __m256i p35 = _mm256_permute2x128_si256(r13, s13, 0x31);
    // Second pass: lanes are rows (0..3 low, 4..7 high), outputs are columns 0..7.
    IdctCoreAvx2(p04, p26, p71, p35, _mm256_set1_epi32((1 << 17) + (128 << 18)), 18, o);
    __m256i u = _mm256_packus_epi16(_mm256_packs_epi32(o[0], o[1]), _mm256_packs_epi32(o[2], o[3]));
    __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(o[4], o[5]), _mm256_packs_epi32(o[6], o[7]));
    // Bytes x * 4 + r to r * 4 + x within each half, then rows from the two column groups.
    const __m256i kRows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    u = _mm256_shuffle_epi8(u, kRows);
    v = _mm256_shuffle_epi8(v, kRows);
    __m256i w0 = _mm256_unpacklo_epi32(u, v);   // rows 0, 1 | 4, 5
    __m256i w1 = _mm256_unpackhi_epi32(u, v);   // rows 2, 3 | 6, 7
    __m128i w01 = _mm256_castsi256_si128(w0), w45 = _mm256_extracti128_si256(w0, 1);
    __m128i w23 = _mm256_castsi256_si128(w1), w67 = _mm256_extracti128_si256(w1, 1);
    _mm_storel_epi64((__m128i*)out, w01);
    _mm_storel_epi64((__m128i*)(out + stride), _mm_srli_si128(w01, 8));
    _mm_storel_epi64((__m128i*)(out + 2 * stride), w23);
    _mm_storel_epi64((__m128i*)(out + 3 * stride), _mm_srli_si128(w23, 8));
    _mm_storel_epi64((__m128i*)(out + 4 * stride), w45);
    _mm_storel_epi64((__m128i*)(out + 5 * stride), _mm_srli_si128(w45, 8));
    _mm_storel_epi64((__m128i*)(out + 6 * stride), w67);
    _mm_storel_epi64((__m128i*)(out + 7 * stride), _mm_srli_si128(w67, 8));
}

// Colour differences of 16 pixels (16-bit lanes, in pixel order) to R, G, B offsets (16-bit
// lanes); the in-lane packs of the low and high unpacks keep pixel order within each 128-bit lane.
PAVO_INLINE_AVX2 void ChromaAvx2(__m256i cb, __m256i cr, __m256i& dr, __m256i& dg, __m256i& db)
{
    const __m256i kR = Pair256(0, 26345), kG = Pair256(-22554, 18734), kB = Pair256(-14942, 0);
    const __m256i kHigh = _mm256_set1_epi32((int)0xFFFF0000u);
    const __m256i kHalf = _mm256_set1_epi32(32768);
    const __m256i zero = _mm256_setzero_si256();
    __m256i rr[2], gg[2], bb[2];
    for (int h = 0; h < 2; h++) {
        __m256i p = h ? _mm256_unpackhi_epi16(cb, cr) : _mm256_unpacklo_epi16(cb, cr);
        __m256i cb17 = _mm256_slli_epi32(h ? _mm256_unpackhi_epi16(zero, cb) : _mm256_unpacklo_epi16(zero, cb), 1);
        __m256i cr16 = _mm256_and_si256(p, kHigh);
        rr[h] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(p, kR), cr16), kHalf), 16);
        gg[h] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_madd_epi16(p, kG), cr16), kHalf), 16);
        bb[h] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(p, kB), cb17), kHalf), 16);
    }
    dr = _mm256_packs_epi32(rr[0], rr[1]);
    dg = _mm256_packs_epi32(gg[0], gg[1]);
    db = _mm256_packs_epi32(bb[0], bb[1]);
}

// 16 pixels from Y bytes and 16-bit colour-difference offsets to 48 B, G, R bytes.
PAVO_INLINE_AVX2 void Store16Avx2(const uint8_t* y, __m256i dr, __m256i dg, __m256i db, uint8_t* out)
{
    __m256i y16 = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)y));
    __m256i r16 = _mm256_add_epi16(y16, dr);
    __m256i g16 = _mm256_add_epi16(y16, dg);
    __m256i b16 = _mm256_add_epi16(y16, db);
    __m128i r = _mm_packus_epi16(_mm256_castsi256_si128(r16), _mm256_extracti128_si256(r16, 1));
    __m128i g = _mm_packus_epi16(_mm256_castsi256_si128(g16), _mm256_extracti128_si256(g16, 1));
    __m128i b = _mm_packus_epi16(_mm256_castsi256_si128(b16), _mm256_extracti128_si256(b16, 1));
    const __m128i kB0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i kG0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i kR0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i kB1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i kG1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i kR1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i kB2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i kG2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i kR2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    __m128i o0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, kB0), _mm_shuffle_epi8(g, kG0)), _mm_shuffle_epi8(r, kR0));
    __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, kB1), _mm_shuffle_epi8(g, kG1)), _mm_shuffle_epi8(r, kR1));
    __m128i o2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, kB2), _mm_shuffle_epi8(g, kG2)), _mm_shuffle_epi8(r, kR2));
    _mm_storeu_si128((__m128i*)out, o0);
    _mm_storeu_si128((__m128i*)(out + 16), o1);
    _mm_storeu_si128((__m128i*)(out + 32), o2);
}

PAVO_INLINE_AVX2 void YccStep16Avx2(const uint8_t* y, __m128i cb8, __m128i cr8, uint8_t* out)
{
    const __m256i k128 = _mm256_set1_epi16(128);
    __m256i dr, dg, db;
    ChromaAvx2(_mm256_sub_epi16(_mm256_cvtepu8_epi16(cb8), k128), _mm256_sub_epi16(_mm256_cvtepu8_epi16(cr8), k128),
               dr, dg, db);
    Store16Avx2(y, dr, dg, db, out);
}

PAVO_ENTRY PAVO_AVX2 void YccH1Avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16)
        YccStep16Avx2(y + x, _mm_loadu_si128((const __m128i*)(cb + x)),
                      _mm_loadu_si128((const __m128i*)(cr + x)), bgr + 3 * x);
    if (x < width)
        kDspPortable.ycc_h1(y + x, cb + x, cr + x, bgr + 3 * x, width - x);
}

// One or two rows (y1 null: one) sharing a chroma row at half width. The offsets of 16 chroma
// samples are computed once and serve 32 pixels of each row.
PAVO_INLINE_AVX2 void YccH2RowsAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                                    uint8_t* out0, uint8_t* out1, int width)
{
    const __m256i k128 = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i cbv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)(cb + x / 2))), k128);
        __m256i crv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)(cr + x / 2))), k128);
        __m256i dr, dg, db;   // chroma 0..7 | 8..15
        ChromaAvx2(cbv, crv, dr, dg, db);
        // Each offset twice: pixels 0..15 and 16..31.
        __m256i drLo = _mm256_unpacklo_epi16(dr, dr), drHi = _mm256_unpackhi_epi16(dr, dr);
        __m256i dgLo = _mm256_unpacklo_epi16(dg, dg), dgHi = _mm256_unpackhi_epi16(dg, dg);
        __m256i dbLo = _mm256_unpacklo_epi16(db, db), dbHi = _mm256_unpackhi_epi16(db, db);
        __m256i dr0 = _mm256_permute2x128_si256(drLo, drHi, 0x20), dr1 = _mm256_permute2x128_si256(drLo, drHi, 0x31);
        __m256i dg0 = _mm256_permute2x128_si256(dgLo, dgHi, 0x20), dg1 = _mm256_permute2x128_si256(dgLo, dgHi, 0x31);
        __m256i db0 = _mm256_permute2x128_si256(dbLo, dbHi, 0x20), db1 = _mm256_permute2x128_si256(dbLo, dbHi, 0x31);
        Store16Avx2(y0 + x, dr0, dg0, db0, out0 + 3 * x);
        Store16Avx2(y0 + x + 16, dr1, dg1, db1, out0 + 3 * x + 48);
        if (y1) {
            Store16Avx2(y1 + x, dr0, dg0, db0, out1 + 3 * x);
            Store16Avx2(y1 + x + 16, dr1, dg1, db1, out1 + 3 * x + 48);
        }
    }
    if (x < width) {
        kDspPortable.ycc_h2(y0 + x, cb + x / 2, cr + x / 2, out0 + 3 * x, width - x);
        if (y1)
            kDspPortable.ycc_h2(y1 + x, cb + x / 2, cr + x / 2, out1 + 3 * x, width - x);
    }
}

PAVO_ENTRY PAVO_AVX2 void YccH2Avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgr, int width)
{
    YccH2RowsAvx2(y, nullptr, cb, cr, bgr, nullptr, width);
}

PAVO_ENTRY PAVO_AVX2 void YccH2V2Avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                                      uint8_t* out0, uint8_t* out1, int width)
{
    YccH2RowsAvx2(y0, y1, cb, cr, out0, out1, width);
}

PAVO_ENTRY PAVO_SSE2 void YccH2V2Sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                                      uint8_t* out0, uint8_t* out1, int width)
{
    YccH2RowsSse2(y0, y1, cb, cr, out0, out1, width);
}

const Dsp kDspSse2 = {IdctSse2, YccH1Sse2, YccH2Sse2, YccH2V2Sse2, GraySse2, "sse2", kCpuSse2};
const Dsp kDspAvx2 = {IdctAvx2, YccH1Avx2, YccH2Avx2, YccH2V2Avx2, GraySse2, "avx2", kCpuSse2 | kCpuAvx2};

}  // namespace

const Dsp* DspSse2()
{
    return &kDspSse2;
}

const Dsp* DspAvx2()
{
    return &kDspAvx2;
}

}  // namespace pavo_jpeg

#else

namespace pavo_jpeg {
const Dsp* DspSse2()
{
    return nullptr;
}
const Dsp* DspAvx2()
{
    return nullptr;
}
}  // namespace pavo_jpeg

#endif
