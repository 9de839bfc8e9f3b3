// JPEG decoding speed beside libjpeg-turbo (tjDecompress2, TJPF_BGR, one thread), in one run:
// 704x480 and 1920x1080 4:2:0 quality 75, megapixels per second. Two kinds of picture: the
// corpus files of tests/data/jpeg (busy texture and noise everywhere: many coefficients per
// block, the hard case), and "smooth" pictures made here with tjCompress2 (gradients, shapes and
// slight noise, nearer to a camera's view). Each routine set of this decoder runs too.
#include "test_util.h"   // the JPEG tests' corpus reader, routine-set list and record set-up

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Picture {
    const char* file;   // corpus file, or null: made by Smooth()
    int width, height;
};

const Picture kPictures[] = {
    {"q75_420_704x480.jpg", 704, 480},
    {"q75_420_1920x1080.jpg", 1920, 1080},
    {nullptr, 704, 480},
    {nullptr, 1920, 1080},
};

// A quality-75 4:2:0 picture of soft gradients, a few flat shapes and +-2 of noise.
std::vector<uint8_t> Smooth(int w, int h)
{
    std::vector<uint8_t> bgr((size_t)w * h * 3);
    uint32_t seed = 1;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            seed = seed * 1103515245u + 12345u;
            int n = (int)((seed >> 16) % 5) - 2;
            int r = 40 + 150 * x / w, g = 60 + 120 * y / h, b = 90 + 60 * (x + y) / (w + h);
            if ((x / (w / 6)) % 2 == 0 && (y / (h / 4)) % 2 == 1) {
                r = 200;
                g = 190;
                b = 170;
            }
            uint8_t* p = &bgr[((size_t)y * w + x) * 3];
            p[0] = (uint8_t)std::min(255, std::max(0, b + n));
            p[1] = (uint8_t)std::min(255, std::max(0, g + n));
            p[2] = (uint8_t)std::min(255, std::max(0, r + n));
        }
    }
    tjhandle h2 = tjInitCompress();
    unsigned char* jpg = nullptr;
    unsigned long size = 0;
    tjCompress2(h2, bgr.data(), w, 0, h, TJPF_BGR, &jpg, &size, TJSAMP_420, 75, 0);
    std::vector<uint8_t> out(jpg, jpg + size);
    tjFree(jpg);
    tjDestroy(h2);
    return out;
}

std::vector<uint8_t> Load(const Picture& pic)
{
    if (!pic.file)
        return Smooth(pic.width, pic.height);
    return jpeg_test::ReadFile(jpeg_test::DataDir() + pic.file);
}

void BM_Pavo(benchmark::State& state, const Picture& pic, const pavo_jpeg::Dsp* dsp)
{
    std::vector<uint8_t> jpg = Load(pic);
    std::vector<uint8_t> out((size_t)pic.width * 3 * pic.height);
    JPEG_IO_PROPERTIES props;
    for (auto _ : state) {
        // As the video decoder does it: initialise, read once, free, for every frame.
        jpeg_test::OpenRecord(props, jpg, out.data(), (uint32_t)pic.width, (uint32_t)pic.height);
        int r = pavo_jpeg::ReadWholeImage(&props, dsp);
        JpegFree(&props);
        if (r != 0) {
            state.SkipWithError(JpegErrorString(r));
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter((double)pic.width * pic.height * 1e-6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_TurboJpeg(benchmark::State& state, const Picture& pic, int flags)
{
    std::vector<uint8_t> jpg = Load(pic);
    std::vector<uint8_t> out((size_t)pic.width * 3 * pic.height);
    tjhandle h = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(h, jpg.data(), (unsigned long)jpg.size(), out.data(), pic.width, 0, pic.height,
                          TJPF_BGR, flags) != 0) {
            state.SkipWithError(tjGetErrorStr2(h));
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(h);
    state.counters["MP/s"] = benchmark::Counter((double)pic.width * pic.height * 1e-6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

int Register()
{
    for (const Picture& pic : kPictures) {
        std::string size = std::string(pic.file ? "busy/" : "smooth/") + std::to_string(pic.width) + "x" +
                           std::to_string(pic.height);
        // Same output as this decoder: sample-repeating upsampling.
        benchmark::RegisterBenchmark(("libjpeg-turbo/fastupsample/" + size).c_str(), BM_TurboJpeg, pic,
                                     TJFLAG_FASTUPSAMPLE)->Unit(benchmark::kMillisecond);
        // Its default (smoothed upsampling), for reference.
        benchmark::RegisterBenchmark(("libjpeg-turbo/default/" + size).c_str(), BM_TurboJpeg, pic, 0)
            ->Unit(benchmark::kMillisecond);
        for (const pavo_jpeg::Dsp* d : jpeg_test::AllDsps())
            benchmark::RegisterBenchmark((std::string("pavo/") + d->name + "/" + size).c_str(), BM_Pavo, pic, d)
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
