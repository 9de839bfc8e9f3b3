// Fuzzes the PENTA command interface as the module drives it. Byte 0 picks the context size
// and output format; the rest is split into access units at each VOP start code, each copied
// into an exact-size block and decoded (key frames twice, the first time without output).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/mpeg4/access_units.h"
#include "video/decode/penta/penta.h"

using namespace pavo::penta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kSizes[4][2] = {{176, 144}, {352, 240}, {352, 288}, {64, 48}};
    const int w = kSizes[data[0] & 3][0], h = kSizes[data[0] & 3][1];
    const uintptr_t format = 4 + ((data[0] >> 2) & 7);
    ++data;
    --size;
    PentaParams params = {};
    params.nWidth = uintptr_t(w);
    params.nHeight = uintptr_t(h);
    params.nFormat = format;
    uint32_t sizes[7];
    if (PentaCommand(1, kCmdGetSizes, &params, sizes) != kResultDone) __builtin_trap();
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    for (int i = 0; i < 7; ++i) {
        buffers.emplace_back(new uint8_t[sizes[i]]());
        params.pBuffer[i] = reinterpret_cast<uintptr_t>(buffers.back().get());
    }
    if (PentaCommand(1, kCmdInit, &params, nullptr) != kResultDone) __builtin_trap();
    const size_t picture = size_t(w) * size_t(h) * 4;
    std::unique_ptr<uint8_t[]> out(new uint8_t[picture]);
    bool first = true;
    pavo_fuzz::ForEachAccessUnit(data, size, [&](const uint8_t* au, size_t len) {
        PentaInput in = {reinterpret_cast<uintptr_t>(out.get()), reinterpret_cast<uintptr_t>(au), len, first ? 0u : 1u, uintptr_t(w)};
        uint32_t r = PentaCommand(1, kCmdDecode, &in, &params);
        if (r != kResultDone && r != kResultNoPicture && r != kResultBadArgument) __builtin_trap();
        if (first) {
            in.bOutput = 1;
            PentaCommand(1, kCmdDecode, &in, &params);
            first = false;
        }
        return true;
    });
    PentaCommand(1, kCmdReset, nullptr, nullptr);
    return 0;
}
