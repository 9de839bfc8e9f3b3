// G.711 companding (ITU-T G.711 Tables 1a/1b and 2a/2b).
#include "g711.h"

#include <array>

namespace {

// Worked numbers: 0xFF complements to 0, so t = 132 and the sample is 0; 0x00 complements to 0xFF,
// so t = (120 + 132) << 7 = 32256 and the sample is 132 - 32256 = -32124, the table's minimum.
constexpr int16_t UlawExpand(uint8_t code)
{
    const int c = static_cast<uint8_t>(~code);
    const int t = (((c & 0x0F) << 3) + 0x84) << ((c >> 4) & 7);
    return static_cast<int16_t>((c & 0x80) ? 0x84 - t : t - 0x84);
}

// Segment 0 is linear; higher segments add the implied leading bit (0x100) before shifting, so
// 0xD5 (c = 0x80, segment 0) gives +8.
constexpr int16_t AlawExpand(uint8_t code)
{
    const int c = code ^ 0x55;
    const int seg = (c >> 4) & 7;
    int mag = ((c & 0x0F) << 4) + 8;          // 16-bit scale: (2 * mantissa + 1) * 8
    if (seg != 0)
        mag = (mag + 0x100) << (seg - 1);
    return static_cast<int16_t>((c & 0x80) ? mag : -mag);
}

template <int16_t (*F)(uint8_t)>
constexpr std::array<int16_t, 256> MakeTable()
{
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = F(static_cast<uint8_t>(i));
    return t;
}

constexpr std::array<int16_t, 256> kUlaw = MakeTable<UlawExpand>();
constexpr std::array<int16_t, 256> kAlaw = MakeTable<AlawExpand>();

// __builtin_clz is undefined for 0, so callers pass only v > 0: the mu-law magnitude is at least
// 33 and the A-law index is above 15.
inline int TopBit(unsigned v)   // position of the highest set bit, v > 0
{
    return 31 - __builtin_clz(v);
}

}  // namespace

extern "C" int16_t pavo_g711_ulaw_to_linear(uint8_t code) { return kUlaw[code]; }
extern "C" int16_t pavo_g711_alaw_to_linear(uint8_t code) { return kAlaw[code]; }

extern "C" uint8_t pavo_g711_linear_to_ulaw(int16_t sample)
{
    // 14-bit magnitude, one's complement for negative input, biased by 33.
    int mask;
    int mag;
    if (sample < 0) {
        mag = ((~sample) >> 2);
        mask = 0x7F;
    } else {
        mag = sample >> 2;
        mask = 0xFF;
    }
    // Worked numbers: 0 gives 33, segment 0, mantissa 0 and byte 0xFF; 32767 gives 8191 + 33,
    // which is cut to 0x1FFF, giving segment 7, mantissa 15 and byte 0x80.
    mag += 33;
    if (mag > 0x1FFF)
        mag = 0x1FFF;
    const int seg = TopBit(static_cast<unsigned>(mag)) - 5;   // 0..7
    const int mant = (mag >> (seg + 1)) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | mant) ^ mask);
}

extern "C" uint8_t pavo_g711_linear_to_alaw(int16_t sample)
{
    // 12-bit index of the 13-bit magnitude, one's complement for negative input.
    int ix;
    int sign;
    if (sample < 0) {
        ix = (~sample) >> 4;
        sign = 0x00;
    } else {
        ix = sample >> 4;
        sign = 0x80;
    }
    // Indices 0..15 are segment 0 and stay as they are; 32767 gives index 2047, segment 7,
    // mantissa 15 and byte 0xAA.
    if (ix > 15) {
        const int seg = TopBit(static_cast<unsigned>(ix)) - 3;   // 1..7 for 16-bit input
        ix = (seg << 4) | ((ix >> (seg - 1)) & 0x0F);
    }
    return static_cast<uint8_t>((ix | sign) ^ 0x55);
}

extern "C" void pavo_g711_ulaw_expand(const uint8_t* codes, int16_t* samples, int count)
{
    for (int i = 0; i < count; ++i)
        samples[i] = kUlaw[codes[i]];
}

extern "C" void pavo_g711_alaw_expand(const uint8_t* codes, int16_t* samples, int count)
{
    for (int i = 0; i < count; ++i)
        samples[i] = kAlaw[codes[i]];
}
