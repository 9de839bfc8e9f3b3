// colour_x86.cpp - SSE2 and AVX2 kernels.
//
// They compute the thirteen-bit formula exactly, not approximately, so that their pixels are
// the lookup table's entries bit for bit without touching the 64 MiB table:
//  - the scaled conversion (one chroma sample per pixel) uses PMADDWD, which multiplies 16-bit
//    samples by 16-bit coefficients and sums the pairs into 32 bits:
//        madd((Y, Cb), (9535, 16531)) + K == table[Y] + table[Cb]
//    with the tables' offsets folded into the constant K; an arithmetic right shift by 13,
//    PACKSSDW and PACKUSWB then give the clamped byte;
//  - the 4:2:0 row pairs stay in 16-bit words with a quotient and a remainder of 8192 (see the
//    comment before them).
//
// Each function carries its own target attribute, so this file builds for any x86 (including
// the 32-bit Windows build) and the code runs only when the processor has the feature.
#include "colour_kernels.h"

#if defined(PAVO_COLOUR_X86)

#include <immintrin.h>
#include <stdlib.h>
#include <string.h>

#define COLOUR_SSE2 __attribute__((target("sse2")))
#define COLOUR_AVX2 __attribute__((target("avx2")))

namespace {

// The tables' offsets folded into one constant per colour, for a luma term of 9535 * Y:
//   blue  = 9535 Y + 16531 Cb - 16 * 9535 - 128 * 16531
//   green = 9535 Y - 3203 Cb - 6660 Cr - 16 * 9535 + 128 * (3203 + 6660)
//   red   = 9535 Y + 13074 Cr - 16 * 9535 - 128 * 13074
const int32_t kBlueBias = -16 * 9535 - 128 * 16531;
const int32_t kGreenBias = -16 * 9535 + 128 * (3203 + 6660);
const int32_t kRedBias = -16 * 9535 - 128 * 13074;

// Coefficient pairs for PMADDWD, low word first.
inline int32_t Pair(int lo, int hi)
{
    return (int32_t)(((uint32_t)(uint16_t)(int16_t)hi << 16) | (uint16_t)(int16_t)lo);
}

// Samples gathered for the scaled conversion are converted in chunks of this many pixels.
const int kChunk = 256;

// Gathers n samples of one destination row of the scaled conversion, one by one.
inline void GatherRow(const uint8_t* pYRow, const uint8_t* pCbRow, const uint8_t* pCrRow,
                      const int32_t* pXIndex, ptrdiff_t n, uint8_t* pY, uint8_t* pCb,
                      uint8_t* pCr)
{
    for (ptrdiff_t i = 0; i < n; i++) {
        const int32_t c = pXIndex[i];
        pY[i] = pYRow[c];
        pCb[i] = pCbRow[c / 2];
        pCr[i] = pCrRow[c / 2];
    }
}

inline void StorePixels13(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr,
                          uint8_t* pDst, ptrdiff_t n)
{
    for (ptrdiff_t i = 0; i < n; i++) {
        const uint32_t nPixel = ColourPixel13(pY[i], pCb[i], pCr[i]);
        memcpy(pDst + 4 * i, &nPixel, 4);
    }
}

// ---------------------------------------------------------------------------------------------
// SSE2

// Interleaves 8 clamped 16-bit blue, green, red and alpha values into 8 pixels.
COLOUR_SSE2 inline void StoreBGRA_SSE2(__m128i b, __m128i g, __m128i r, __m128i a, uint8_t* p)
{
    const __m128i br = _mm_packus_epi16(b, r);        // B0..B7 R0..R7
    const __m128i ga = _mm_packus_epi16(g, a);        // G0..G7 A0..A7
    const __m128i bg = _mm_unpacklo_epi8(br, ga);     // B0 G0 B1 G1 ..
    const __m128i ra = _mm_unpackhi_epi8(br, ga);     // R0 A0 R1 A1 ..
    _mm_storeu_si128((__m128i*)p, _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128((__m128i*)(p + 16), _mm_unpackhi_epi16(bg, ra));
}

// (lo + bias) >> 13 and (hi + bias) >> 13, packed to 8 words with signed saturation.
COLOUR_SSE2 inline __m128i Shift13_SSE2(__m128i lo, __m128i hi)
{
    return _mm_packs_epi32(_mm_srai_epi32(lo, 13), _mm_srai_epi32(hi, 13));
}

// 8 pixels of 4:4:4 samples to lookup table entries.
COLOUR_SSE2 void Samples8ToRGB32_SSE2(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr,
                                      uint8_t* pDst)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)pY), zero);
    const __m128i cb = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)pCb), zero);
    const __m128i cr = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)pCr), zero);
    const __m128i ybLo = _mm_unpacklo_epi16(y, cb), ybHi = _mm_unpackhi_epi16(y, cb);
    const __m128i yrLo = _mm_unpacklo_epi16(y, cr), yrHi = _mm_unpackhi_epi16(y, cr);

    const __m128i cBlue = _mm_set1_epi32(Pair(9535, 16531));
    const __m128i cGreenY = _mm_set1_epi32(Pair(9535, -3203));
    const __m128i cGreenR = _mm_set1_epi32(Pair(0, -6660));
    const __m128i cRed = _mm_set1_epi32(Pair(9535, 13074));
    const __m128i kB = _mm_set1_epi32(kBlueBias), kG = _mm_set1_epi32(kGreenBias),
                  kR = _mm_set1_epi32(kRedBias);

    const __m128i b = Shift13_SSE2(_mm_add_epi32(_mm_madd_epi16(ybLo, cBlue), kB),
                                   _mm_add_epi32(_mm_madd_epi16(ybHi, cBlue), kB));
    const __m128i g = Shift13_SSE2(
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ybLo, cGreenY), _mm_madd_epi16(yrLo, cGreenR)), kG),
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ybHi, cGreenY), _mm_madd_epi16(yrHi, cGreenR)), kG));
    const __m128i r = Shift13_SSE2(_mm_add_epi32(_mm_madd_epi16(yrLo, cRed), kR),
                                   _mm_add_epi32(_mm_madd_epi16(yrHi, cRed), kR));
    StoreBGRA_SSE2(b, g, r, _mm_set1_epi16(255), pDst);
}

// ---------------------------------------------------------------------------------------------
// AVX2. Within each 128-bit lane the unpack/pack pairs cancel out, so words stay in picture
// order per lane: a 16-pixel register holds pixels 0..7 in its low lane and 8..15 in its high.

COLOUR_AVX2 inline void StoreBGRA_AVX2(__m256i b, __m256i g, __m256i r, __m256i a, uint8_t* p)
{
    const __m256i br = _mm256_packus_epi16(b, r);     // lane: B0..B7 R0..R7
    const __m256i ga = _mm256_packus_epi16(g, a);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga);
    const __m256i ra = _mm256_unpackhi_epi8(br, ga);
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra);  // pixels 0..3 | 8..11
    const __m256i hi = _mm256_unpackhi_epi16(bg, ra);  // pixels 4..7 | 12..15
    _mm256_storeu_si256((__m256i*)p, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256((__m256i*)(p + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

COLOUR_AVX2 inline __m256i Shift13_AVX2(__m256i lo, __m256i hi)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 13), _mm256_srai_epi32(hi, 13));
}

COLOUR_AVX2 void Samples16ToRGB32_AVX2(const uint8_t* pY, const uint8_t* pCb,
                                       const uint8_t* pCr, uint8_t* pDst)
{
    const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)pY));
    const __m256i cb = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)pCb));
    const __m256i cr = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)pCr));
    const __m256i ybLo = _mm256_unpacklo_epi16(y, cb), ybHi = _mm256_unpackhi_epi16(y, cb);
    const __m256i yrLo = _mm256_unpacklo_epi16(y, cr), yrHi = _mm256_unpackhi_epi16(y, cr);

    const __m256i cBlue = _mm256_set1_epi32(Pair(9535, 16531));
    const __m256i cGreenY = _mm256_set1_epi32(Pair(9535, -3203));
    const __m256i cGreenR = _mm256_set1_epi32(Pair(0, -6660));
    const __m256i cRed = _mm256_set1_epi32(Pair(9535, 13074));
    const __m256i kB = _mm256_set1_epi32(kBlueBias), kG = _mm256_set1_epi32(kGreenBias),
                  kR = _mm256_set1_epi32(kRedBias);

    const __m256i b = Shift13_AVX2(_mm256_add_epi32(_mm256_madd_epi16(ybLo, cBlue), kB),
                                   _mm256_add_epi32(_mm256_madd_epi16(ybHi, cBlue), kB));
    const __m256i g = Shift13_AVX2(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(ybLo, cGreenY),
                                          _mm256_madd_epi16(yrLo, cGreenR)), kG),
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(ybHi, cGreenY),
                                          _mm256_madd_epi16(yrHi, cGreenR)), kG));
    const __m256i r = Shift13_AVX2(_mm256_add_epi32(_mm256_madd_epi16(yrLo, cRed), kR),
                                   _mm256_add_epi32(_mm256_madd_epi16(yrHi, cRed), kR));
    StoreBGRA_AVX2(b, g, r, _mm256_set1_epi16(255), pDst);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4:2:0 row pairs (SSE2), in 16-bit arithmetic that is still exact. Every sum the formula
// shifts is split into a quotient and a remainder of 8192:
//     9535 Y    = 8192 (Y + a) + b       a = floor(1343 Y / 8192), b = 1343 Y mod 8192
//     T(chroma) = 8192 Q + R             T = the chroma terms plus all constant offsets
// so that floor((9535 Y + T) / 8192) = Y + a + Q + [b + R >= 8192] = Y + a + Q + [b > 8191 - R].
// a and b come from one PMULHUW and one PMULLW by 8 * 1343; Q and 8191 - R are computed once
// per chroma sample for the four pixels of its block; each colour of each pixel then costs an
// add, a compare and a subtract.
//
// Chroma terms, with their constants (blue 16531 = 2 * 8192 + 147, red 13074 = 8192 + 4882):
//   blue  T = 16531 Cb - 2268528           = 8192 (2 Cb - 277) + (147 Cb + 656)
//   red   T = 13074 Cr - 1826032           = 8192 (Cr + floor(4882 Cr / 8192) - 223)
//                                            + (4882 Cr mod 8192 + 784)
//   green T = 1109904 - 3203 Cb - 6660 Cr  = 8192 (133 - floor(3203 Cb / 8192)
//                                                   - floor(6660 Cr / 8192))
//                                            + (20368 - 3203 Cb mod 8192 - 6660 Cr mod 8192)
// where the last bracket of each line may exceed 8191 and carries into Q.
//
// Luma is split into even and odd columns (the low and high bytes of each 16-bit word), so
// that word k of both halves belongs to chroma sample k: the chroma terms need no doubling.
// The two halves are interleaved again only as finished 32-bit pixels.

namespace {

struct Terms128 {
    __m128i q[3], t[3];
};

// The chroma terms of 8 samples (words 0..255).
COLOUR_SSE2 inline Terms128 ChromaTerms_SSE2(__m128i cb, __m128i cr)
{
    const __m128i m = _mm_set1_epi16(8191);
    Terms128 o;
    // Blue.
    const __m128i sb = _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(147)), _mm_set1_epi16(656));
    o.q[0] = _mm_add_epi16(_mm_add_epi16(cb, cb),
                           _mm_add_epi16(_mm_srli_epi16(sb, 13), _mm_set1_epi16(-277)));
    o.t[0] = _mm_andnot_si128(sb, m);
    // Green.
    const __m128i cgb = _mm_set1_epi16((int16_t)(8 * 3203)), cgr = _mm_set1_epi16((int16_t)(8 * 6660));
    const __m128i a1 = _mm_mulhi_epu16(cb, cgb), a2 = _mm_mulhi_epu16(cr, cgr);
    // (P1 + P2) / 8 without overflowing 16 bits: both products are multiples of 8.
    const __m128i b12 = _mm_srli_epi16(_mm_avg_epu16(_mm_mullo_epi16(cb, cgb), _mm_mullo_epi16(cr, cgr)), 2);
    const __m128i sg = _mm_sub_epi16(_mm_set1_epi16(20368), b12);
    o.q[1] = _mm_add_epi16(_mm_sub_epi16(_mm_set1_epi16(133), _mm_add_epi16(a1, a2)),
                           _mm_srli_epi16(sg, 13));
    o.t[1] = _mm_andnot_si128(sg, m);
    // Red.
    const __m128i cr8 = _mm_set1_epi16((int16_t)(8 * 4882));
    const __m128i sr = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(cr, cr8), 3), _mm_set1_epi16(784));
    o.q[2] = _mm_add_epi16(_mm_add_epi16(cr, _mm_mulhi_epu16(cr, cr8)),
                           _mm_add_epi16(_mm_srli_epi16(sr, 13), _mm_set1_epi16(-223)));
    o.t[2] = _mm_andnot_si128(sr, m);
    return o;
}

// Even (e) and odd (o) pixels of one colour from the luma terms and the chroma terms.
#define COLOUR_VALUE(P, qy, ry, q, t) P##_sub_epi16(P##_add_epi16(qy, q), P##_cmpgt_epi16(ry, t))

// Finished pixels of one half: 8 words each of blue, green, red and alpha to two registers of
// four 32-bit pixels (words 0..3 and 4..7 of each 128-bit lane).
COLOUR_SSE2 inline void Pixels_SSE2(__m128i b, __m128i g, __m128i r, __m128i a, __m128i* pLo,
                                    __m128i* pHi)
{
    const __m128i br = _mm_packus_epi16(b, r);
    const __m128i ga = _mm_packus_epi16(g, a);
    const __m128i bg = _mm_unpacklo_epi8(br, ga);
    const __m128i ra = _mm_unpackhi_epi8(br, ga);
    *pLo = _mm_unpacklo_epi16(bg, ra);
    *pHi = _mm_unpackhi_epi16(bg, ra);
}

// 16 pixels of one row: luma bytes at pY, chroma terms of its 8 samples.
COLOUR_SSE2 inline void Row16_SSE2(const uint8_t* pY, const Terms128& t, __m128i a,
                                   uint8_t* pDst)
{
    const __m128i k = _mm_set1_epi16((int16_t)(8 * 1343));
    const __m128i v = _mm_loadu_si128((const __m128i*)pY);
    const __m128i ye = _mm_and_si128(v, _mm_set1_epi16(0x00FF)), yo = _mm_srli_epi16(v, 8);
    const __m128i qe = _mm_add_epi16(ye, _mm_mulhi_epu16(ye, k));
    const __m128i re = _mm_srli_epi16(_mm_mullo_epi16(ye, k), 3);
    const __m128i qo = _mm_add_epi16(yo, _mm_mulhi_epu16(yo, k));
    const __m128i ro = _mm_srli_epi16(_mm_mullo_epi16(yo, k), 3);
    __m128i eLo, eHi, oLo, oHi;
    Pixels_SSE2(COLOUR_VALUE(_mm, qe, re, t.q[0], t.t[0]), COLOUR_VALUE(_mm, qe, re, t.q[1], t.t[1]),
                COLOUR_VALUE(_mm, qe, re, t.q[2], t.t[2]), a, &eLo, &eHi);
    Pixels_SSE2(COLOUR_VALUE(_mm, qo, ro, t.q[0], t.t[0]), COLOUR_VALUE(_mm, qo, ro, t.q[1], t.t[1]),
                COLOUR_VALUE(_mm, qo, ro, t.q[2], t.t[2]), a, &oLo, &oHi);
    _mm_storeu_si128((__m128i*)pDst, _mm_unpacklo_epi32(eLo, oLo));
    _mm_storeu_si128((__m128i*)(pDst + 16), _mm_unpackhi_epi32(eLo, oLo));
    _mm_storeu_si128((__m128i*)(pDst + 32), _mm_unpacklo_epi32(eHi, oHi));
    _mm_storeu_si128((__m128i*)(pDst + 48), _mm_unpackhi_epi32(eHi, oHi));
}

#undef COLOUR_VALUE

}  // namespace

COLOUR_SSE2 ptrdiff_t RowPairToRGB32_SSE2(const uint8_t* pY0, const uint8_t* pY1,
                                          const uint8_t* pCb, const uint8_t* pCr,
                                          uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth,
                                          uint8_t nAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_set1_epi16(nAlpha);
    const ptrdiff_t nDone = nWidth & ~(ptrdiff_t)15;
    for (ptrdiff_t x = 0; x < nDone; x += 16) {
        const __m128i cb = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(pCb + x / 2)), zero);
        const __m128i cr = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(pCr + x / 2)), zero);
        const Terms128 t = ChromaTerms_SSE2(cb, cr);
        Row16_SSE2(pY0 + x, t, a, pDst0 + 4 * x);
        Row16_SSE2(pY1 + x, t, a, pDst1 + 4 * x);
    }
    return nDone;
}

// ---------------------------------------------------------------------------------------------
// AVX2 row pairs: the same split into quotients and remainders of 8192, arranged so that
// almost every step is a single instruction. With signed samples y = Y - 16, c = C - 128:
//     9535 y           PMULHW and PMULLW of 8 y by 9535 give floor(9535 y / 8192) and
//                      8 (9535 y mod 8192): the 32-bit product of 8 y and 9535 is
//                      65536 floor(9535 y / 8192) + 8 (9535 y mod 8192)
//     16531 cb (blue), 13074 cr (red), -3203 cb - 6660 cr (green)
//                      the same way from 8 cb and 8 cr; green adds its two eightfold
//                      remainders in 16 bits (8 ((R1 + R2) mod 8192)) and carries into its
//                      quotient the top bit of their PAVGW (two multiples of 8 reach 65536
//                      together exactly when their rounded half reaches 32768)
// All offsets of the formula are in y and c, so the chroma terms have no constants left:
//     value = Qy + Qc + [Ry + Rc >= 8192] = Qy + Qc + [8 Ry > 65535 - 8 Rc]
// The remainders stay eightfold and the unsigned compare becomes a signed one with both sides
// offset by 32768: 8 Ry XOR 0x8000 against 8 Rc XOR 0x7FFF (= 32767 - 8 Rc as a signed word).
// 8 (Y - 16) is PMADDUBSW of the luma bytes by 8 and 0 (even and odd columns apart) minus 128;
// 8 (C - 128) is C placed in the high byte of a word, minus 0x8000, shifted right by 5.
// The luma dwords are reordered 0 2 4 6 | 1 3 5 7 first; chroma sample k of the 16 goes to
// word 0 1 4 5 8 9 12 13 | 2 3 6 7 10 11 14 15 (the same words of the even and of the odd
// columns). PACKUSWB of the even and odd values of one colour, one PSHUFB back into column
// order and two rounds of unpacking then yield pixels 0..7, 8..15, 16..23, 24..31 in the four
// stores.

namespace {

enum {
    AVX2_W_9535,
    AVX2_W_MINUS_128,
    AVX2_W_BLUE,
    AVX2_W_RED,
    AVX2_W_GREEN_CB,
    AVX2_W_GREEN_CR,
    AVX2_W_7FFF,
    AVX2_W_8000,
    AVX2_WORD_ROWS
};
enum {
    AVX2_B_EVEN8,
    AVX2_B_ODD8,
    AVX2_B_COLUMNS,
    AVX2_B_CHROMA,
    AVX2_B_RED_LO,
    AVX2_B_RED_HI,
    AVX2_BYTE_ROWS
};

#define COLOUR_W16(v)                                                                         \
    {(int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v),     \
     (int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v),     \
     (int16_t)(v), (int16_t)(v), (int16_t)(v), (int16_t)(v)}
alignas(32) const int16_t kAvx2Words[AVX2_WORD_ROWS][16] = {
    COLOUR_W16(9535),  COLOUR_W16(-128),  COLOUR_W16(16531), COLOUR_W16(13074),
    COLOUR_W16(-3203), COLOUR_W16(-6660), COLOUR_W16(32767), COLOUR_W16(-32768)};
#undef COLOUR_W16

#define COLOUR_LANE(...) __VA_ARGS__, __VA_ARGS__
alignas(32) const int8_t kAvx2Bytes[AVX2_BYTE_ROWS][32] = {
    // PMADDUBSW factors: 8 times the even column, 8 times the odd column.
    {COLOUR_LANE(8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0)},
    {COLOUR_LANE(0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8)},
    // Even values 0..7 and odd values 8..15 of a lane back into column order.
    {COLOUR_LANE(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15)},
    // 16 chroma samples (in both lanes) to the high bytes of the words, in the order above.
    {-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13,
     -128, 2, -128, 3, -128, 6, -128, 7, -128, 10, -128, 11, -128, 14, -128, 15},
    // Packed red values (even 0..7, odd 8..15) to the words red, 0 of columns 0..7 and 8..15.
    {COLOUR_LANE(0, -128, 8, -128, 1, -128, 9, -128, 2, -128, 10, -128, 3, -128, 11, -128)},
    {COLOUR_LANE(4, -128, 12, -128, 5, -128, 13, -128, 6, -128, 14, -128, 7, -128, 15, -128)}};
#undef COLOUR_LANE

struct Terms256 {
    __m256i q[3], t[3];  // blue, green, red: Qc and 8 Rc XOR 0x7FFF
};

// The constants are read from memory in the loop (an operand of the instruction that uses
// them); pointers the compiler cannot see through keep it from rebuilding each of them with
// broadcasts instead.
struct Avx2Constants {
    const int16_t (*w)[16];
    const int8_t (*b)[32];
};

COLOUR_AVX2 inline __m256i Word_AVX2(Avx2Constants k, int i)
{
    return _mm256_load_si256((const __m256i*)k.w[i]);
}

COLOUR_AVX2 inline __m256i Byte_AVX2(Avx2Constants k, int i)
{
    return _mm256_load_si256((const __m256i*)k.b[i]);
}

// 8 (C - 128) for 16 chroma samples, in the word order above.
COLOUR_AVX2 inline __m256i Chroma8_AVX2(const uint8_t* p, Avx2Constants k)
{
    const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)p));
    const __m256i hi = _mm256_shuffle_epi8(v, Byte_AVX2(k, AVX2_B_CHROMA));
    return _mm256_srai_epi16(_mm256_sub_epi16(hi, Word_AVX2(k, AVX2_W_8000)), 5);
}

COLOUR_AVX2 inline Terms256 ChromaTerms_AVX2(__m256i cb8, __m256i cr8, Avx2Constants k)
{
    const __m256i m = Word_AVX2(k, AVX2_W_7FFF);
    Terms256 o;
    const __m256i cb = Word_AVX2(k, AVX2_W_BLUE), cr = Word_AVX2(k, AVX2_W_RED);
    o.q[0] = _mm256_mulhi_epi16(cb8, cb);
    o.t[0] = _mm256_xor_si256(_mm256_mullo_epi16(cb8, cb), m);
    o.q[2] = _mm256_mulhi_epi16(cr8, cr);
    o.t[2] = _mm256_xor_si256(_mm256_mullo_epi16(cr8, cr), m);
    const __m256i gb = Word_AVX2(k, AVX2_W_GREEN_CB), gr = Word_AVX2(k, AVX2_W_GREEN_CR);
    const __m256i r1 = _mm256_mullo_epi16(cb8, gb), r2 = _mm256_mullo_epi16(cr8, gr);
    o.q[1] = _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(cb8, gb),
                                               _mm256_mulhi_epi16(cr8, gr)),
                              _mm256_srli_epi16(_mm256_avg_epu16(r1, r2), 15));
    o.t[1] = _mm256_xor_si256(_mm256_add_epi16(r1, r2), m);
    return o;
}

// One colour of 16 even and 16 odd pixels, clamped to bytes: even values 0..7 of each lane
// in bytes 0..7, odd values in bytes 8..15.
COLOUR_AVX2 inline __m256i Colour_AVX2(__m256i qe, __m256i re, __m256i qo, __m256i ro,
                                       __m256i q, __m256i t)
{
    const __m256i e = _mm256_sub_epi16(_mm256_add_epi16(qe, q), _mm256_cmpgt_epi16(re, t));
    const __m256i o = _mm256_sub_epi16(_mm256_add_epi16(qo, q), _mm256_cmpgt_epi16(ro, t));
    return _mm256_packus_epi16(e, o);
}

// 32 pixels of one row. With a zero fourth byte, red goes straight from the packed even and
// odd values to the words red, 0 of each pixel in one PSHUFB per half.
template <bool kZeroAlpha>
COLOUR_AVX2 inline void Row32_AVX2(const uint8_t* pY, const Terms256& t, __m256i a,
                                   __m256i dwordOrder, Avx2Constants k, uint8_t* pDst)
{
    const __m256i v =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)pY), dwordOrder);
    const __m256i f = Word_AVX2(k, AVX2_W_9535), m128 = Word_AVX2(k, AVX2_W_MINUS_128);
    const __m256i e8 =
        _mm256_add_epi16(_mm256_maddubs_epi16(v, Byte_AVX2(k, AVX2_B_EVEN8)), m128);
    const __m256i o8 =
        _mm256_add_epi16(_mm256_maddubs_epi16(v, Byte_AVX2(k, AVX2_B_ODD8)), m128);
    const __m256i qe = _mm256_mulhi_epi16(e8, f);
    const __m256i re = _mm256_xor_si256(_mm256_mullo_epi16(e8, f), Word_AVX2(k, AVX2_W_8000));
    const __m256i qo = _mm256_mulhi_epi16(o8, f);
    const __m256i ro = _mm256_xor_si256(_mm256_mullo_epi16(o8, f), Word_AVX2(k, AVX2_W_8000));
    const __m256i columns = Byte_AVX2(k, AVX2_B_COLUMNS);
    const __m256i b = _mm256_shuffle_epi8(Colour_AVX2(qe, re, qo, ro, t.q[0], t.t[0]), columns);
    const __m256i g = _mm256_shuffle_epi8(Colour_AVX2(qe, re, qo, ro, t.q[1], t.t[1]), columns);
    const __m256i r = Colour_AVX2(qe, re, qo, ro, t.q[2], t.t[2]);
    __m256i raLo, raHi;
    if (kZeroAlpha) {
        raLo = _mm256_shuffle_epi8(r, Byte_AVX2(k, AVX2_B_RED_LO));
        raHi = _mm256_shuffle_epi8(r, Byte_AVX2(k, AVX2_B_RED_HI));
    } else {
        const __m256i rc = _mm256_shuffle_epi8(r, columns);
        raLo = _mm256_unpacklo_epi8(rc, a);
        raHi = _mm256_unpackhi_epi8(rc, a);
    }
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    _mm256_storeu_si256((__m256i*)pDst, _mm256_unpacklo_epi16(bgLo, raLo));
    _mm256_storeu_si256((__m256i*)(pDst + 32), _mm256_unpackhi_epi16(bgLo, raLo));
    _mm256_storeu_si256((__m256i*)(pDst + 64), _mm256_unpacklo_epi16(bgHi, raHi));
    _mm256_storeu_si256((__m256i*)(pDst + 96), _mm256_unpackhi_epi16(bgHi, raHi));
}

// The row pair in 32-pixel blocks, both rows per block: the chroma terms of a block serve the
// second row straight from registers.
template <bool kZeroAlpha>
__attribute__((always_inline)) COLOUR_AVX2 inline void Blocks_AVX2(
    const RowPairPointers& r, ptrdiff_t xStart, ptrdiff_t nBlocks, __m256i a, Avx2Constants k)
{
    const __m256i dwordOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (ptrdiff_t i = 0; i < nBlocks; i++) {
        const ptrdiff_t x = xStart + 32 * i;
        const Terms256 t = ChromaTerms_AVX2(Chroma8_AVX2(r.pCb + x / 2, k),
                                            Chroma8_AVX2(r.pCr + x / 2, k), k);
        Row32_AVX2<kZeroAlpha>(r.pY0 + x, t, a, dwordOrder, k, r.pDst0 + 4 * x);
        Row32_AVX2<kZeroAlpha>(r.pY1 + x, t, a, dwordOrder, k, r.pDst1 + 4 * x);
    }
}

template <bool kZeroAlpha>
COLOUR_AVX2 inline void RowPair_AVX2(const RowPairPointers& r, ptrdiff_t nWidth, uint8_t nAlpha)
{
    Avx2Constants k = {kAvx2Words, kAvx2Bytes};
    __asm__("" : "+r"(k.w), "+r"(k.b));
    const __m256i a = _mm256_set1_epi8((char)nAlpha);
    const BlockPlan plan = PlanBlocks(r.pDst0, nWidth);
    if (plan.bHead)
        Blocks_AVX2<kZeroAlpha>(r, 0, 1, a, k);
    Blocks_AVX2<kZeroAlpha>(r, plan.x, plan.nBlocks, a, k);
    if (plan.bTail)
        Blocks_AVX2<kZeroAlpha>(r, nWidth - 32, 1, a, k);
}

}  // namespace

COLOUR_AVX2 ptrdiff_t RowPairToRGB32_AVX2(const uint8_t* pY0, const uint8_t* pY1,
                                          const uint8_t* pCb, const uint8_t* pCr,
                                          uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth,
                                          uint8_t nAlpha)
{
    if (nWidth < 32)
        return 0;
    const RowPairPointers r = {pY0, pY1, pCb, pCr, pDst0, pDst1};
    if (nAlpha == 0)
        RowPair_AVX2<true>(r, nWidth, nAlpha);
    else
        RowPair_AVX2<false>(r, nWidth, nAlpha);
    return nWidth;
}

// ---------------------------------------------------------------------------------------------
// Scaled conversion. The index tables are the same for every row, so the AVX2 kernel turns
// them, once per call, into a plan of byte shuffles: consecutive destination columns whose
// source columns lie within 16 bytes form a group, fetched by one 16-byte load and one PSHUFB.
// Every load stays inside the part of the row between the clip origin's column and the largest
// source column of the call, both of which the caller guarantees to be in the picture. The
// gathered samples are then converted 16 at a time. Where the plan does not fit (tiny
// pictures, negative columns, no memory), samples are gathered one by one.

namespace {

struct ShuffleGroup {
    int32_t nStart;  // first destination column
    int32_t nBase;   // source column of the 16-byte load
    uint8_t abShuffle[16];
};

// Groups for source columns pCol[0..n) within a row whose valid bytes run from nLow to
// nHigh (relative to the row pointer). Returns the number of groups, or -1 when a load would
// leave [nLow, nHigh].
ptrdiff_t BuildGroups(const int32_t* pCol, ptrdiff_t n, int32_t nLow, int32_t nHigh,
                      ShuffleGroup* pGroups)
{
    if ((int64_t)nHigh - 15 < nLow)
        return -1;
    ptrdiff_t nGroups = 0;
    for (ptrdiff_t i = 0; i < n;) {
        int32_t lo = pCol[i], hi = pCol[i];
        ptrdiff_t j = i + 1;
        while (j < n && j - i < 16) {
            const int32_t lo2 = pCol[j] < lo ? pCol[j] : lo, hi2 = pCol[j] > hi ? pCol[j] : hi;
            if ((int64_t)hi2 - lo2 > 15)
                break;
            lo = lo2;
            hi = hi2;
            j++;
        }
        if (lo < nLow || hi > nHigh)
            return -1;
        ShuffleGroup& g = pGroups[nGroups++];
        g.nStart = (int32_t)i;
        g.nBase = lo < nHigh - 15 ? lo : nHigh - 15;
        for (ptrdiff_t k = 0; k < 16; k++)
            g.abShuffle[k] = k < j - i ? (uint8_t)(pCol[i + k] - g.nBase) : 0x80;
        i = j;
    }
    return nGroups;
}

COLOUR_AVX2 inline void GatherGroups(const uint8_t* pRow, const ShuffleGroup* pGroups,
                                     ptrdiff_t nGroups, uint8_t* pOut)
{
    for (ptrdiff_t g = 0; g < nGroups; g++) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(pRow + pGroups[g].nBase));
        const __m128i s = _mm_loadu_si128((const __m128i*)pGroups[g].abShuffle);
        _mm_storeu_si128((__m128i*)(pOut + pGroups[g].nStart), _mm_shuffle_epi8(v, s));
    }
}

template <void (*kConvert)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*), int kStep>
inline void ScaleByRows(const ScaleArgs& a)
{
    alignas(32) uint8_t aY[kChunk], aCb[kChunk], aCr[kChunk];
    for (ptrdiff_t j = 0; j < a.nDstHeight; j++) {
        const ScaleRows rows = ScaleSourceRows(a, j);
        uint8_t* const pDst = a.pDst + j * a.nDstPitch;
        for (ptrdiff_t i = 0; i < a.nDstWidth; i += kChunk) {
            const ptrdiff_t n = a.nDstWidth - i < kChunk ? a.nDstWidth - i : kChunk;
            GatherRow(rows.pY, rows.pCb, rows.pCr, a.pXIndex + i, n, aY, aCb, aCr);
            const ptrdiff_t nVec = n - n % kStep;
            for (ptrdiff_t k = 0; k < nVec; k += kStep)
                kConvert(aY + k, aCb + k, aCr + k, pDst + 4 * (i + k));
            StorePixels13(aY + nVec, aCb + nVec, aCr + nVec, pDst + 4 * (i + nVec), n - nVec);
        }
    }
}

}  // namespace

COLOUR_SSE2 void Scale_SSE2(const ScaleArgs& a)
{
    ScaleByRows<Samples8ToRGB32_SSE2, 8>(a);
}

COLOUR_AVX2 void Scale_AVX2(const ScaleArgs& a)
{
    const ptrdiff_t w = a.nDstWidth;
    if (w < 16 || a.nDstHeight <= 0 || a.x0 < 0) {
        ScaleByRows<Samples16ToRGB32_AVX2, 16>(a);
        return;
    }
    // One block: the luma and chroma groups, then the gathered samples (with room for the
    // last group's 16-byte store).
    const size_t nGroupBytes = sizeof(ShuffleGroup) * (size_t)w;
    const size_t nSampleBytes = (size_t)w + 32;
    uint8_t* const pBlock = (uint8_t*)malloc(2 * nGroupBytes + 3 * nSampleBytes + 32);
    int32_t* const pChromaCol = (int32_t*)malloc(sizeof(int32_t) * (size_t)w);
    ptrdiff_t nLumaGroups = -1, nChromaGroups = -1;
    ShuffleGroup* pLuma = nullptr;
    ShuffleGroup* pChroma = nullptr;
    if (pBlock && pChromaCol) {
        pLuma = (ShuffleGroup*)pBlock;
        pChroma = (ShuffleGroup*)(pBlock + nGroupBytes);
        int32_t nMax = a.pXIndex[0];
        for (ptrdiff_t i = 0; i < w; i++) {
            nMax = a.pXIndex[i] > nMax ? a.pXIndex[i] : nMax;
            pChromaCol[i] = a.pXIndex[i] / 2;
        }
        // The row pointers sit at the clip origin; the bytes from the picture's left edge to
        // the largest column named are readable in every row.
        nLumaGroups = BuildGroups(a.pXIndex, w, -a.x0, nMax, pLuma);
        if (nLumaGroups >= 0)
            nChromaGroups = BuildGroups(pChromaCol, w, -(a.x0 / 2), nMax / 2, pChroma);
    }
    if (nLumaGroups < 0 || nChromaGroups < 0) {
        free(pBlock);
        free(pChromaCol);
        ScaleByRows<Samples16ToRGB32_AVX2, 16>(a);
        return;
    }
    uint8_t* const pSamples = pBlock + 2 * nGroupBytes;
    uint8_t* const aY = (uint8_t*)(((uintptr_t)pSamples + 31) & ~(uintptr_t)31);
    uint8_t* const aCb = aY + nSampleBytes;
    uint8_t* const aCr = aCb + nSampleBytes;
    const ptrdiff_t nVec = w - w % 16;
    for (ptrdiff_t j = 0; j < a.nDstHeight; j++) {
        const ScaleRows rows = ScaleSourceRows(a, j);
        uint8_t* const pDst = a.pDst + j * a.nDstPitch;
        GatherGroups(rows.pY, pLuma, nLumaGroups, aY);
        GatherGroups(rows.pCb, pChroma, nChromaGroups, aCb);
        GatherGroups(rows.pCr, pChroma, nChromaGroups, aCr);
        for (ptrdiff_t k = 0; k < nVec; k += 16)
            Samples16ToRGB32_AVX2(aY + k, aCb + k, aCr + k, pDst + 4 * k);
        StorePixels13(aY + nVec, aCb + nVec, aCr + nVec, pDst + 4 * nVec, w - nVec);
    }
    free(pBlock);
    free(pChromaCol);
}

#endif
