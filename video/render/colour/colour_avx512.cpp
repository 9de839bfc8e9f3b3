// colour_avx512.cpp - the 4:2:0 row pairs with AVX-512 (BW, VL and VBMI) on 256-bit registers.
//
// The arithmetic is that of the AVX2 row pairs (colour_x86.cpp): every sum the thirteen-bit
// formula shifts is split into a quotient and a remainder of 8192, and a pixel's colour is
//     Qy + Qc + [Ry + Rc >= 8192]
// with Qy, Ry from the luma sample and Qc, Rc from the chroma terms. Three things of AVX-512
// make it shorter:
//  - Unsigned word compares into mask registers. The remainders stay eightfold, as PMULLW gives
//    them (8 Ry and 8 Rc, below 65536), and the carry is 8 Ry > ~(8 Rc) = 65535 - 8 Rc, which
//    holds exactly when Ry + Rc >= 8192. The carry is then a masked add of 1.
//  - Two-register byte permutes (VPERMT2B). The even and odd columns come out of PACKUSWB in
//    the order of the luma words; six permutes put blue, green and red of 32 pixels straight
//    into picture order, the fourth byte zeroed by the mask (or taken from the index register
//    for another alpha value), so no other shuffle is needed.
//  - Thirty-two registers: the chroma terms of a block stay in registers while both rows of the
//    pair are converted.
//
// Green's chroma remainder is the sum of two eightfold remainders 8 R1 + 8 R2: its low 16 bits
// are 8 ((R1 + R2) mod 8192) and its carry is the top bit of their PAVGW (the sum of two
// multiples of 8 reaches 65536 exactly when their rounded half reaches 32768).
#include "colour_kernels.h"

#if defined(PAVO_COLOUR_X86)

#include <immintrin.h>

#define COLOUR_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace {

// Byte tables of the permutes. Within a 128-bit lane, PACKUSWB of the even-column and the
// odd-column values gives columns 0 2 4 .. 14 then 1 3 5 .. 15 of the lane's 16 pixels, so
// column p of a 32-pixel block is at byte
//     16 (p / 16) + (p odd ? 8 + (p % 16) / 2 : (p % 16) / 2)
// of the packed blue (bytes 0..31 of a permute's pair) or green or red (bytes 32..63).
constexpr int PackedByte(int p)
{
    return 16 * (p / 16) + (p % 2 ? 8 + (p % 16) / 2 : (p % 16) / 2);
}

struct PermuteTables {
    // Blue and green of pixels 16 h .. 16 h + 15 as byte pairs.
    alignas(32) uint8_t abBlueGreen[2][32];
    // Pixels 8 o .. 8 o + 7: blue and green from pair o / 2, red from the packed red, and the
    // fourth byte (not selected by the mask; the caller stores the alpha value there).
    alignas(32) uint8_t abPixels[4][32];
};

constexpr PermuteTables MakePermuteTables()
{
    PermuteTables t{};
    for (int h = 0; h < 2; h++)
        for (int p = 0; p < 16; p++) {
            t.abBlueGreen[h][2 * p] = (uint8_t)PackedByte(16 * h + p);
            t.abBlueGreen[h][2 * p + 1] = (uint8_t)(32 + PackedByte(16 * h + p));
        }
    for (int o = 0; o < 4; o++)
        for (int i = 0; i < 8; i++) {
            const int p = 8 * o + i;
            t.abPixels[o][4 * i] = (uint8_t)(2 * (p % 16));
            t.abPixels[o][4 * i + 1] = (uint8_t)(2 * (p % 16) + 1);
            t.abPixels[o][4 * i + 2] = (uint8_t)(32 + PackedByte(p));
            t.abPixels[o][4 * i + 3] = 0;
        }
    return t;
}

constexpr PermuteTables kPermute = MakePermuteTables();

// Bytes 0, 1 and 2 of every pixel come from the permute; byte 3 is zeroed or taken from the
// index register.
const __mmask32 kColourBytes = 0x77777777u;

struct Constants {
    __m256i nEven8, nOdd8;       // PMADDUBSW factors: 8 times the even, the odd column
    __m256i nMinus128;           // 8 (Y - 16) = 8 Y - 128
    __m256i nLuma;               // 9535
    __m256i nBlue, nRed;         // 16531, 13074
    __m256i nGreenCb, nGreenCr;  // -3203, -6660
    __m256i nOne;
    __m256i anBlueGreen[2], anPixels[4];
};

struct Terms {
    __m256i q[3];  // blue, green, red: quotient of the chroma term
    __m256i t[3];  // ~(8 Rc): the luma remainder 8 Ry carries when it is above this
};

// 8 (C - 128) for 16 chroma samples, sample k in word k.
COLOUR_AVX512 inline __m256i Chroma8(const uint8_t* p)
{
    const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)p));
    return _mm256_sub_epi16(_mm256_slli_epi16(c, 3), _mm256_set1_epi16(1024));
}

COLOUR_AVX512 inline Terms ChromaTerms(__m256i cb8, __m256i cr8, const Constants& k)
{
    const __m256i ones = _mm256_set1_epi32(-1);
    Terms o;
    o.q[0] = _mm256_mulhi_epi16(cb8, k.nBlue);
    o.t[0] = _mm256_xor_si256(_mm256_mullo_epi16(cb8, k.nBlue), ones);
    o.q[2] = _mm256_mulhi_epi16(cr8, k.nRed);
    o.t[2] = _mm256_xor_si256(_mm256_mullo_epi16(cr8, k.nRed), ones);
    const __m256i r1 = _mm256_mullo_epi16(cb8, k.nGreenCb);
    const __m256i r2 = _mm256_mullo_epi16(cr8, k.nGreenCr);
    const __m256i nCarry = _mm256_srli_epi16(_mm256_avg_epu16(r1, r2), 15);
    o.q[1] = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mulhi_epi16(cb8, k.nGreenCb), _mm256_mulhi_epi16(cr8, k.nGreenCr)),
        nCarry);
    o.t[1] = _mm256_xor_si256(_mm256_add_epi16(r1, r2), ones);
    return o;
}

// One colour of 16 even and 16 odd pixels, clamped and packed (even values then odd values in
// each lane).
COLOUR_AVX512 inline __m256i Colour(__m256i qe, __m256i re, __m256i qo, __m256i ro, __m256i q,
                                    __m256i t, __m256i one)
{
    __m256i e = _mm256_add_epi16(qe, q);
    e = _mm256_mask_add_epi16(e, _mm256_cmpgt_epu16_mask(re, t), e, one);
    __m256i o = _mm256_add_epi16(qo, q);
    o = _mm256_mask_add_epi16(o, _mm256_cmpgt_epu16_mask(ro, t), o, one);
    return _mm256_packus_epi16(e, o);
}

// 32 pixels of one row. With a zero fourth byte the permutes zero it (and may overwrite either
// register they read, which saves copies); otherwise they take it from the index register.
template <bool kZeroAlpha>
COLOUR_AVX512 inline __m256i Pixels8(__m256i bg, __m256i idx, __m256i r)
{
    if (kZeroAlpha)
        return _mm256_maskz_permutex2var_epi8(kColourBytes, bg, idx, r);
    return _mm256_mask2_permutex2var_epi8(bg, idx, kColourBytes, r);
}

template <bool kZeroAlpha>
COLOUR_AVX512 inline void Row32(const uint8_t* pY, const Terms& t, const Constants& k,
                                uint8_t* pDst)
{
    const __m256i v = _mm256_loadu_si256((const __m256i*)pY);
    const __m256i e8 = _mm256_add_epi16(_mm256_maddubs_epi16(v, k.nEven8), k.nMinus128);
    const __m256i o8 = _mm256_add_epi16(_mm256_maddubs_epi16(v, k.nOdd8), k.nMinus128);
    const __m256i qe = _mm256_mulhi_epi16(e8, k.nLuma), re = _mm256_mullo_epi16(e8, k.nLuma);
    const __m256i qo = _mm256_mulhi_epi16(o8, k.nLuma), ro = _mm256_mullo_epi16(o8, k.nLuma);
    const __m256i b = Colour(qe, re, qo, ro, t.q[0], t.t[0], k.nOne);
    const __m256i g = Colour(qe, re, qo, ro, t.q[1], t.t[1], k.nOne);
    const __m256i r = Colour(qe, re, qo, ro, t.q[2], t.t[2], k.nOne);
    const __m256i bg0 = _mm256_permutex2var_epi8(b, k.anBlueGreen[0], g);
    const __m256i bg1 = _mm256_permutex2var_epi8(b, k.anBlueGreen[1], g);
    _mm256_storeu_si256((__m256i*)pDst, Pixels8<kZeroAlpha>(bg0, k.anPixels[0], r));
    _mm256_storeu_si256((__m256i*)(pDst + 32), Pixels8<kZeroAlpha>(bg0, k.anPixels[1], r));
    _mm256_storeu_si256((__m256i*)(pDst + 64), Pixels8<kZeroAlpha>(bg1, k.anPixels[2], r));
    _mm256_storeu_si256((__m256i*)(pDst + 96), Pixels8<kZeroAlpha>(bg1, k.anPixels[3], r));
}

// Blocks of 32 columns, both rows of the pair per block.
template <bool kZeroAlpha>
COLOUR_AVX512 inline void Blocks(const RowPairPointers& r, ptrdiff_t xStart, ptrdiff_t nBlocks,
                                 const Constants& k)
{
    for (ptrdiff_t i = 0; i < nBlocks; i++) {
        const ptrdiff_t x = xStart + 32 * i;
        const Terms t = ChromaTerms(Chroma8(r.pCb + x / 2), Chroma8(r.pCr + x / 2), k);
        Row32<kZeroAlpha>(r.pY0 + x, t, k, r.pDst0 + 4 * x);
        Row32<kZeroAlpha>(r.pY1 + x, t, k, r.pDst1 + 4 * x);
    }
}

template <bool kZeroAlpha>
COLOUR_AVX512 inline void RowPair(const RowPairPointers& r, ptrdiff_t nWidth, const Constants& k)
{
    const BlockPlan plan = PlanBlocks(r.pDst0, nWidth);
    if (plan.bHead)
        Blocks<kZeroAlpha>(r, 0, 1, k);
    Blocks<kZeroAlpha>(r, plan.x, plan.nBlocks, k);
    if (plan.bTail)
        Blocks<kZeroAlpha>(r, nWidth - 32, 1, k);
}

}  // namespace

COLOUR_AVX512 ptrdiff_t RowPairToRGB32_AVX512(const uint8_t* pY0, const uint8_t* pY1,
                                              const uint8_t* pCb, const uint8_t* pCr,
                                              uint8_t* pDst0, uint8_t* pDst1, ptrdiff_t nWidth,
                                              uint8_t nAlpha)
{
    if (nWidth < 32)
        return 0;
    Constants k;
    k.nEven8 = _mm256_set1_epi16(8);
    k.nOdd8 = _mm256_set1_epi16(8 << 8);
    k.nMinus128 = _mm256_set1_epi16(-128);
    k.nLuma = _mm256_set1_epi16(9535);
    k.nBlue = _mm256_set1_epi16(16531);
    k.nRed = _mm256_set1_epi16(13074);
    k.nGreenCb = _mm256_set1_epi16(-3203);
    k.nGreenCr = _mm256_set1_epi16(-6660);
    k.nOne = _mm256_set1_epi16(1);
    for (int h = 0; h < 2; h++)
        k.anBlueGreen[h] = _mm256_load_si256((const __m256i*)kPermute.abBlueGreen[h]);
    // The alpha value goes into the index bytes the mask leaves alone.
    const __m256i nAlphaBytes = _mm256_set1_epi32((int)((uint32_t)nAlpha << 24));
    for (int o = 0; o < 4; o++)
        k.anPixels[o] =
            _mm256_or_si256(_mm256_load_si256((const __m256i*)kPermute.abPixels[o]), nAlphaBytes);

    const RowPairPointers r = {pY0, pY1, pCb, pCr, pDst0, pDst1};
    if (nAlpha == 0)
        RowPair<true>(r, nWidth, k);
    else
        RowPair<false>(r, nWidth, k);
    return nWidth;
}

#endif
