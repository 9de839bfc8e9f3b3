// mc_dec_mp4v: the outside MPEG-4 Part 2 decoder library behind the stream interface of the
// engine's decoder binding, on the project's MPEG-4 core.
#ifndef PAVO_DECODERS_MP4V_MC_DEC_MP4V_H
#define PAVO_DECODERS_MP4V_MC_DEC_MP4V_H

#include <cstdint>

#if defined(_WIN32)
#define MP4V_EXPORT
#define MP4V_CDECL __cdecl
#else
#define MP4V_EXPORT __attribute__((visibility("default")))
#define MP4V_CDECL
#endif

namespace mp4v {

// The 64-byte picture descriptor (pointer-sized plane fields in 64-bit builds).
struct PictureDesc {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t dwFourCC;
    uint32_t dwReserved;
    uint8_t* pPlane[4];
    int32_t nStride[4];
    uint32_t nReserved[4];
};
static_assert(sizeof(void*) != 4 || sizeof(PictureDesc) == 64, "PictureDesc is 64 bytes in the 32-bit build");

constexpr uint32_t kCtlReset = 0x10000;
constexpr uint32_t kCtlOutput = 0x10001;
constexpr uint32_t kCtlSettings = 0x10002;
constexpr uint32_t kCtlGetPicture = 0x10007;
constexpr uint32_t kCtlState = 0x10010;
constexpr uint32_t kCtlNoPicture = 0x10202;

// State bits of kCtlState.
constexpr uint32_t kStatePicture = 0x1;       // a picture is available
constexpr uint32_t kStateWritten = 0x200000;  // ... and was written to the output descriptor
constexpr uint32_t kStateNative = 0x400000;   // ... as the decoder's own planes (FourCC 0)

constexpr int kSettingsSize = 676;
constexpr int kSettingsDeinterlace = 100;

struct Stream;
using PushFn = uintptr_t(MP4V_CDECL*)(Stream*, const uint8_t*, uintptr_t);
using ControlFn = intptr_t(MP4V_CDECL*)(Stream*, uintptr_t, uint32_t, void*, uintptr_t);
using FinishFn = intptr_t(MP4V_CDECL*)(Stream*, uintptr_t);
using ReleaseFn = void(MP4V_CDECL*)(Stream*);
using StubFn = intptr_t(MP4V_CDECL*)(Stream*);

// The function table every stream object starts with (entries 3, 5, 7 and 8 are used).
struct StreamTable {
    StubFn entry0, entry1, entry2;
    PushFn push;        // 3
    StubFn entry4;
    ControlFn control;  // 5
    StubFn entry6;
    FinishFn finish;    // 7
    ReleaseFn release;  // 8
};

}  // namespace mp4v

extern "C" MP4V_EXPORT mp4v::Stream* MP4V_CDECL open_mpeg4in_Video_stream();

#endif
