// Colour conversions beside libyuv on the same pictures, in one run:
//  - the display path's scaled conversion, 1920 x 1080 -> 640 x 480 (nearest neighbour), against
//    libyuv's fastest way to the same picture: I420Scale with kFilterNone, then I420ToARGB;
//  - the exported 32-bit conversion at 1920 x 1080 against libyuv's I420ToARGB.
// Each Pavo benchmark runs at every kernel level the processor has (argument: the
// PAVO_CPU_MASK bits); the ratio to report is libyuv's time over Pavo's best time. On a shared
// machine, interleave the repetitions so that both sides see the same conditions:
//   colour_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "colorspace.h"
#include "colour_kernels.h"
#include "libyuv/convert_argb.h"
#include "libyuv/scale.h"

#if defined(COLOUR_BENCH_EXPORT)
#include "pavo.h"
#endif

namespace {

const int kSrcW = 1920, kSrcH = 1080, kDstW = 640, kDstH = 480;

// A camera-like picture: smooth gradients with some texture, so that neither side profits
// from uniform input.
struct Picture {
    std::vector<uint8_t> y, u, v;
    Picture() : y((size_t)kSrcW * kSrcH), u((size_t)kSrcW / 2 * kSrcH / 2), v(u.size())
    {
        uint32_t s = 12345;
        for (int j = 0; j < kSrcH; j++)
            for (int i = 0; i < kSrcW; i++) {
                s = s * 1103515245u + 12345u;
                y[(size_t)j * kSrcW + i] = (uint8_t)(16 + (i * 219 / kSrcW + j * 37 / kSrcH) % 220 + (s >> 29));
            }
        for (int j = 0; j < kSrcH / 2; j++)
            for (int i = 0; i < kSrcW / 2; i++) {
                u[(size_t)j * kSrcW / 2 + i] = (uint8_t)(64 + (i * 128 / (kSrcW / 2)));
                v[(size_t)j * kSrcW / 2 + i] = (uint8_t)(192 - (j * 128 / (kSrcH / 2)));
            }
    }
};

const Picture& Source()
{
    static const Picture p;
    return p;
}

void Init()
{
    static const bool bReady = (InitColorSpace(), true);
    (void)bReady;
}

// Index tables as the display path builds them: integer part of i * s + 0.5, s a float.
std::vector<int32_t> IndexTable(int nSrc, int nDst)
{
    std::vector<int32_t> v((size_t)nDst);
    const float s = (float)nSrc / (float)nDst;
    for (int i = 0; i < nDst; i++) v[(size_t)i] = (int32_t)((float)i * s + 0.5f);
    return v;
}

bool SetLevel(benchmark::State& state)
{
    const unsigned nFlags = (unsigned)state.range(0);
    if ((ColourCpuDetect() & nFlags) != nFlags) {
        state.SkipWithError("processor lacks this level");
        return false;
    }
    g_colourKernels = ColourKernelsFor(nFlags);
    return true;
}

void BM_Pavo_ScaleYCbCrToRGB32(benchmark::State& state)
{
    Init();
    if (!SetLevel(state)) return;
    const Picture& p = Source();
    const std::vector<int32_t> xi = IndexTable(kSrcW, kDstW), yi = IndexTable(kSrcH, kDstH);
    std::vector<uint8_t> dst((size_t)kDstW * 4 * kDstH);
    for (auto _ : state) {
        ScaleYCbCrToRGB32(p.y.data(), kSrcW, p.u.data(), kSrcW / 2, p.v.data(), kSrcW / 2, kSrcW,
                          kSrcH, nullptr, dst.data(), kDstW * 4, kDstW, kDstH, xi.data(),
                          yi.data(), 0, 0, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

void BM_Libyuv_I420ScaleNone_I420ToARGB(benchmark::State& state)
{
    const Picture& p = Source();
    std::vector<uint8_t> sy((size_t)kDstW * kDstH), su((size_t)kDstW / 2 * kDstH / 2), sv(su.size());
    std::vector<uint8_t> dst((size_t)kDstW * 4 * kDstH);
    for (auto _ : state) {
        libyuv::I420Scale(p.y.data(), kSrcW, p.u.data(), kSrcW / 2, p.v.data(), kSrcW / 2, kSrcW,
                          kSrcH, sy.data(), kDstW, su.data(), kDstW / 2, sv.data(), kDstW / 2,
                          kDstW, kDstH, libyuv::kFilterNone);
        libyuv::I420ToARGB(sy.data(), kDstW, su.data(), kDstW / 2, sv.data(), kDstW / 2,
                           dst.data(), kDstW * 4, kDstW, kDstH);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

void BM_Pavo_YCbCrToRGBA(benchmark::State& state)
{
    Init();
    if (!SetLevel(state)) return;
    const Picture& p = Source();
    std::vector<uint8_t> dst((size_t)kSrcW * 4 * kSrcH);
    for (auto _ : state) {
#if defined(COLOUR_BENCH_EXPORT)
        Pavo_YCbCrToRGBA(p.y.data(), kSrcW, p.u.data(), kSrcW / 2, p.v.data(), kSrcW / 2, kSrcW,
                         kSrcH, dst.data(), kSrcW * 4);
#else
        g_pfnYCbCrConvert[YCBCR_TO_RGB32](p.y.data(), kSrcW, p.u.data(), kSrcW / 2, p.v.data(),
                                          kSrcW / 2, kSrcW, kSrcH, dst.data(), kSrcW * 4);
#endif
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSrcW * kSrcH);
}

void BM_Libyuv_I420ToARGB(benchmark::State& state)
{
    const Picture& p = Source();
    std::vector<uint8_t> dst((size_t)kSrcW * 4 * kSrcH);
    for (auto _ : state) {
        libyuv::I420ToARGB(p.y.data(), kSrcW, p.u.data(), kSrcW / 2, p.v.data(), kSrcW / 2,
                           dst.data(), kSrcW * 4, kSrcW, kSrcH);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSrcW * kSrcH);
}

void Levels(benchmark::internal::Benchmark* b)
{
    b->ArgName("cpu")->Arg(0)->Arg(COLOUR_CPU_SSE2)->Arg(COLOUR_CPU_SSE2 | COLOUR_CPU_AVX2)
        ->Arg(COLOUR_CPU_SSE2 | COLOUR_CPU_AVX2 | COLOUR_CPU_AVX512);
}

}  // namespace

BENCHMARK(BM_Pavo_ScaleYCbCrToRGB32)->Apply(Levels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libyuv_I420ScaleNone_I420ToARGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pavo_YCbCrToRGBA)->Apply(Levels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libyuv_I420ToARGB)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
