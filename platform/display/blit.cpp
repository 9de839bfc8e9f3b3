// Row kernels of the blitter: nearest-neighbour stretch and source colour key, portable and
// SSE2 forms.
#include "blit.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#  include <cpuid.h>
#  include <immintrin.h>
// The SIMD kernels and CPU detection exist only on x86 builds; elsewhere only the portable kernels
// are compiled.
#  define PAVO_BLIT_X86 1
#endif

namespace pavo::display {
namespace {

// Copies B bytes into the low bytes of a zeroed DWORD. For B = 3, the bytes 12 34 56 give
// 0x00563412, with the top byte left 0.
template <int B>
inline DWORD Load(const BYTE* p) {
    DWORD v = 0;
    std::memcpy(&v, p, B);  // little-endian: the pixel's bytes in order
    return v;
}

// Pixel i of the destination is source pixel xoff[i], so xoff {0, 0, 1, 1} doubles a row's width.
// The size_t cast keeps the offset product out of int arithmetic.
template <int B>
void StretchRow(BYTE* d, const BYTE* s, const int32_t* xoff, int n) {
    for (int i = 0; i < n; ++i) std::memcpy(d + i * B, s + size_t(xoff[i]) * B, B);
}

// A pixel whose masked value lies in [lo, hi] is skipped, so the destination pixel shows through.
// With lo = hi = 0 and mask 0x00FFFFFF, a 4-byte pixel 0xFF000000 masks to 0 and is not copied.
template <int B>
void KeyRow(BYTE* d, const BYTE* s, int n, DWORD lo, DWORD hi, DWORD mask) {
    for (int i = 0; i < n; ++i) {
        DWORD v = Load<B>(s + i * B) & mask;
        if (v < lo || v > hi) std::memcpy(d + i * B, s + i * B, B);
    }
}

// Keying is tested on the stretched source pixel, the one xoff selects, not on pixel i of the
// source row.
template <int B>
void KeyStretchRow(BYTE* d, const BYTE* s, const int32_t* xoff, int n, DWORD lo, DWORD hi, DWORD mask) {
    for (int i = 0; i < n; ++i) {
        const BYTE* p = s + size_t(xoff[i]) * B;
        DWORD v = Load<B>(p) & mask;
        if (v < lo || v > hi) std::memcpy(d + i * B, p, B);
    }
}

// Slot i holds the kernel for i bytes per pixel; slot 0 stays value-initialised.
BlitKernels MakePortable() {
    BlitKernels k{};
    k.stretch_row[1] = StretchRow<1>;
    k.stretch_row[2] = StretchRow<2>;
    k.stretch_row[3] = StretchRow<3>;
    k.stretch_row[4] = StretchRow<4>;
    k.key_row[1] = KeyRow<1>;
    k.key_row[2] = KeyRow<2>;
    k.key_row[3] = KeyRow<3>;
    k.key_row[4] = KeyRow<4>;
    k.key_stretch_row[1] = KeyStretchRow<1>;
    k.key_stretch_row[2] = KeyStretchRow<2>;
    k.key_stretch_row[3] = KeyStretchRow<3>;
    k.key_stretch_row[4] = KeyStretchRow<4>;
    return k;
}

#ifdef PAVO_BLIT_X86
// 32-bit keyed copy, four pixels at a time. A single key value (lo == hi, the common case)
// is a compare for equality; a range goes to the portable row.
__attribute__((target("sse2"))) void KeyRow32Sse2(BYTE* d, const BYTE* s, int n, DWORD lo, DWORD hi,
                                                  DWORD mask) {
    // The vector path handles only one exact key that lies inside the mask. A range, or a key with
    // bits outside the mask, takes the portable row for the whole row.
    if (lo != hi || (lo & ~mask) != 0) {
        KeyRow<4>(d, s, n, lo, hi, mask);
        return;
    }
    const __m128i vkey = _mm_set1_epi32(int(lo));
    const __m128i vmask = _mm_set1_epi32(int(mask));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        // Each lane becomes all ones where the masked pixel equals the key and zero elsewhere.
        __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(src, vmask), vkey);
        // Key hits keep the loaded destination pixel and all others take the source pixel, so the
        // whole 16 bytes can be stored back.
        __m128i out = _mm_or_si128(_mm_and_si128(hit, dst), _mm_andnot_si128(hit, src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), out);
    }
    // The portable row finishes the 0 to 3 leftover pixels: n = 10 runs two vector steps over 8
    // pixels, then 2 in the tail.
    KeyRow<4>(d + 4 * i, s + 4 * i, n - i, lo, hi, mask);
}

// 16-bit keyed copy, eight pixels at a time.
__attribute__((target("sse2"))) void KeyRow16Sse2(BYTE* d, const BYTE* s, int n, DWORD lo, DWORD hi,
                                                  DWORD mask) {
    if (lo != hi || (lo & ~mask) != 0) {
        KeyRow<2>(d, s, n, lo, hi, mask);
        return;
    }
    // Only the low 16 bits of key and mask are used, matching the 2-byte values Load<2> produces.
    const __m128i vkey = _mm_set1_epi16(short(lo));
    const __m128i vmask = _mm_set1_epi16(short(mask));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
        __m128i hit = _mm_cmpeq_epi16(_mm_and_si128(src, vmask), vkey);
        __m128i out = _mm_or_si128(_mm_and_si128(hit, dst), _mm_andnot_si128(hit, src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), out);
    }
    KeyRow<2>(d + 2 * i, s + 2 * i, n - i, lo, hi, mask);
}

// The same with 256-bit vectors: eight 32-bit or sixteen 16-bit pixels at a time.
__attribute__((target("avx2"))) void KeyRow32Avx2(BYTE* d, const BYTE* s, int n, DWORD lo, DWORD hi,
                                                  DWORD mask) {
    if (lo != hi || (lo & ~mask) != 0) {
        KeyRow<4>(d, s, n, lo, hi, mask);
        return;
    }
    const __m256i vkey = _mm256_set1_epi32(int(lo));
    const __m256i vmask = _mm256_set1_epi32(int(mask));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
        __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(src, vmask), vkey);
        // blendv takes destination bytes where the hit byte's top bit is set. Hit lanes are all
        // ones or all zeros, so whole pixels are chosen.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_blendv_epi8(src, dst, hit));
    }
    KeyRow<4>(d + 4 * i, s + 4 * i, n - i, lo, hi, mask);
}

__attribute__((target("avx2"))) void KeyRow16Avx2(BYTE* d, const BYTE* s, int n, DWORD lo, DWORD hi,
                                                  DWORD mask) {
    if (lo != hi || (lo & ~mask) != 0) {
        KeyRow<2>(d, s, n, lo, hi, mask);
        return;
    }
    const __m256i vkey = _mm256_set1_epi16(short(lo));
    const __m256i vmask = _mm256_set1_epi16(short(mask));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
        __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * i));
        __m256i hit = _mm256_cmpeq_epi16(_mm256_and_si256(src, vmask), vkey);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), _mm256_blendv_epi8(src, dst, hit));
    }
    KeyRow<2>(d + 2 * i, s + 2 * i, n - i, lo, hi, mask);
}
#endif

}  // namespace

// Built once, on first call, and shared afterwards.
const BlitKernels& PortableBlitKernels() {
    static const BlitKernels k = MakePortable();
    return k;
}

unsigned DetectCpuFeatures() {
    unsigned f = 0;
#ifdef PAVO_BLIT_X86
    unsigned a, b, c, d;
    // SSE2 comes from the EDX bit of cpuid leaf 1. AVX2 comes from the compiler's runtime check
    // below.
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2)) f |= kCpuSse2;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) f |= kCpuAvx2;
#endif
    return f;
}

// Only the 2- and 4-byte keyed rows are replaced, with AVX2 overriding SSE2 when both bits are
// set. Stretch rows, keyed stretch rows, and 1- and 3-byte rows stay portable.
BlitKernels BlitKernelsFor(unsigned cpu_features) {
    BlitKernels k = PortableBlitKernels();
#ifdef PAVO_BLIT_X86
    if (cpu_features & kCpuSse2) {
        k.key_row[4] = KeyRow32Sse2;
        k.key_row[2] = KeyRow16Sse2;
    }
    if (cpu_features & kCpuAvx2) {
        k.key_row[4] = KeyRow32Avx2;
        k.key_row[2] = KeyRow16Avx2;
    }
#else
    (void)cpu_features;
#endif
    return k;
}

// The choice is made once per process; later changes to the environment have no effect.
const BlitKernels& ActiveBlitKernels() {
    static const BlitKernels k = [] {
        unsigned f = DetectCpuFeatures();
        // The mask can only clear detected features, never add them. strtoul with base 0 accepts
        // hex such as 0x1, and a value of 0, or text that does not parse, forces the portable
        // kernels.
        if (const char* env = std::getenv("PAVO_CPU_MASK")) f &= unsigned(std::strtoul(env, nullptr, 0));
        return BlitKernelsFor(f);
    }();
    return k;
}

}  // namespace pavo::display
