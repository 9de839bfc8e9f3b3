// The PENTA decoder library: one command function over the MPEG-4 Part 2 decoder core that
// keeps its whole state in seven caller-allocated work buffers and writes each decoded VOP as
// packed RGB.
#ifndef PAVO_VIDEO_DECODE_PENTA_PENTA_H
#define PAVO_VIDEO_DECODE_PENTA_PENTA_H

#include <cstdint>

namespace pavo::penta {

constexpr uint32_t kCmdGetSizes = 0x4000;
constexpr uint32_t kCmdInit = 0x8000;
constexpr uint32_t kCmdDecode = 0;
constexpr uint32_t kCmdReset = 0x10000;

constexpr uint32_t kResultDone = 0;
constexpr uint32_t kResultBadArgument = 2;
constexpr uint32_t kResultNoPicture = 3;

// Output format codes: 8 BGRA, 9 BGR, 10 RGB 5-5-5, 11 RGB 5-6-5 (top row first); 4 to 7 the
// same layouts bottom row first.
constexpr uintptr_t kFormatBgra = 8, kFormatBgr = 9, kFormatRgb555 = 10, kFormatRgb565 = 11;

// Context block: W, H, output format code, 0, then the addresses of work buffers 0 to 6.
// Every field is pointer-sized (32-bit in the Windows build).
struct PentaParams {
    uintptr_t nWidth;
    uintptr_t nHeight;
    uintptr_t nFormat;
    uintptr_t nReserved;
    uintptr_t pBuffer[7];
};

// Decode block: destination, payload, payload length, output flag, destination row length in
// pixels.
struct PentaInput {
    uintptr_t pDest;
    uintptr_t pData;
    uintptr_t nLength;
    uintptr_t bOutput;
    uintptr_t nDestWidth;
};
static_assert(sizeof(void*) != 4 || (sizeof(PentaParams) == 44 && sizeof(PentaInput) == 20),
              "the PENTA blocks are 11 and 5 32-bit words in the 32-bit build");

// Fixed sizes of work buffers 4, 5 and 6.
constexpr uint32_t kStateBufferSize = 723484;
constexpr uint32_t kTableBufferSize = 11332;
constexpr uint32_t kBitReaderBufferSize = 2216;

// Commands (`in` / `out`):
//   0x4000: PentaParams (W, H read) / uint32_t[7] receives the seven buffer sizes
//   0x8000: PentaParams / null: starts a decoder in the given (zeroed) buffers
//   0:      PentaInput / PentaParams: decodes one access unit, writes the picture when asked
//   0x10000: null / null: no effect
// Results: 0 done, 2 handle 0 or an argument out of range, 3 no picture from the payload.
uint32_t PentaCommand(uintptr_t hHandle, uint32_t nCommand, void* pIn, void* pOut);

}  // namespace pavo::penta

#endif
