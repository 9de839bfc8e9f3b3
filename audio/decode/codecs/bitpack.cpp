/*
 * Splits byte streams into 1- to 8-bit code words and joins them back, in either bit order. Both
 * unpackers take their count from UnpackCount, so the loop never pulls more than n bytes. Each
 * routine keeps a bit accumulator that takes a new byte whenever fewer than bits bits remain. MSB
 * routines put new bytes below the older bits and read codes from the top; LSB routines put them
 * above and read from the bottom.
 */
#include "bitpack.h"

namespace {

// Code words that lie wholly within n bytes, at most max_codes: min(floor(8n / bits),
// max_codes); 0 for a bit count outside 1..8 or nothing to read or write.
int UnpackCount(int bits, int n, int max_codes)
{
    if (bits < 1 || bits > 8 || n <= 0 || max_codes <= 0)
        return 0;
    // Worked number: 3-bit codes in 2 bytes give 16 / 3 = 5 codes, and the 16th bit is left
    // unread; 64-bit arithmetic keeps 8n from overflowing.
    const long long whole = 8LL * n / bits;
    return whole < max_codes ? static_cast<int>(whole) : max_codes;
}

}  // namespace

extern "C" int pavo_adpcm_unpack_msb(int bits, const uint8_t* in, int n, uint8_t* codes, int max_codes)
{
    const int count = UnpackCount(bits, n, max_codes);
    if (count == 0)
        return 0;
    const unsigned mask = (1u << bits) - 1;
    unsigned acc = 0;
    int have = 0;
    for (int i = 0; i < count; ++i) {
        // At most bits - 1 bits are left over, so one byte always suffices; e.g. 0xB3 at 3 bits
        // gives code 5 (its top bits 101) and leaves have at 5.
        if (have < bits) {
            acc = (acc << 8) | *in++;
            have += 8;
        }
        have -= bits;
        codes[i] = static_cast<uint8_t>((acc >> have) & mask);
    }
    return count;
}

extern "C" int pavo_adpcm_unpack_lsb(int bits, const uint8_t* in, int n, uint8_t* codes, int max_codes)
{
    const int count = UnpackCount(bits, n, max_codes);
    if (count == 0)
        return 0;
    const unsigned mask = (1u << bits) - 1;
    unsigned acc = 0;
    int have = 0;
    for (int i = 0; i < count; ++i) {
        if (have < bits) {
            acc |= static_cast<unsigned>(*in++) << have;
            have += 8;
        }
        codes[i] = static_cast<uint8_t>(acc & mask);
        acc >>= bits;
        have -= bits;
    }
    return count;
}

extern "C" int pavo_adpcm_pack_msb(int bits, const uint8_t* codes, int count, uint8_t* out)
{
    const unsigned mask = (1u << bits) - 1;
    unsigned acc = 0;
    int have = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        acc = (acc << bits) | (codes[i] & mask);
        have += bits;
        if (have >= 8) {
            have -= 8;
            out[n++] = static_cast<uint8_t>(acc >> have);
        }
    }
    // The leftover bits move to the top of the last byte; three 3-bit codes make 9 bits, one full
    // byte and then a flush of 1 bit.
    if (have > 0)
        out[n++] = static_cast<uint8_t>(acc << (8 - have));
    return n;
}

extern "C" int pavo_adpcm_pack_lsb(int bits, const uint8_t* codes, int count, uint8_t* out)
{
    const unsigned mask = (1u << bits) - 1;
    unsigned acc = 0;
    int have = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        acc |= (codes[i] & mask) << have;
        have += bits;
        if (have >= 8) {
            out[n++] = static_cast<uint8_t>(acc);
            acc >>= 8;
            have -= 8;
        }
    }
    if (have > 0)
        out[n++] = static_cast<uint8_t>(acc);
    return n;
}
