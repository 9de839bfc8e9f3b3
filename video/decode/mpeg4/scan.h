// Coefficient scans (ISO/IEC 14496-2, 7.4.2: zigzag, alternate-horizontal, alternate-vertical)
// and the default intra and non-intra quantiser matrices of 6.3.3, all in raster positions.
#ifndef PAVO_VIDEO_DECODE_MPEG4_SCAN_H
#define PAVO_VIDEO_DECODE_MPEG4_SCAN_H

#include <cstdint>

namespace pavo::mpeg4 {

// Maps scan index to raster position (row * 8 + column): entry i is where the i-th coefficient in
// transmission order belongs in the 8x8 block.
inline constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Same form as kZigzag, scan index to raster position, for the alternate-vertical order.
inline constexpr uint8_t kAlternateVertical[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};
// The alternate-horizontal scan is the alternate-vertical one transposed.
struct TransposedScan {
    uint8_t v[64];
    // Swaps the row (position >> 3) and column (position & 7) of each entry, so raster position 8
    // (row 1, column 0) becomes 1 (row 0, column 1); v() zero-fills the array before the loop
    // writes all 64 entries.
    constexpr TransposedScan() : v() {
        for (int i = 0; i < 64; ++i) v[i] = uint8_t(((kAlternateVertical[i] & 7) << 3) | (kAlternateVertical[i] >> 3));
    }
};
// Built during compilation; its entries are read through .v, not by indexing the object itself.
inline constexpr TransposedScan kAlternateHorizontal{};

// Indexed by raster position, not by scan index.
inline constexpr uint8_t kDefaultIntraMatrix[64] = {
    8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28,
    20, 21, 22, 23, 24, 26, 28, 30, 21, 22, 23, 24, 26, 28, 30, 32,
    22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28, 30, 32, 35, 38,
    25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45};
// Also in raster order, so it is indexed the same way as kDefaultIntraMatrix.
inline constexpr uint8_t kDefaultInterMatrix[64] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24,
    18, 19, 20, 21, 22, 23, 24, 25, 19, 20, 21, 22, 23, 24, 26, 27,
    20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24, 26, 27, 28, 30,
    22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33};

}  // namespace pavo::mpeg4

#endif
