// Motion compensation with half-sample interpolation (ISO/IEC 14496-2, 7.6.2) and reference
// padding (7.6.4). Vectors may point anywhere: regions that reach past the padded border are
// fetched with clamped coordinates, which equals unlimited edge replication.
#include <cstring>

#include "colour.h"
#include "internal.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define PAVO_MPEG4_X86 1
#endif

namespace pavo::mpeg4 {
namespace {

inline int Clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Copies a (w x h) region at (ix, iy) of the plane into scratch with clamped coordinates.
__attribute__((noinline)) const uint8_t* FetchClamped(const Plane& p, int ix, int iy, int w, int h,
                                                      uint8_t* scratch) {
    for (int y = 0; y < h; ++y) {
        int sy = Clampi(iy + y, 0, p.height - 1);
        const uint8_t* row = p.origin + sy * p.stride;
        for (int x = 0; x < w; ++x) scratch[y * w + x] = row[Clampi(ix + x, 0, p.width - 1)];
    }
    return scratch;
}

// Returns a pointer to a (w x h) region at (ix, iy) of the plane, copying it into scratch with
// clamped coordinates when it does not lie inside the padded buffer.
inline const uint8_t* Fetch(const Plane& p, int ix, int iy, int w, int h, uint8_t* scratch, int* stride) {
    if (ix >= -p.border && iy >= -p.border && ix + w <= p.alloc_w + p.border &&
        iy + h <= p.alloc_h + p.border) {
        *stride = p.stride;
        return p.origin + iy * p.stride + ix;
    }
    *stride = w;
    return FetchClamped(p, ix, iy, w, h, scratch);
}

}  // namespace

namespace {

// Interpolation of a W-wide block from s (stride ss); W is a constant so the loops vectorise.
template <int W>
void InterpolateHalf(const uint8_t* s, int ss, int fx, int fy, int h, int rounding, uint8_t* dst, int ds) {
    if (!fx && !fy) {
        for (int r = 0; r < h; ++r) std::memcpy(dst + r * ds, s + r * ss, W);
    } else if (fx && !fy) {
        const int rc = 1 - rounding;
        for (int r = 0; r < h; ++r) {
            const uint8_t* a = s + r * ss;
            uint8_t* o = dst + r * ds;
            for (int c = 0; c < W; ++c) o[c] = uint8_t((a[c] + a[c + 1] + rc) >> 1);
        }
    } else if (!fx && fy) {
        const int rc = 1 - rounding;
        for (int r = 0; r < h; ++r) {
            const uint8_t* a = s + r * ss;
            const uint8_t* b = a + ss;
            uint8_t* o = dst + r * ds;
            for (int c = 0; c < W; ++c) o[c] = uint8_t((a[c] + b[c] + rc) >> 1);
        }
    } else {
        const int rc = 2 - rounding;
        for (int r = 0; r < h; ++r) {
            const uint8_t* a = s + r * ss;
            const uint8_t* b = a + ss;
            uint8_t* o = dst + r * ds;
            for (int c = 0; c < W; ++c) o[c] = uint8_t((a[c] + a[c + 1] + b[c] + b[c + 1] + rc) >> 2);
        }
    }
}

}  // namespace

#ifdef PAVO_MPEG4_X86
namespace {

// SSE2 version of InterpolateHalf: the same integer results (pavgb is (a + b + 1) >> 1; the
// other roundings are corrected or computed in 16 bits).
#define PAVO_SSE2 __attribute__((target("sse2")))

template <int W>
PAVO_SSE2 inline __m128i LoadRow(const uint8_t* p) {
    return W == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int W>
PAVO_SSE2 inline void StoreRow(uint8_t* p, __m128i v) {
    if (W == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

PAVO_SSE2 inline __m128i Average2(__m128i a, __m128i b, int rounding) {
    __m128i m = _mm_avg_epu8(a, b);
    if (rounding) m = _mm_sub_epi8(m, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    return m;
}

template <int W>
PAVO_SSE2 void InterpolateHalfSse2(const uint8_t* s, int ss, int fx, int fy, int h, int rounding, uint8_t* dst,
                                   int ds) {
    if (!fx && !fy) {
        for (int r = 0; r < h; ++r) std::memcpy(dst + r * ds, s + r * ss, W);
    } else if (fx && !fy) {
        for (int r = 0; r < h; ++r) {
            StoreRow<W>(dst + r * ds, Average2(LoadRow<W>(s + r * ss), LoadRow<W>(s + r * ss + 1), rounding));
        }
    } else if (!fx && fy) {
        for (int r = 0; r < h; ++r) {
            StoreRow<W>(dst + r * ds, Average2(LoadRow<W>(s + r * ss), LoadRow<W>(s + (r + 1) * ss), rounding));
        }
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i rc = _mm_set1_epi16(short(2 - rounding));
        for (int r = 0; r < h; ++r) {
            const uint8_t* a = s + r * ss;
            const uint8_t* b = a + ss;
            const __m128i va = LoadRow<W>(a), va1 = LoadRow<W>(a + 1), vb = LoadRow<W>(b), vb1 = LoadRow<W>(b + 1);
            __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(va1, zero)),
                                       _mm_add_epi16(_mm_unpacklo_epi8(vb, zero), _mm_unpacklo_epi8(vb1, zero)));
            lo = _mm_srli_epi16(_mm_add_epi16(lo, rc), 2);
            __m128i hi = zero;
            if (W == 16) {
                hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(va1, zero)),
                                   _mm_add_epi16(_mm_unpackhi_epi8(vb, zero), _mm_unpackhi_epi8(vb1, zero)));
                hi = _mm_srli_epi16(_mm_add_epi16(hi, rc), 2);
            }
            StoreRow<W>(dst + r * ds, _mm_packus_epi16(lo, hi));
        }
    }
}

}  // namespace
#endif

void PredictHalf(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, int rounding,
                 uint8_t* dst, int dst_stride, uint32_t cpu) {
    const int ix = x + (mvx >> 1), iy = y + (mvy >> 1);
    const int fx = mvx & 1, fy = mvy & 1;
    uint8_t scratch[17 * 17];
    int ss;
    const uint8_t* s = Fetch(ref, ix, iy, w + 1, h + 1, scratch, &ss);
#ifdef PAVO_MPEG4_X86
    if (cpu & kCpuSse2) {
        if (w == 16) InterpolateHalfSse2<16>(s, ss, fx, fy, h, rounding, dst, dst_stride);
        else InterpolateHalfSse2<8>(s, ss, fx, fy, h, rounding, dst, dst_stride);
        return;
    }
#else
    (void)cpu;
#endif
    if (w == 16) InterpolateHalf<16>(s, ss, fx, fy, h, rounding, dst, dst_stride);
    else InterpolateHalf<8>(s, ss, fx, fy, h, rounding, dst, dst_stride);
}

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Half-sample FIR of 7.6.2.1 on n + 1 samples s[0..n] (stride `step`), mirrored at both ends;
// out[i] lies between s[i] and s[i + 1].
inline void HalfFir(const uint8_t* s, int step, int n, int rounding, uint8_t* out, int out_step) {
    auto at = [&](int i) -> int {
        if (i < 0) i = -1 - i;
        else if (i > n) i = 2 * n + 1 - i;
        return s[i * step];
    };
    for (int i = 0; i < n; ++i) {
        int v = 160 * (at(i) + at(i + 1)) - 48 * (at(i - 1) + at(i + 2)) + 24 * (at(i - 2) + at(i + 3)) -
                8 * (at(i - 3) + at(i + 4));
        out[i * out_step] = Clip255((v + 128 - rounding) >> 8);
    }
}

}  // namespace

void PredictQuarter(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, int rounding,
                    uint8_t* dst, int dst_stride, uint32_t) {
    const int ix = x + (mvx >> 2), iy = y + (mvy >> 2);
    const int fx = mvx & 3, fy = mvy & 3;
    uint8_t scratch[17 * 17];
    int ss;
    const uint8_t* s = Fetch(ref, ix, iy, w + 1, h + 1, scratch, &ss);
    const int rc = 1 - rounding;
    // Horizontal step on rows 0..h: r[row][0..w-1].
    uint8_t r[17 * 16];
    uint8_t half[16];
    for (int row = 0; row <= h; ++row) {
        const uint8_t* p = s + row * ss;
        uint8_t* o = r + row * 16;
        if (fx == 0) {
            for (int i = 0; i < w; ++i) o[i] = p[i];
            continue;
        }
        HalfFir(p, 1, w, rounding, half, 1);
        for (int i = 0; i < w; ++i) {
            if (fx == 2) o[i] = half[i];
            else if (fx == 1) o[i] = uint8_t((p[i] + half[i] + rc) >> 1);
            else o[i] = uint8_t((p[i + 1] + half[i] + rc) >> 1);
        }
    }
    // Vertical step on the columns of r.
    for (int col = 0; col < w; ++col) {
        const uint8_t* c = r + col;
        if (fy == 0) {
            for (int j = 0; j < h; ++j) dst[j * dst_stride + col] = c[j * 16];
            continue;
        }
        HalfFir(c, 16, h, rounding, half, 1);
        for (int j = 0; j < h; ++j) {
            uint8_t v;
            if (fy == 2) v = half[j];
            else if (fy == 1) v = uint8_t((c[j * 16] + half[j] + rc) >> 1);
            else v = uint8_t((c[(j + 1) * 16] + half[j] + rc) >> 1);
            dst[j * dst_stride + col] = v;
        }
    }
}

void PadPlane(const Plane& p) {
    const int b = p.border;
    // Left and right of every picture row, across the whole allocated width.
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = p.origin + y * p.stride;
        std::memset(row - b, row[0], size_t(b));
        std::memset(row + p.width, row[p.width - 1], size_t(p.alloc_w + b - p.width));
    }
    // Rows above and below copy the first and last (already widened) rows.
    const uint8_t* top = p.origin - b;
    const uint8_t* bottom = p.origin + (p.height - 1) * p.stride - b;
    const size_t len = size_t(p.alloc_w + 2 * b);
    for (int y = 1; y <= b; ++y) std::memcpy(p.origin - y * p.stride - b, top, len);
    for (int y = p.height; y < p.alloc_h + b; ++y) std::memcpy(p.origin + y * p.stride - b, bottom, len);
}

}  // namespace pavo::mpeg4
