// Shared by the MPEG-4 fuzzers: splits the input at each VOP start code into access units and
// hands each one over in its own exact-size heap block, so a read past its end faults at once.
#ifndef PAVO_FUZZ_MPEG4_ACCESS_UNITS_H
#define PAVO_FUZZ_MPEG4_ACCESS_UNITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pavo_fuzz {

// Calls unit(const uint8_t* data, size_t len) for every access unit in order; a unit that
// returns false ends the walk.
template <typename F>
void ForEachAccessUnit(const uint8_t* data, size_t size, F unit) {
    size_t start = 0;
    for (size_t i = 1; i <= size; ++i) {
        const bool cut = i == size || (i + 3 < size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6);
        if (!cut) continue;
        const size_t len = i - start;
        std::unique_ptr<uint8_t[]> au(new uint8_t[len ? len : 1]);
        std::memcpy(au.get(), data + start, len);
        start = i;
        if (!unit(static_cast<const uint8_t*>(au.get()), len)) return;
    }
}

}  // namespace pavo_fuzz

#endif
