// ADPCM code word packing: both bit orders, whole and partial groups, and no byte read past
// the input (the inputs sit in exact-size heap blocks, so a sanitizer build faults at once).
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <random>

#include "audio/decode/codecs/bitpack.h"
#include "audio_test_data.h"

namespace {

// Copies the input into a heap block of exactly its size, so any read past in.size() falls outside
// the allocation. An empty input still gets a one-byte block. The result is trimmed to the count
// the unpacker returns, which is at most max.
std::vector<uint8_t> Unpack(bool msb, int bits, std::vector<uint8_t> in, int max = 1 << 20)
{
    // Exact-size copy of the input.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[in.size() ? in.size() : 1]);
    // memcpy must not be given an empty vector's data(), which may be null, even with a zero
    // length.
    if (!in.empty())
        memcpy(exact.get(), in.data(), in.size());
    // More room than any rate needs: 2-bit codes give four per byte, and the +1 keeps the buffer
    // non-empty for empty input.
    std::vector<uint8_t> codes(8 * in.size() + 1);
    const int n = msb ? pavo_adpcm_unpack_msb(bits, exact.get(), static_cast<int>(in.size()),
                                              codes.data(), max)
                      : pavo_adpcm_unpack_lsb(bits, exact.get(), static_cast<int>(in.size()),
                                              codes.data(), max);
    codes.resize(n);
    return codes;
}

TEST(BitPack, G723GroupsTakeLeastSignificantBitsFirst)
{
    // In least-significant-first order, code k takes bits 3k..3k+2 of the three bytes read as one
    // little-endian 24-bit group.
    EXPECT_EQ(Unpack(false, 3, {0x07, 0x00, 0x00}), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0}));
    // 0xC0 sets bits 6 and 7 and 0x01 sets bit 8, so code 2 (bits 6..8) is 7.
    EXPECT_EQ(Unpack(false, 3, {0xC0, 0x01, 0x00}), (std::vector<uint8_t>{0, 0, 7, 0, 0, 0, 0, 0}));
    // 0x80 in byte 1 is bit 15 and 0x03 in byte 2 is bits 16-17, which together are code 5 (bits
    // 15..17).
    EXPECT_EQ(Unpack(false, 3, {0x00, 0x80, 0x03}), (std::vector<uint8_t>{0, 0, 0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(Unpack(false, 3, {0x00, 0x00, 0xE0}), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 7}));
}

TEST(BitPack, MostSignificantFirstAtEveryRate)
{
    // 16 kbit/s: bits 7-6, 5-4, 3-2, 1-0.
    EXPECT_EQ(Unpack(true, 2, {0x1B}), (std::vector<uint8_t>{0, 1, 2, 3}));
    // 24 kbit/s: bits 7-5, 4-2, then 1-0 of byte 0 with bit 7 of byte 1, ...
    EXPECT_EQ(Unpack(true, 3, {0x05, 0x39, 0x77}), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // 32 kbit/s: high nibble first.
    EXPECT_EQ(Unpack(true, 4, {0xA5, 0x0F}), (std::vector<uint8_t>{10, 5, 0, 15}));
    // 40 kbit/s: eight codes in five bytes.
    EXPECT_EQ(Unpack(true, 5, {0x00, 0x44, 0x32, 0x14, 0xC7}),
              (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(BitPack, PartialGroupsGiveTheCodeWordsTheirBitsComplete)
{
    // The count is floor(8 * bytes / bits), because only code words whose bits are all present are
    // returned. For example, 4 bytes at 3 bits are 32 bits, giving 10 codes with 2 bits left over;
    // 7 bytes at 5 bits are 56 bits, giving 11 codes.
    const struct { int bits, bytes, codes; } cases[] = {
        {3, 1, 2}, {3, 2, 5}, {3, 3, 8}, {3, 4, 10}, {5, 1, 1}, {5, 2, 3}, {5, 3, 4},
        {5, 4, 6}, {5, 5, 8}, {5, 7, 11}, {2, 3, 12}, {4, 3, 6}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> in(c.bytes, 0xFF);
        EXPECT_EQ(Unpack(true, c.bits, in).size(), static_cast<size_t>(c.codes))
            << c.bits << " bits, " << c.bytes << " bytes";
        EXPECT_EQ(Unpack(false, c.bits, in).size(), static_cast<size_t>(c.codes))
            << c.bits << " bits, " << c.bytes << " bytes";
    }
    // Ten bytes hold 20 four-bit codes, but max caps the output at 7.
    EXPECT_EQ(Unpack(true, 4, std::vector<uint8_t>(10, 0x11), 7).size(), 7u);
    EXPECT_TRUE(Unpack(true, 4, {}).empty());
}

TEST(BitPack, PackAndUnpackAreInverse)
{
    // A fixed seed makes every run use the same code words.
    std::mt19937 rng(42);
    for (int bits = 2; bits <= 5; ++bits) {
        for (int count : {1, 7, 8, 9, 100, 481}) {
            std::vector<uint8_t> codes(count);
            for (auto& c : codes)
                c = static_cast<uint8_t>(rng() & ((1u << bits) - 1));
            for (bool msb : {true, false}) {
                // Four spare bytes filled with 0xEE sit past the ceil(count * bits / 8) bytes the
                // packer should fill. For 9 codes at 3 bits that is 27 bits, so 4 bytes.
                std::vector<uint8_t> packed((count * bits + 7) / 8 + 4, 0xEE);
                const int n = msb ? pavo_adpcm_pack_msb(bits, codes.data(), count, packed.data())
                                  : pavo_adpcm_pack_lsb(bits, codes.data(), count, packed.data());
                ASSERT_EQ(n, (count * bits + 7) / 8);
                EXPECT_EQ(packed[n], 0xEE) << "nothing written past the packed bytes";
                packed.resize(n);
                // Passing count as max keeps the last byte's padding from being read as an extra
                // code: 9 three-bit codes fill 4 bytes, which would otherwise unpack as 10.
                std::vector<uint8_t> back = Unpack(msb, bits, packed, count);
                EXPECT_EQ(back, codes) << bits << " bits, " << count << (msb ? " msb" : " lsb");
                // The independent bit reader agrees.
                std::vector<uint8_t> ref = audio_test::UnpackBits(packed, bits, msb);
                // The independent reader has no cap, so its trailing padding code is trimmed the
                // same way.
                ref.resize(count);
                EXPECT_EQ(ref, codes);
            }
        }
    }
}

}  // namespace
