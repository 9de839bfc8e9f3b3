/*
 * Converts a decoded planar YUV picture (a luma plane and two chroma planes, each chroma sample
 * serving a pair of pixels across and a pair of rows down) into packed RGB, packed YUV or planar
 * output. ConvertPicture is the entry point: it copies planes for I420 and YV12, interleaves bytes
 * for YUY2 and UYVY, and for the RGB layouts takes row converters from RowsFor, chosen by the
 * feature bits that CpuFeatures reports. The portable, SSE2 and AVX2 BGRA routines use the same
 * fixed-point arithmetic and clamping, so they give the same bytes.
 */
#include "colour.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define PAVO_MPEG4_X86 1
#endif

namespace pavo::mpeg4 {
namespace {

// The fixed-point sums below fall outside 0..255 for saturated colours, so every channel is
// clamped.
inline uint8_t Sat(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One output pixel in each layout.
template <int Layout>
inline void Store(uint8_t* o, uint8_t r, uint8_t g, uint8_t b) {
    // Layout is a template constant, so each instantiation keeps only its own branch; the 16-bit
    // layouts store the pixel low byte first.
    if (Layout == kLayoutBgra) {
        o[0] = b; o[1] = g; o[2] = r; o[3] = 255;
    } else if (Layout == kLayoutBgr) {
        o[0] = b; o[1] = g; o[2] = r;
    } else if (Layout == kLayoutRgb555) {
        const unsigned p = unsigned((r & 0xF8) << 7) | unsigned((g & 0xF8) << 2) | unsigned(b >> 3);
        o[0] = uint8_t(p); o[1] = uint8_t(p >> 8);
    } else {
        const unsigned p = unsigned((r & 0xF8) << 8) | unsigned((g & 0xFC) << 3) | unsigned(b >> 3);
        o[0] = uint8_t(p); o[1] = uint8_t(p >> 8);
    }
}

// Portable row converter: each chroma pair serves two luma samples.
template <int Layout>
void RowC(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out) {
    constexpr int bpp = Layout == kLayoutBgra ? 4 : Layout == kLayoutBgr ? 3 : 2;
    // Each step handles a pixel pair sharing chroma x / 2; n drops to 1 on the last pixel of an
    // odd width so nothing past width is read or written.
    for (int x = 0; x < width; x += 2) {
        const int cb = u[x >> 1] - 128, cr = v[x >> 1] - 128;
        // Coefficients are scaled by 8192 and undone by >> 13; with Y = 235 and Cb = Cr = 128, yy
        // = 9576 * 219 = 2097144, which shifts to 255, while Y = 16 gives 0.
        const int rc = 13123 * cr, gc = -3218 * cb - 6686 * cr, bc = 16591 * cb;
        const int n = x + 1 < width ? 2 : 1;
        for (int k = 0; k < n; ++k) {
            const int yy = 9576 * (y[x + k] - 16);
            Store<Layout>(out + (x + k) * bpp, Sat((yy + rc) >> 13), Sat((yy + gc) >> 13), Sat((yy + bc) >> 13));
        }
    }
}

#ifdef PAVO_MPEG4_X86
// SSE2 BGRA rows, 8 pixels at a time with the same 32-bit arithmetic as RowC; the tail goes
// through the portable row.
__attribute__((target("sse2"))) void RowBgraSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                                                  uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k16 = _mm_set1_epi16(16), k128 = _mm_set1_epi16(128);
    // Coefficient pairs for pmaddwd: (Y, Cr) -> R, (Y, Cb) -> B and G, (Cr, 0) -> G.
    const __m128i kYR = _mm_set1_epi32(int(uint32_t(13123) << 16 | 9576u));
    const __m128i kYB = _mm_set1_epi32(int(uint32_t(16591) << 16 | 9576u));
    // pmaddwd adds the products of the low and high halves of each 32-bit pair, so (y, c) times
    // (9576, 13123) gives 9576*y + 13123*cr; negative coefficients are stored as 16-bit two's
    // complement.
    const __m128i kYG = _mm_set1_epi32(int(uint32_t(uint16_t(-3218)) << 16 | 9576u));
    // Cr paired with 0 times (-6686, 0) gives the green Cr term, added to the (Y, Cb) product to
    // match gc in RowC.
    const __m128i kCrG = _mm_set1_epi32(int(uint32_t(uint16_t(-6686))));
    const __m128i alpha = _mm_set1_epi8(char(0xFF));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i yv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero), k16);
        int32_t u4, v4;
        // Eight pixels need four Cb and four Cr bytes, starting at chroma index x / 2.
        std::memcpy(&u4, u + (x >> 1), 4);
        std::memcpy(&v4, v + (x >> 1), 4);
        __m128i uv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero);
        __m128i vv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero);
        uv = _mm_sub_epi16(_mm_unpacklo_epi16(uv, uv), k128);  // each chroma sample twice
        vv = _mm_sub_epi16(_mm_unpacklo_epi16(vv, vv), k128);
        __m128i px[2];
        for (int h = 0; h < 2; ++h) {
            // The low half covers pixels 0-3 and the high half 4-7; after the duplication each Y
            // lane sits next to its own chroma.
            const __m128i ycr = h ? _mm_unpackhi_epi16(yv, vv) : _mm_unpacklo_epi16(yv, vv);
            const __m128i ycb = h ? _mm_unpackhi_epi16(yv, uv) : _mm_unpacklo_epi16(yv, uv);
            const __m128i cr0 = h ? _mm_unpackhi_epi16(vv, zero) : _mm_unpacklo_epi16(vv, zero);
            const __m128i r = _mm_srai_epi32(_mm_madd_epi16(ycr, kYR), 13);
            const __m128i b = _mm_srai_epi32(_mm_madd_epi16(ycb, kYB), 13);
            const __m128i g = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ycb, kYG), _mm_madd_epi16(cr0, kCrG)), 13);
            // The saturating packs clamp to 0..255 as Sat does, because every sum shifted by 13
            // fits in 16 bits.
            const __m128i bgu = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, r));  // b0-3 g0-3 r0-3 r0-3
            const __m128i bgl = _mm_unpacklo_epi8(bgu, _mm_srli_si128(bgu, 4));               // b0 g0 b1 g1 ...
            const __m128i rax = _mm_unpacklo_epi8(_mm_srli_si128(bgu, 8), alpha);             // r0 ff r1 ff ...
            // Interleaving the B/G byte pairs with the R/FF pairs gives b g r ff for four pixels.
            px[h] = _mm_unpacklo_epi16(bgl, rax);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), px[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4 + 16), px[1]);
    }
    // x is a multiple of 8 here, so the tail's chroma starts exactly at x / 2.
    if (x < width) RowC<kLayoutBgra>(y + x, u + (x >> 1), v + (x >> 1), width - x, out + x * 4);
}

// AVX2 BGRA, 16 pixels at a time with the arithmetic of RowC (lane 0 of the 256-bit registers
// carries pixels 0-7, lane 1 pixels 8-15), on one row or on two rows that share their chroma
// (rows y and y + ys written to out and out + os).
template <int Rows>
__attribute__((target("avx2"))) void RowsBgraAvx2(const uint8_t* y, std::ptrdiff_t ys, const uint8_t* u,
                                                   const uint8_t* v, int width, uint8_t* out, std::ptrdiff_t os) {
    const __m256i k16 = _mm256_set1_epi16(16), k128 = _mm256_set1_epi16(128);
    const __m256i kYR = _mm256_set1_epi32(int(uint32_t(13123) << 16 | 9576u));
    const __m256i kYB = _mm256_set1_epi32(int(uint32_t(16591) << 16 | 9576u));
    const __m256i kYG = _mm256_set1_epi32(int(uint32_t(uint16_t(-3218)) << 16 | 9576u));
    const __m256i kCrG = _mm256_set1_epi32(int(uint32_t(uint16_t(-6686))));
    const __m256i alpha16 = _mm256_set1_epi16(255);
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + (x >> 1)));
        const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + (x >> 1)));
        // Duplicating the eight chroma bytes before widening puts chroma for pixels 0-7 in lane 0
        // and 8-15 in lane 1, matching the Y layout.
        const __m256i uv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)), k128);
        const __m256i vv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), k128);
        // The Cr-with-zero pairs depend only on chroma, so they are built once and reused for both
        // rows.
        const __m256i cr0[2] = {_mm256_unpacklo_epi16(vv, zero), _mm256_unpackhi_epi16(vv, zero)};
        for (int row = 0; row < Rows; ++row) {
            const __m256i yv = _mm256_sub_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + row * ys + x))), k16);
            __m256i r[2], g[2], b[2];
            for (int h = 0; h < 2; ++h) {
                const __m256i ycr = h ? _mm256_unpackhi_epi16(yv, vv) : _mm256_unpacklo_epi16(yv, vv);
                const __m256i ycb = h ? _mm256_unpackhi_epi16(yv, uv) : _mm256_unpacklo_epi16(yv, uv);
                // The in-lane unpacks make h = 0 cover pixels 0-3 and 8-11, and h = 1 pixels 4-7
                // and 12-15.
                r[h] = _mm256_srai_epi32(_mm256_madd_epi16(ycr, kYR), 13);
                b[h] = _mm256_srai_epi32(_mm256_madd_epi16(ycb, kYB), 13);
                g[h] = _mm256_srai_epi32(
                    _mm256_add_epi32(_mm256_madd_epi16(ycb, kYG), _mm256_madd_epi16(cr0[h], kCrG)), 13);
            }
            // Per lane: b0-7 g0-7 and r0-7 ff x 8 as bytes, then interleaved to b g r ff.
            const __m256i bg = _mm256_packus_epi16(_mm256_packs_epi32(b[0], b[1]), _mm256_packs_epi32(g[0], g[1]));
            const __m256i ra = _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), alpha16);
            const __m256i br = _mm256_unpacklo_epi8(bg, ra), ga = _mm256_unpackhi_epi8(bg, ra);
            const __m256i p0 = _mm256_unpacklo_epi8(br, ga), p1 = _mm256_unpackhi_epi8(br, ga);
            uint8_t* o = out + row * os + x * 4;
            // 0x20 joins the low lanes of p0 and p1 (pixels 0-7), 0x31 the high lanes (pixels
            // 8-15), restoring pixel order.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute2x128_si256(p0, p1, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_permute2x128_si256(p0, p1, 0x31));
        }
    }
    // The last fewer than 16 pixels go through the SSE2 row, which hands its own last fewer than 8
    // to RowC.
    if (x < width) {
        for (int row = 0; row < Rows; ++row) {
            RowBgraSse2(y + row * ys + x, u + (x >> 1), v + (x >> 1), width - x, out + row * os + x * 4);
        }
    }
}

void RowBgraAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out) {
    RowsBgraAvx2<1>(y, 0, u, v, width, out, 0);
}

#endif

using RowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int, uint8_t*);

struct RowTable {
    RowFn rgb[4];
};

// The packed RGB row converters for `cpu`, by layout 0 to 3.
RowTable RowsFor(uint32_t cpu) {
    RowTable t = {{RowC<kLayoutBgra>, RowC<kLayoutBgr>, RowC<kLayoutRgb555>, RowC<kLayoutRgb565>}};
#ifdef PAVO_MPEG4_X86
    // The AVX2 converter is chosen only when SSE2 is reported too; only BGRA has vector versions.
    if (cpu & kCpuSse2) t.rgb[kLayoutBgra] = (cpu & kCpuAvx2) ? RowBgraAvx2 : RowBgraSse2;
#else
    (void)cpu;
#endif
    return t;
}

}  // namespace

uint32_t CpuFeatures() {
    uint32_t f = 0;
#ifdef PAVO_MPEG4_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) f |= kCpuSse2;
    if (__builtin_cpu_supports("avx2")) f |= kCpuAvx2;
#endif
    // The mask can only clear bits: PAVO_CPU_MASK=0 forces the portable routines, and a value
    // strtoul cannot parse also reads as 0.
    if (const char* mask = std::getenv("PAVO_CPU_MASK")) f &= uint32_t(std::strtoul(mask, nullptr, 0));
    return f;
}

void ConvertRow(int layout, uint32_t cpu, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out) {
    // layout & 3 keeps the index within the table's four entries.
    RowsFor(cpu).rgb[layout & 3](y, u, v, width, out);
}

int BytesPerPixel(int layout) {
    switch (layout) {
        case kLayoutBgra: return 4;
        case kLayoutBgr: return 3;
        // Packed YUV layouts take two bytes per pixel; planar layouts and unknown codes give 0.
        case kLayoutRgb555: case kLayoutRgb565: case kLayoutYuy2: case kLayoutUyvy: return 2;
        default: return 0;
    }
}

void YuvToRgb(int y, int cb, int cr, uint8_t* r, uint8_t* g, uint8_t* b) {
    const int yy = 9576 * (y - 16);
    *r = Sat((yy + 13123 * (cr - 128)) >> 13);
    *g = Sat((yy - 3218 * (cb - 128) - 6686 * (cr - 128)) >> 13);
    *b = Sat((yy + 16591 * (cb - 128)) >> 13);
}

void ConvertPicture(const YuvPicture& src, int layout, uint8_t* dst, int dst_stride, uint32_t cpu) {
    const int w = src.width, h = src.height;
    if (layout == kLayoutI420 || layout == kLayoutYv12) {
        // Chroma planes are half size rounded up, at half the destination stride; with w = 5 and h
        // = 3 each is 3 x 2.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2, cs = dst_stride / 2;
        uint8_t* out = dst;
        for (int r = 0; r < h; ++r) std::memcpy(out + size_t(r) * size_t(dst_stride), src.plane[0] + r * src.stride[0], size_t(w));
        out += size_t(dst_stride) * size_t(h);
        // I420 writes plane 1 before plane 2, YV12 the reverse.
        const int first = layout == kLayoutI420 ? 1 : 2;
        for (int p = 0; p < 2; ++p) {
            const int c = p == 0 ? first : 3 - first;
            for (int r = 0; r < ch; ++r) std::memcpy(out + size_t(r) * size_t(cs), src.plane[c] + r * src.stride[c], size_t(cw));
            out += size_t(cs) * size_t(ch);
        }
        return;
    }
    const RowTable t = RowsFor(cpu);
#ifdef PAVO_MPEG4_X86
    // The two-row AVX2 path needs the same two feature bits that RowsFor tests.
    if (layout == kLayoutBgra && (cpu & kCpuSse2) && (cpu & kCpuAvx2)) {
        // Row pairs share a chroma row.
        for (int r = 0; r < h; r += 2) {
            const uint8_t* y = src.plane[0] + r * src.stride[0];
            const uint8_t* u = src.plane[1] + (r >> 1) * src.stride[1];
            const uint8_t* v = src.plane[2] + (r >> 1) * src.stride[2];
            uint8_t* out = dst + std::ptrdiff_t(r) * dst_stride;
            // A last unpaired row of an odd height goes through the one-row form.
            if (r + 1 < h) RowsBgraAvx2<2>(y, src.stride[0], u, v, w, out, dst_stride);
            else RowBgraAvx2(y, u, v, w, out);
        }
        return;
    }
#endif
    for (int r = 0; r < h; ++r) {
        const uint8_t* y = src.plane[0] + r * src.stride[0];
        // Row r uses chroma row r / 2, so each chroma row serves two luma rows.
        const uint8_t* u = src.plane[1] + (r >> 1) * src.stride[1];
        const uint8_t* v = src.plane[2] + (r >> 1) * src.stride[2];
        uint8_t* out = dst + std::ptrdiff_t(r) * dst_stride;
        if (layout == kLayoutYuy2 || layout == kLayoutUyvy) {
            const bool yfirst = layout == kLayoutYuy2;
            for (int x = 0; x < w; x += 2) {
                // For an odd width the last pair repeats its only Y sample.
                const uint8_t y0 = y[x], y1 = x + 1 < w ? y[x + 1] : y[x];
                const uint8_t cu = u[x >> 1], cv = v[x >> 1];
                uint8_t* o = out + 2 * x;
                if (yfirst) { o[0] = y0; o[1] = cu; o[2] = y1; o[3] = cv; }
                else { o[0] = cu; o[1] = y0; o[2] = cv; o[3] = y1; }
            }
            continue;
        }
        t.rgb[layout & 3](y, u, v, w, out);
    }
}

}  // namespace pavo::mpeg4
