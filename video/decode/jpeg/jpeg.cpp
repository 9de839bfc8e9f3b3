// The record interface (JpegInit, JpegRead, JpegFree, JpegErrorString) and the choice of the
// inner routines by processor class.
#include "jpeg.h"
#include "dsp.h"

#include <atomic>
#include <stdlib.h>
#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace pavo_jpeg {

// The decoder's working context; its layout is private to decoder.cpp, which clears it per read.
size_t ContextSize();
void ContextRelease(void* context);

unsigned CpuFeatures()
{
    JpegCpuInfo cpu = JpegDetectCpu();
    return (cpu.bSse2 ? kCpuSse2 : 0u) | (cpu.bSse2 && cpu.bAvx2 ? kCpuAvx2 : 0u);
}

const Dsp* DspForMask(unsigned mask)
{
    mask &= CpuFeatures();
    if ((mask & kCpuAvx2) && (mask & kCpuSse2) && DspAvx2())
        return DspAvx2();
    if ((mask & kCpuSse2) && DspSse2())
        return DspSse2();
    return &kDspPortable;
}

namespace {

// Process-wide choice: the processor class (-1 until chosen) and the routine set it selects.
std::atomic<int> g_nProcessorClass(-1);
std::atomic<const Dsp*> g_pDsp(nullptr);

// Feature bits that a processor class allows. Classes 0 to 4 name processors without SSE2
// (generic, Pentium, Pentium Pro, MMX Pentium, Pentium II): the portable routines. Classes 5 and
// 6 name SSE-era processors; there the SIMD routines are used as far as CPUID shows the running
// processor has them (current family-6 processors with SSE2 fall in class 5).
unsigned ClassFeatures(int cls)
{
    return cls >= 5 ? kCpuAll : 0u;
}

// PAVO_CPU_MASK (decimal or 0x hex) further limits the features, for tests and benchmarks.
unsigned EnvMask()
{
    const char* s = getenv("PAVO_CPU_MASK");
    if (!s || !*s)
        return kCpuAll;
    char* end = nullptr;
    unsigned long v = strtoul(s, &end, 0);
    return end && *end == 0 ? (unsigned)v : kCpuAll;
}

}  // namespace

const Dsp* ActiveDsp()
{
    const Dsp* d = g_pDsp.load(std::memory_order_acquire);
    if (!d) {
        JpegConfigure(-1);
        d = g_pDsp.load(std::memory_order_acquire);
    }
    return d;
}

}  // namespace pavo_jpeg

using namespace pavo_jpeg;

extern "C" JpegCpuInfo JpegDetectCpu(void)
{
    JpegCpuInfo info;
    memset(&info, 0, sizeof(info));
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return info;
    info.nFamily = (a >> 8) & 15;
    info.bMmx = (d >> 23) & 1;
    info.bSse = (d >> 25) & 1;
    info.bSse2 = (d >> 26) & 1;
    bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (osxsave && avx && __get_cpuid_max(0, nullptr) >= 7) {
        unsigned xlo, xhi;
        __asm__ volatile("xgetbv" : "=a"(xlo), "=d"(xhi) : "c"(0));
        (void)xhi;
        unsigned a7, b7, c7, d7;
        __cpuid_count(7, 0, a7, b7, c7, d7);
        info.bAvx2 = (xlo & 6) == 6 && ((b7 >> 5) & 1);
    }
#endif
    return info;
}

extern "C" int JpegProcessorClass(int32_t nUseCpu, const JpegCpuInfo* cpu)
{
    if (nUseCpu >= 0 && nUseCpu <= 6)
        return nUseCpu;
    if (!cpu)
        return 0;
    switch (cpu->nFamily) {
    case 5:
        return cpu->bMmx ? 3 : 1;
    case 6:
        if (cpu->bMmx && !cpu->bSse)
            return 4;
        if (cpu->bMmx && cpu->bSse)
            return 5;
        return 2;
    case 15:
        return cpu->bSse2 ? 6 : 0;
    default:
        return 0;
    }
}

extern "C" int JpegConfigure(int32_t nUseCpu)
{
    int cls = g_nProcessorClass.load(std::memory_order_acquire);
    if (cls >= 0)
        return cls;
    JpegCpuInfo cpu = JpegDetectCpu();
    int mine = JpegProcessorClass(nUseCpu, &cpu);
    const Dsp* d = DspForMask(ClassFeatures(mine) & EnvMask());
    // The first caller to get here decides; the routine set is published before the class.
    const Dsp* expected = nullptr;
    g_pDsp.compare_exchange_strong(expected, d, std::memory_order_acq_rel);
    int none = -1;
    g_nProcessorClass.compare_exchange_strong(none, mine, std::memory_order_acq_rel);
    return g_nProcessorClass.load(std::memory_order_acquire);
}

extern "C" const char* JpegRoutineSetName(void)
{
    return ActiveDsp()->name;
}

extern "C" int JpegInit(JPEG_IO_PROPERTIES* props)
{
    if (!props)
        return JPEG_INVALID_JPEG_PROPERTIES;
    ActiveDsp();
    props->bUseInner = 0;
    props->pOut = nullptr;
    props->nOutWidth = 0;
    props->nOutHeight = 0;
    props->nOutPadBytes = 0;
    props->nOutChannels = 3;
    props->nOutColor = JPEG_COLOR_BGR;
    props->nOutSubsampling = JPEG_SUBSAMPLING_NONE;
    props->szInFile = nullptr;
    props->pIn = nullptr;
    props->nInSize = 0;
    props->nJpegWidth = 0;
    props->nJpegHeight = 0;
    props->nJpegChannels = 3;
    props->nJpegColor = JPEG_COLOR_YCBCR;
    props->nJpegSubsampling = JPEG_SUBSAMPLING_420;
    props->nThumbWidth = 0;
    props->nThumbHeight = 0;
    props->bColorConvert = 1;
    props->bUpsample = 1;
    props->nQuality = 75;

    JPEG_PROPERTIES* inner = &props->inner;
    inner->nRequest = 0;
    const uint32_t defaults[21] = {0, 0, 0, 0, 0, 3, JPEG_COLOR_BGR, JPEG_SUBSAMPLING_NONE, 0, 0, 0,
                                   0, 0, 3, JPEG_COLOR_YCBCR, JPEG_SUBSAMPLING_420, 0, 0, 1, 1, 75};
    memcpy(inner->nSettings, defaults, sizeof(defaults));
    inner->pOut = nullptr;
    inner->szInFile = nullptr;
    inner->pIn = nullptr;
    // A record initialised twice keeps its memory rather than leaking it.
    if (!inner->pContext)
        inner->pContext = calloc(1, ContextSize());
    if (!inner->pBlock)
        inner->pBlock = (int16_t*)calloc(64, sizeof(int16_t));
    if (!inner->pContext || !inner->pBlock)
        return JPEG_MEMORY_ERROR;
    return JPEG_OK;
}

extern "C" int JpegRead(JPEG_IO_PROPERTIES* props, int request)
{
    if (!props)
        return JPEG_INVALID_JPEG_PROPERTIES;
    props->inner.nRequest = (uint32_t)request;
    if (request != JPEG_READ_WHOLE_IMAGE)
        return JPEG_PROG_NOT_SUPPORTED;
    return ReadWholeImage(props, ActiveDsp());
}

extern "C" int JpegFree(JPEG_IO_PROPERTIES* props)
{
    if (!props)
        return JPEG_INVALID_JPEG_PROPERTIES;
    JPEG_PROPERTIES* inner = &props->inner;
    if (inner->pContext)
        ContextRelease(inner->pContext);
    free(inner->pContext);
    free(inner->pBlock);
    inner->pContext = nullptr;
    inner->pBlock = nullptr;
    return JPEG_OK;
}

extern "C" const char* JpegErrorString(int code)
{
    static const char* const kTexts[] = {
        "ROI Success", "Interrupt Success", "Success",
        "Exception detected", "Invalid Encoder", "Unsupported subsampling",
        "Unsupported bytes per pixel", "Memory error", "Bad Huffman table",
        "Bad Quantization table", "Invalid JPEG_PROPERTIES", "Error close file",
        "Invalid file name", "Error EOF", "Not supported", "Not JPEG", "Error COMP",
        "Error SOF", "Error DNL", "No Huffman table", "No Quantization table", "No frame",
        "Multiply frame", "Data error", "No image", "File error", "Internal error",
        "Bad RST marker", "Thumbnail too small", "Thumbnail has wrong color",
        "Output buffer too small", "Unsupported frame was found",
        "Error access to jpeg_comment buffer",
    };
    if (code == JPEG_RESERVED)
        return "Reserved";
    if (code <= 2 && code >= -30)
        return kTexts[2 - code];
    return "Unknown error code";
}
