// colour_cpu.cpp - processor features and the choice of kernels.
#include "colour_kernels.h"

#include <stdlib.h>

unsigned ColourCpuDetect(void)
{
    unsigned nFlags = 0;
#if defined(PAVO_COLOUR_X86) && (defined(__GNUC__) || defined(__clang__))
    // __builtin_cpu_supports also asks whether the operating system saves the AVX and AVX-512
    // registers.
    __builtin_cpu_init();
    // Each feature is tested on its own; the AVX-512 bit needs its BW, VL and VBMI parts together.
    if (__builtin_cpu_supports("sse2"))
        nFlags |= COLOUR_CPU_SSE2;
    if (__builtin_cpu_supports("avx2"))
        nFlags |= COLOUR_CPU_AVX2;
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi"))
        nFlags |= COLOUR_CPU_AVX512;
#endif
    return nFlags;
}

unsigned ColourCpuFlags(void)
{
    unsigned nFlags = ColourCpuDetect();
    // strtoul with base 0 accepts decimal, 0x hex or leading-0 octal; when nothing parses, the
    // flags stay unmasked; for example, 0x3 drops AVX-512.
    if (const char* pMask = getenv("PAVO_CPU_MASK")) {
        char* pEnd = nullptr;
        const unsigned long nMask = strtoul(pMask, &pEnd, 0);
        if (pEnd != pMask)
            nFlags &= (unsigned)nMask;
    }
    return nFlags;
}

ColourKernels ColourKernelsFor(unsigned nCpuFlags)
{
    // Starts from the portable set; the 24-bit row pair stays portable at every level.
    ColourKernels k = {RowPairToRGB32_C, RowPairToRGB24_C, Scale_C};
#if defined(PAVO_COLOUR_X86)
    if (nCpuFlags & COLOUR_CPU_SSE2) {
        k.pfnRowPairToRGB32 = RowPairToRGB32_SSE2;
        k.pfnScale = Scale_SSE2;
    }
    // Later tests overwrite earlier picks, so the highest level present wins.
    if (nCpuFlags & COLOUR_CPU_AVX2) {
        k.pfnRowPairToRGB32 = RowPairToRGB32_AVX2;
        k.pfnScale = Scale_AVX2;
    }
    // The AVX-512 row pair needs the AVX2 bit too; scaling stays at AVX2.
    if ((nCpuFlags & (COLOUR_CPU_AVX2 | COLOUR_CPU_AVX512)) == (COLOUR_CPU_AVX2 | COLOUR_CPU_AVX512))
        k.pfnRowPairToRGB32 = RowPairToRGB32_AVX512;
#else
    (void)nCpuFlags;
#endif
    return k;
}
