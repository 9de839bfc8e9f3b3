// DirectDraw blits of the platform layer beside memcpy of the same bytes (and libyuv's
// nearest-neighbour ARGB scaler for the stretch), on 704 x 576 32-bit surfaces. The ratios to
// memcpy are printed after the run.
#include <pavo_win32/testing.h>

#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kW = 704, kH = 576;

struct Surfaces {
    IDirectDraw7* dd = nullptr;
    IDirectDrawSurface7* src = nullptr;
    IDirectDrawSurface7* dst = nullptr;
    IDirectDrawSurface7* half = nullptr;

    // Creates the DirectDraw object at the normal cooperative level with no window, then makes a
    // full-size source and destination and a half-size target.
    Surfaces() {
        DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd), IID_IDirectDraw7, NULL);
        dd->SetCooperativeLevel(NULL, DDSCL_NORMAL | DDSCL_MULTITHREADED);
        src = Make(kW, kH);
        dst = Make(kW, kH);
        half = Make(kW / 2, kH / 2);
        DDSURFACEDESC2 d;
        std::memset(&d, 0, sizeof(d));
        d.dwSize = sizeof(d);
        // Locking fills d with the pixel pointer and pitch. Rows are stepped by lPitch, which can
        // exceed kW * 4.
        src->Lock(NULL, &d, DDLOCK_WAIT, NULL);
        // An overlay-like picture: a third of the pixels are the colour key.
        for (int y = 0; y < kH; ++y) {
            DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch);
            // Cells where (x + y) % 3 == 0 get the key 0x00FF00FF. Other pixels get a hash masked
            // to 24 bits, so their top byte is always zero.
            for (int x = 0; x < kW; ++x) row[x] = (x + y) % 3 == 0 ? 0x00FF00FF : DWORD(x * 2654435761u + y) & 0xFFFFFF;
        }
        src->Unlock(NULL);
    }
    ~Surfaces() {
        // Released in reverse order of creation, with the DirectDraw object last.
        half->Release();
        dst->Release();
        src->Release();
        dd->Release();
    }
    IDirectDrawSurface7* Make(int w, int h) {
        DDSURFACEDESC2 d;
        std::memset(&d, 0, sizeof(d));
        d.dwSize = sizeof(d);
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        // Offscreen plain surfaces in system memory.
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = 32;
        // These masks describe 32-bit pixels with red, green and blue in the low three bytes and
        // the top byte unused.
        d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        d.ddpfPixelFormat.dwGBitMask = 0xFF00;
        d.ddpfPixelFormat.dwBBitMask = 0xFF;
        IDirectDrawSurface7* s = nullptr;
        dd->CreateSurface(&d, &s, NULL);
        return s;
    }
};

Surfaces& S() {
    // Built on the first call from a blit benchmark and kept for the rest of the run; BM_Memcpy
    // never builds it.
    static Surfaces s;
    return s;
}

void BM_Memcpy(benchmark::State& state) {
    // 704 x 576 x 4 = 1,622,016 bytes, the same count each full-size blit moves.
    std::vector<BYTE> a(size_t(kW) * kH * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy);

void BM_Blt_1to1(benchmark::State& state) {
    // NULL rectangles select the whole surfaces.
    for (auto _ : state) S().dst->Blt(NULL, S().src, NULL, DDBLT_WAIT, NULL);
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_Blt_1to1);

void BM_Blt_StretchHalf(benchmark::State& state) {
    // The smaller destination makes Blt scale; no byte count is set, so only its time is compared.
    for (auto _ : state) S().half->Blt(NULL, S().src, NULL, DDBLT_WAIT, NULL);
}
BENCHMARK(BM_Blt_StretchHalf);

void BM_libyuv_ARGBScaleHalf(benchmark::State& state) {
    std::vector<BYTE> a(size_t(kW) * kH * 4, 1), b(size_t(kW / 2) * (kH / 2) * 4);
    for (auto _ : state) {
        // The destination stride is kW * 2, which is (kW / 2) * 4 bytes.
        libyuv::ARGBScale(a.data(), kW * 4, kW, kH, b.data(), kW * 2, kW / 2, kH / 2, libyuv::kFilterNone);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_libyuv_ARGBScaleHalf);

void BM_Blt_ColourKey(benchmark::State& state) {
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof(fx));
    fx.dwSize = sizeof(fx);
    // Equal low and high values make a single-colour key. DDBLT_KEYSRCOVERRIDE uses this key
    // instead of any key set on the surface.
    fx.ddckSrcColorkey.dwColorSpaceLowValue = fx.ddckSrcColorkey.dwColorSpaceHighValue = 0x00FF00FF;
    for (auto _ : state) S().dst->Blt(NULL, S().src, NULL, DDBLT_KEYSRCOVERRIDE | DDBLT_WAIT, &fx);
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_Blt_ColourKey);

// Collects each benchmark's time per iteration to print the ratios to memcpy.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keyed by benchmark name, so a later run with the same name replaces the earlier time.
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // operator[] inserts 0 when BM_Memcpy did not run, and the check then skips the table.
        double m = times_["BM_Memcpy"];
        if (m <= 0) return;
        std::printf("\nratio to memcpy of %d x %d x 4 bytes (CPU time):\n", kW, kH);
        // BM_Memcpy itself is listed, at 1.00.
        for (const auto& [name, t] : times_) std::printf("  %-28s %.2f\n", name.c_str(), t / m);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
