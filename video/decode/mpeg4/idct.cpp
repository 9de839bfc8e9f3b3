// Separable fixed-point inverse DCT. Basis values are cos(k*pi/16)/2 in units of 1/16384; the
// row pass keeps three fraction bits and both passes fit 32-bit arithmetic exactly for
// coefficients within +-2048, so the whole transform stays inside the IEEE 1180 error bounds
// (peak 1, mean square 0.06 per sample and 0.02 overall) and the SIMD version below computes
// the very same integers.
#include "idct.h"

#include <cstring>

#include "colour.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define PAVO_MPEG4_X86 1
#endif

namespace pavo::mpeg4 {
namespace {

constexpr int32_t C1 = 8035, C2 = 7568, C3 = 6811, C4 = 5793, C5 = 4551, C6 = 3135, C7 = 1598;

// One 8-point pass: in[k * step] -> out[n * step], result scaled by 16384 and shifted by `shift`.
// Inputs past N are known to be zero and left out (the sums are the same). With inputs within
// +-2048 the row pass stays below 43285 in magnitude and the column pass sums below 2^31, so
// 32-bit arithmetic is exact in both passes.
template <int N>
inline void Pass(const int32_t* in, int32_t* out, int step, int shift) {
    const int32_t f0 = in[0], f1 = in[step], f2 = in[2 * step], f3 = in[3 * step];
    const int32_t f4 = N > 4 ? in[4 * step] : 0, f5 = N > 4 ? in[5 * step] : 0;
    const int32_t f6 = N > 4 ? in[6 * step] : 0, f7 = N > 4 ? in[7 * step] : 0;
    const int32_t a = C4 * (f0 + f4), b = C4 * (f0 - f4);
    const int32_t c = C2 * f2 + C6 * f6, d = C6 * f2 - C2 * f6;
    const int32_t e0 = a + c, e3 = a - c, e1 = b + d, e2 = b - d;
    const int32_t o0 = C1 * f1 + C3 * f3 + C5 * f5 + C7 * f7;
    const int32_t o1 = C3 * f1 - C7 * f3 - C1 * f5 - C5 * f7;
    const int32_t o2 = C5 * f1 - C1 * f3 + C7 * f5 + C3 * f7;
    const int32_t o3 = C7 * f1 - C5 * f3 + C3 * f5 - C1 * f7;
    const int32_t r = int32_t(1) << (shift - 1);
    out[0] = (e0 + o0 + r) >> shift;
    out[7 * step] = (e0 - o0 + r) >> shift;
    out[step] = (e1 + o1 + r) >> shift;
    out[6 * step] = (e1 - o1 + r) >> shift;
    out[2 * step] = (e2 + o2 + r) >> shift;
    out[5 * step] = (e2 - o2 + r) >> shift;
    out[3 * step] = (e3 + o3 + r) >> shift;
    out[4 * step] = (e3 - o3 + r) >> shift;
}

// Bit 0: any of coefficients 1..3 of the row set; bit 1: any of 4..7.
inline int RowShape(const int16_t* row) {
    uint64_t lo, hi;
    std::memcpy(&lo, row, 8);
    std::memcpy(&hi, row + 4, 8);
    return ((lo >> 16) != 0 ? 1 : 0) | (hi != 0 ? 2 : 0);
}

// True when every coefficient but the first is zero (such blocks take the F0 / 8 rule).
inline bool DcOnly(const int16_t* block) {
    uint64_t acc = 0;
    for (int i = 0; i < 16; ++i) {
        uint64_t w;
        std::memcpy(&w, block + 4 * i, 8);
        acc |= i ? w : w >> 16;
    }
    return acc == 0;
}

inline void Transform(const int16_t* block, int32_t* out) {
    int shapes[8];
    int any = 0, low_rows = 0;
    for (int r = 0; r < 8; ++r) {
        shapes[r] = RowShape(block + r * 8);
        any |= shapes[r] | (r && block[r * 8] ? 4 : 0);
        if (r >= 4 && (shapes[r] || block[r * 8])) low_rows = 1;
    }
    if (!any) {
        // Every sample is F0 / 8; exact halves round towards zero.
        const int32_t f = block[0];
        const int32_t v = f >= 0 ? (f + 3) >> 3 : -((-f + 3) >> 3);
        for (int i = 0; i < 64; ++i) out[i] = v;
        return;
    }
    int32_t tmp[64];
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = block + r * 8;
        int32_t* t = tmp + r * 8;
        if (!shapes[r]) {
            // DC only: every output is F0 * C4 / 16384 with three fraction bits kept.
            const int32_t v = (C4 * row[0] + (1 << 10)) >> 11;
            for (int k = 0; k < 8; ++k) t[k] = v;
            continue;
        }
        int32_t in[8];
        for (int k = 0; k < 8; ++k) in[k] = row[k];
        if (shapes[r] & 2) Pass<8>(in, t, 1, 11);
        else Pass<4>(in, t, 1, 11);
    }
    if (low_rows) {
        for (int c = 0; c < 8; ++c) Pass<8>(tmp + c, out + c, 8, 17);
    } else {
        for (int c = 0; c < 8; ++c) Pass<4>(tmp + c, out + c, 8, 17);
    }
}

inline uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void IdctC(int16_t* block) {
    int32_t out[64];
    Transform(block, out);
    for (int i = 0; i < 64; ++i) {
        int32_t v = out[i];
        block[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}

void IdctPutC(int16_t* block, uint8_t* dst, int stride) {
    int32_t out[64];
    Transform(block, out);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = Clamp255(out[y * 8 + x]);
    }
}

void IdctAddC(int16_t* block, uint8_t* dst, int stride) {
    int32_t out[64];
    Transform(block, out);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = Clamp255(dst[y * stride + x] + out[y * 8 + x]);
    }
}

#ifdef PAVO_MPEG4_X86
namespace {

// AVX2 transform with the arithmetic of Transform, eight rows (then eight columns) at once: the
// block is transposed so that each 32-bit lane carries one row through the first pass, the
// intermediate is transposed back and each lane carries one column through the second.
#define PAVO_AVX2 __attribute__((target("avx2")))

PAVO_AVX2 inline __m256i Mul(__m256i a, int32_t c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }

template <int Shift>
PAVO_AVX2 inline void PassAvx2(const __m256i* f, __m256i* out) {
    const __m256i a = Mul(_mm256_add_epi32(f[0], f[4]), C4), b = Mul(_mm256_sub_epi32(f[0], f[4]), C4);
    const __m256i c = _mm256_add_epi32(Mul(f[2], C2), Mul(f[6], C6));
    const __m256i d = _mm256_sub_epi32(Mul(f[2], C6), Mul(f[6], C2));
    const __m256i e0 = _mm256_add_epi32(a, c), e3 = _mm256_sub_epi32(a, c);
    const __m256i e1 = _mm256_add_epi32(b, d), e2 = _mm256_sub_epi32(b, d);
    const __m256i o0 = _mm256_add_epi32(_mm256_add_epi32(Mul(f[1], C1), Mul(f[3], C3)),
                                        _mm256_add_epi32(Mul(f[5], C5), Mul(f[7], C7)));
    const __m256i o1 = _mm256_sub_epi32(_mm256_sub_epi32(Mul(f[1], C3), Mul(f[3], C7)),
                                        _mm256_add_epi32(Mul(f[5], C1), Mul(f[7], C5)));
    const __m256i o2 = _mm256_add_epi32(_mm256_sub_epi32(Mul(f[1], C5), Mul(f[3], C1)),
                                        _mm256_add_epi32(Mul(f[5], C7), Mul(f[7], C3)));
    const __m256i o3 = _mm256_sub_epi32(_mm256_add_epi32(_mm256_sub_epi32(Mul(f[1], C7), Mul(f[3], C5)), Mul(f[5], C3)),
                                        Mul(f[7], C1));
    const __m256i r = _mm256_set1_epi32(1 << (Shift - 1));
    const __m256i e0r = _mm256_add_epi32(e0, r), e1r = _mm256_add_epi32(e1, r);
    const __m256i e2r = _mm256_add_epi32(e2, r), e3r = _mm256_add_epi32(e3, r);
    out[0] = _mm256_srai_epi32(_mm256_add_epi32(e0r, o0), Shift);
    out[7] = _mm256_srai_epi32(_mm256_sub_epi32(e0r, o0), Shift);
    out[1] = _mm256_srai_epi32(_mm256_add_epi32(e1r, o1), Shift);
    out[6] = _mm256_srai_epi32(_mm256_sub_epi32(e1r, o1), Shift);
    out[2] = _mm256_srai_epi32(_mm256_add_epi32(e2r, o2), Shift);
    out[5] = _mm256_srai_epi32(_mm256_sub_epi32(e2r, o2), Shift);
    out[3] = _mm256_srai_epi32(_mm256_add_epi32(e3r, o3), Shift);
    out[4] = _mm256_srai_epi32(_mm256_sub_epi32(e3r, o3), Shift);
}

// out[m] lane c = sample (m, c), 32 bits.
PAVO_AVX2 void TransformAvx2(const int16_t* block, __m256i* out) {
    const __m128i* in = reinterpret_cast<const __m128i*>(block);
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(in + i);
    // 16-bit transpose: c[k] lane j = coefficient k of row j.
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    __m256i f[8], t[8];
    f[0] = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(b0, b4));
    f[1] = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(b0, b4));
    f[2] = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(b1, b5));
    f[3] = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(b1, b5));
    f[4] = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(b2, b6));
    f[5] = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(b2, b6));
    f[6] = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(b3, b7));
    f[7] = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(b3, b7));
    PassAvx2<11>(f, t);  // t[n] lane j = row pass output n of row j
    // 32-bit transpose: f[k] lane c = row pass output c of row k.
    const __m256i u0 = _mm256_unpacklo_epi32(t[0], t[1]), u1 = _mm256_unpackhi_epi32(t[0], t[1]);
    const __m256i u2 = _mm256_unpacklo_epi32(t[2], t[3]), u3 = _mm256_unpackhi_epi32(t[2], t[3]);
    const __m256i u4 = _mm256_unpacklo_epi32(t[4], t[5]), u5 = _mm256_unpackhi_epi32(t[4], t[5]);
    const __m256i u6 = _mm256_unpacklo_epi32(t[6], t[7]), u7 = _mm256_unpackhi_epi32(t[6], t[7]);
    const __m256i v0 = _mm256_unpacklo_epi64(u0, u2), v1 = _mm256_unpackhi_epi64(u0, u2);
    const __m256i v2 = _mm256_unpacklo_epi64(u1, u3), v3 = _mm256_unpackhi_epi64(u1, u3);
    const __m256i v4 = _mm256_unpacklo_epi64(u4, u6), v5 = _mm256_unpackhi_epi64(u4, u6);
    const __m256i v6 = _mm256_unpacklo_epi64(u5, u7), v7 = _mm256_unpackhi_epi64(u5, u7);
    f[0] = _mm256_permute2x128_si256(v0, v4, 0x20);
    f[4] = _mm256_permute2x128_si256(v0, v4, 0x31);
    f[1] = _mm256_permute2x128_si256(v1, v5, 0x20);
    f[5] = _mm256_permute2x128_si256(v1, v5, 0x31);
    f[2] = _mm256_permute2x128_si256(v2, v6, 0x20);
    f[6] = _mm256_permute2x128_si256(v2, v6, 0x31);
    f[3] = _mm256_permute2x128_si256(v3, v7, 0x20);
    f[7] = _mm256_permute2x128_si256(v3, v7, 0x31);
    PassAvx2<17>(f, out);
}

// Row m as eight 16-bit samples, saturated as IdctC clamps.
PAVO_AVX2 inline __m128i Row16(__m256i v) {
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

PAVO_AVX2 void IdctAvx2(int16_t* block) {
    __m256i out[8];
    TransformAvx2(block, out);
    for (int m = 0; m < 8; ++m) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * m), Row16(out[m]));
}

PAVO_AVX2 void IdctPutAvx2(const int16_t* block, uint8_t* dst, int stride) {
    __m256i out[8];
    TransformAvx2(block, out);
    for (int m = 0; m < 8; ++m) {
        const __m128i s = Row16(out[m]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + m * stride), _mm_packus_epi16(s, s));
    }
}

// Samples stay within +-16384, so the 16-bit sums with the prediction are exact.
PAVO_AVX2 void IdctAddAvx2(const int16_t* block, uint8_t* dst, int stride) {
    __m256i out[8];
    TransformAvx2(block, out);
    const __m128i zero = _mm_setzero_si128();
    for (int m = 0; m < 8; ++m) {
        uint8_t* d = dst + m * stride;
        const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
        const __m128i s = _mm_add_epi16(Row16(out[m]), p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(s, s));
    }
}

// Blocks with only a DC coefficient add one value to the prediction: a saturating byte add or
// subtract gives the clamped sums directly.
__attribute__((target("sse2"))) void DcAddSse2(int16_t dc, uint8_t* dst, int stride) {
    const int32_t f = dc;
    const int32_t v = f >= 0 ? (f + 3) >> 3 : -((-f + 3) >> 3);
    const int32_t m = v < 0 ? -v : v;
    const __m128i k = _mm_set1_epi8(char(m > 255 ? 255 : m));
    for (int y = 0; y < 8; ++y) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + y * stride);
        const __m128i d = _mm_loadl_epi64(p);
        _mm_storel_epi64(p, v >= 0 ? _mm_adds_epu8(d, k) : _mm_subs_epu8(d, k));
    }
}

}  // namespace
#endif

void Idct(int16_t* block, uint32_t cpu) {
#ifdef PAVO_MPEG4_X86
    if ((cpu & kCpuAvx2) && !DcOnly(block)) return IdctAvx2(block);
#endif
    (void)cpu;
    IdctC(block);
}

void IdctPut(int16_t* block, uint8_t* dst, int stride, uint32_t cpu) {
#ifdef PAVO_MPEG4_X86
    if ((cpu & kCpuAvx2) && !DcOnly(block)) return IdctPutAvx2(block, dst, stride);
#endif
    (void)cpu;
    IdctPutC(block, dst, stride);
}

void IdctAdd(int16_t* block, uint8_t* dst, int stride, uint32_t cpu) {
#ifdef PAVO_MPEG4_X86
    if (cpu & kCpuSse2) {
        if (DcOnly(block)) return DcAddSse2(block[0], dst, stride);
        if (cpu & kCpuAvx2) return IdctAddAvx2(block, dst, stride);
    }
#endif
    (void)cpu;
    IdctAddC(block, dst, stride);
}

}  // namespace pavo::mpeg4
