// Bit reader for MPEG-4 Part 2 elementary streams (ISO/IEC 14496-2, 5.2: bits are read most
// significant first). Reads never touch memory outside [data, data + size): bits past the end
// read as zero and the position keeps counting, so callers detect an overrun with Overrun().
#ifndef PAVO_VIDEO_DECODE_MPEG4_BITSTREAM_H
#define PAVO_VIDEO_DECODE_MPEG4_BITSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pavo::mpeg4 {

struct BitReader {
    const uint8_t* data = nullptr;
    size_t size = 0;  // bytes
    size_t pos = 0;   // bits read so far

    void Start(const uint8_t* d, size_t n) { data = d; size = n; pos = 0; }

    // The next n bits (0 <= n <= 32) without consuming them.
    uint32_t Peek(int n) const {
        if (n == 0) return 0;
        size_t byte = pos >> 3;
        uint64_t v = 0;
        if (byte + 8 <= size) {
            std::memcpy(&v, data + byte, 8);
            v = __builtin_bswap64(v);
        } else {
            for (int i = 0; i < 8; ++i) {
                v <<= 8;
                if (byte + i < size) v |= data[byte + i];
            }
        }
        v <<= (pos & 7);
        return uint32_t(v >> (64 - n));
    }
    void Skip(int n) { pos += size_t(n); }
    uint32_t Read(int n) { uint32_t v = Peek(n); pos += size_t(n); return v; }
    bool ReadBit() { return Read(1) != 0; }
    int32_t ReadSigned(int n) {  // two's complement field
        uint32_t v = Read(n);
        return int32_t(v << (32 - n)) >> (32 - n);
    }
    bool Overrun() const { return pos > size * 8; }
    size_t BitsLeft() const { return pos >= size * 8 ? 0 : size * 8 - pos; }
    bool Aligned() const { return (pos & 7) == 0; }
    void AlignByte() { pos = (pos + 7) & ~size_t(7); }
};

}  // namespace pavo::mpeg4

#endif
