// Variable-length code tables of ISO/IEC 14496-2 Annex B, kept as written in the standard (bit
// strings) and turned into direct lookup tables at compile time.
#include "vlc.h"

#include <array>
#include <cstddef>

namespace pavo::mpeg4 {
namespace {

// One code as printed in Annex B: the bit string may hold spaces for grouping, and a, b and c
// carry up to three values whose meaning each table states.
struct VlcText {
    const char* bits;
    int a = 0, b = 0, c = 0;  // value fields, meaning per table
};

// Counts only '0' and '1' characters, so grouping spaces add no length: "0000 01" is 6 bits.
constexpr int BitLength(const char* s) {
    int n = 0;
    for (; *s; ++s) n += (*s == '0' || *s == '1');
    return n;
}
// Reads the code most significant bit first, skipping spaces: "0000 01" gives 1 and "011" gives 3.
constexpr uint32_t BitValue(const char* s) {
    uint32_t v = 0;
    for (; *s; ++s) {
        if (*s == '0' || *s == '1') v = (v << 1) | uint32_t(*s - '0');
    }
    return v;
}

// Lookup entry: (value + 0x8000) << 8 | length; 0 marks an invalid code.
template <int Bits, size_t N, typename F>
constexpr std::array<uint32_t, (1u << Bits)> BuildLookup(const VlcText (&codes)[N], F value_of) {
    // Value-initialised to zero, so every window that begins with no listed code stays 0 and
    // Lookup reports it as invalid; a filled entry is never 0 because its low byte holds a length
    // of at least 1.
    std::array<uint32_t, (1u << Bits)> t{};
    for (size_t i = 0; i < N; ++i) {
        int len = BitLength(codes[i].bits);
        // A code of len bits fills all 2^(Bits - len) windows that begin with it: with Bits 9,
        // "011" fills entries 192 to 255 (3 << 6, then 64 slots); len above Bits makes the shift
        // fail constant evaluation.
        uint32_t first = BitValue(codes[i].bits) << (Bits - len);
        uint32_t count = 1u << (Bits - len);
        // The 0x8000 bias keeps negative values non-negative in the upper 24 bits; Lookup
        // subtracts it again.
        uint32_t entry = (uint32_t(value_of(codes[i]) + 0x8000) << 8) | uint32_t(len);
        for (uint32_t j = 0; j < count; ++j) t[first + j] = entry;
    }
    return t;
}

// Peeks Bits bits, consumes only the matched code's length and returns the unbiased value; on an
// invalid code it returns kVlcError and consumes nothing.
template <int Bits>
inline int Lookup(BitReader& br, const std::array<uint32_t, (1u << Bits)>& t) {
    uint32_t e = t[br.Peek(Bits)];
    if (e == 0) return kVlcError;
    br.Skip(int(e & 0xFF));
    return int(e >> 8) - 0x8000;
}

// Value selector for tables whose only value is field a.
constexpr int First(const VlcText& v) { return v.a; }

// Table B-6: mcbpc for I-VOPs; a = (mb_type << 4) | cbpc.
constexpr VlcText kMcbpcIntra[] = {
    {"1", 0x30}, {"001", 0x31}, {"010", 0x32}, {"011", 0x33},
    {"0001", 0x40}, {"0000 01", 0x41}, {"0000 10", 0x42}, {"0000 11", 0x43},
    {"0000 0000 1", kVlcStuffing},
};
// Table B-7: mcbpc for P-VOPs.
constexpr VlcText kMcbpcInter[] = {
    {"1", 0x00}, {"0011", 0x01}, {"0010", 0x02}, {"0001 01", 0x03},
    {"011", 0x10}, {"0000 111", 0x11}, {"0000 110", 0x12}, {"0000 0010 1", 0x13},
    {"010", 0x20}, {"0000 101", 0x21}, {"0000 100", 0x22}, {"0000 0101", 0x23},
    {"0001 1", 0x30}, {"0000 0100", 0x31}, {"0000 0011", 0x32}, {"0000 011", 0x33},
    {"0001 00", 0x40}, {"0000 0010 0", 0x41}, {"0000 0001 1", 0x42}, {"0000 0001 0", 0x43},
    {"0000 0000 1", kVlcStuffing},
};
// Table B-8: cbpy, value for intra macroblocks.
constexpr VlcText kCbpy[] = {
    {"0011", 0}, {"0010 1", 1}, {"0010 0", 2}, {"1001", 3},
    {"0001 1", 4}, {"0111", 5}, {"0000 10", 6}, {"1011", 7},
    {"0001 0", 8}, {"0000 11", 9}, {"0101", 10}, {"1010", 11},
    {"0100", 12}, {"1000", 13}, {"0110", 14}, {"11", 15},
};
// Table B-13: dct_dc_size_luminance.
constexpr VlcText kDcSizeLuma[] = {
    {"011", 0}, {"11", 1}, {"10", 2}, {"010", 3}, {"001", 4}, {"0001", 5},
    {"0000 1", 6}, {"0000 01", 7}, {"0000 001", 8}, {"0000 0001", 9},
    {"0000 0000 1", 10}, {"0000 0000 01", 11}, {"0000 0000 001", 12},
};
// Table B-14: dct_dc_size_chrominance.
constexpr VlcText kDcSizeChroma[] = {
    {"11", 0}, {"10", 1}, {"01", 2}, {"001", 3}, {"0001", 4}, {"0000 1", 5},
    {"0000 01", 6}, {"0000 001", 7}, {"0000 0001", 8}, {"0000 0000 1", 9},
    {"0000 0000 01", 10}, {"0000 0000 001", 11}, {"0000 0000 0001", 12},
};
// Table B-12: motion_code magnitude; the sign bit follows every nonzero code.
constexpr VlcText kMotionMagnitude[] = {
    {"1", 0}, {"01", 1}, {"001", 2}, {"0001", 3}, {"0000 11", 4}, {"0000 101", 5},
    {"0000 100", 6}, {"0000 011", 7}, {"0000 0101 1", 8}, {"0000 0101 0", 9},
    {"0000 0100 1", 10}, {"0000 0100 01", 11}, {"0000 0100 00", 12}, {"0000 0011 11", 13},
    {"0000 0011 10", 14}, {"0000 0011 01", 15}, {"0000 0011 00", 16}, {"0000 0010 11", 17},
    {"0000 0010 10", 18}, {"0000 0010 01", 19}, {"0000 0010 00", 20}, {"0000 0001 11", 21},
    {"0000 0001 10", 22}, {"0000 0001 01", 23}, {"0000 0001 00", 24}, {"0000 0000 111", 25},
    {"0000 0000 110", 26}, {"0000 0000 101", 27}, {"0000 0000 100", 28}, {"0000 0000 011", 29},
    {"0000 0000 010", 30}, {"0000 0000 0011", 31}, {"0000 0000 0010", 32},
};

// Tables B-16 (intra) and B-17 (inter): {code without sign, last, run, level}.
constexpr VlcText kIntraCoefCodes[] = {
    {"10", 0, 0, 1}, {"110", 0, 0, 2}, {"1111", 0, 0, 3},
    {"0110 1", 0, 0, 4}, {"0110 0", 0, 0, 5}, {"0101 01", 0, 0, 6},
    {"0100 11", 0, 0, 7}, {"0100 10", 0, 0, 8}, {"0010 111", 0, 0, 9},
    {"0001 1111", 0, 0, 10}, {"0001 1110", 0, 0, 11}, {"0001 1101", 0, 0, 12},
    {"0001 0010 1", 0, 0, 13}, {"0001 0010 0", 0, 0, 14}, {"0001 0001 1", 0, 0, 15},
    {"0001 0000 1", 0, 0, 16}, {"0000 1000 01", 0, 0, 17}, {"0000 1000 00", 0, 0, 18},
    {"0000 0011 11", 0, 0, 19}, {"0000 0011 10", 0, 0, 20}, {"0000 0000 111", 0, 0, 21},
    {"0000 0000 110", 0, 0, 22}, {"0000 0100 000", 0, 0, 23}, {"0000 0100 001", 0, 0, 24},
    {"0000 0101 0000", 0, 0, 25}, {"0000 0101 0001", 0, 0, 26}, {"0000 0101 0010", 0, 0, 27},
    {"1110", 0, 1, 1}, {"0101 00", 0, 1, 2}, {"0010 110", 0, 1, 3},
    {"0001 1100", 0, 1, 4}, {"0001 0000 0", 0, 1, 5}, {"0000 1111 1", 0, 1, 6},
    {"0000 0011 01", 0, 1, 7}, {"0000 0100 010", 0, 1, 8}, {"0000 0101 0011", 0, 1, 9},
    {"0000 0101 0101", 0, 1, 10}, {"0101 1", 0, 2, 1}, {"0010 101", 0, 2, 2},
    {"0000 1111 0", 0, 2, 3}, {"0000 0011 00", 0, 2, 4}, {"0000 0101 0110", 0, 2, 5},
    {"0100 01", 0, 3, 1}, {"0001 1011", 0, 3, 2}, {"0000 1110 1", 0, 3, 3},
    {"0000 0010 11", 0, 3, 4}, {"0100 00", 0, 4, 1}, {"0001 0001 0", 0, 4, 2},
    {"0000 0010 10", 0, 4, 3}, {"0011 01", 0, 5, 1}, {"0000 1110 0", 0, 5, 2},
    {"0000 0010 00", 0, 5, 3}, {"0010 010", 0, 6, 1}, {"0000 1101 1", 0, 6, 2},
    {"0000 0101 0100", 0, 6, 3}, {"0010 100", 0, 7, 1}, {"0000 1101 0", 0, 7, 2},
    {"0000 0101 0111", 0, 7, 3}, {"0001 1001", 0, 8, 1}, {"0000 0010 01", 0, 8, 2},
    {"0001 1000", 0, 9, 1}, {"0000 0100 011", 0, 9, 2}, {"0001 0111", 0, 10, 1},
    {"0000 1100 1", 0, 11, 1}, {"0000 1100 0", 0, 12, 1}, {"0000 0001 11", 0, 13, 1},
    {"0000 0101 1000", 0, 14, 1}, {"0111", 1, 0, 1}, {"0011 00", 1, 0, 2},
    {"0001 0110", 1, 0, 3}, {"0000 1011 1", 1, 0, 4}, {"0000 0001 10", 1, 0, 5},
    {"0000 0000 101", 1, 0, 6}, {"0000 0000 100", 1, 0, 7}, {"0000 0101 1001", 1, 0, 8},
    {"0011 11", 1, 1, 1}, {"0000 1011 0", 1, 1, 2}, {"0000 0001 01", 1, 1, 3},
    {"0011 10", 1, 2, 1}, {"0000 0001 00", 1, 2, 2}, {"0010 001", 1, 3, 1},
    {"0000 0100 100", 1, 3, 2}, {"0010 000", 1, 4, 1}, {"0000 0100 101", 1, 4, 2},
    {"0010 011", 1, 5, 1}, {"0000 0101 1010", 1, 5, 2}, {"0001 0101", 1, 6, 1},
    {"0000 0101 1011", 1, 6, 2}, {"0001 0100", 1, 7, 1}, {"0001 0011", 1, 8, 1},
    {"0001 1010", 1, 9, 1}, {"0000 1010 1", 1, 10, 1}, {"0000 1010 0", 1, 11, 1},
    {"0000 1001 1", 1, 12, 1}, {"0000 1001 0", 1, 13, 1}, {"0000 1000 1", 1, 14, 1},
    {"0000 0100 110", 1, 15, 1}, {"0000 0100 111", 1, 16, 1}, {"0000 0101 1100", 1, 17, 1},
    {"0000 0101 1101", 1, 18, 1}, {"0000 0101 1110", 1, 19, 1}, {"0000 0101 1111", 1, 20, 1},
};
constexpr VlcText kInterCoefCodes[] = {
    {"10", 0, 0, 1}, {"1111", 0, 0, 2}, {"0101 01", 0, 0, 3},
    {"0010 111", 0, 0, 4}, {"0001 1111", 0, 0, 5}, {"0001 0010 1", 0, 0, 6},
    {"0001 0010 0", 0, 0, 7}, {"0000 1000 01", 0, 0, 8}, {"0000 1000 00", 0, 0, 9},
    {"0000 0000 111", 0, 0, 10}, {"0000 0000 110", 0, 0, 11}, {"0000 0100 000", 0, 0, 12},
    {"110", 0, 1, 1}, {"0101 00", 0, 1, 2}, {"0001 1110", 0, 1, 3},
    {"0000 0011 11", 0, 1, 4}, {"0000 0100 001", 0, 1, 5}, {"0000 0101 0000", 0, 1, 6},
    {"1110", 0, 2, 1}, {"0001 1101", 0, 2, 2}, {"0000 0011 10", 0, 2, 3},
    {"0000 0101 0001", 0, 2, 4}, {"0110 1", 0, 3, 1}, {"0001 0001 1", 0, 3, 2},
    {"0000 0011 01", 0, 3, 3}, {"0110 0", 0, 4, 1}, {"0001 0001 0", 0, 4, 2},
    {"0000 0101 0010", 0, 4, 3}, {"0101 1", 0, 5, 1}, {"0000 0011 00", 0, 5, 2},
    {"0000 0101 0011", 0, 5, 3}, {"0100 11", 0, 6, 1}, {"0000 0010 11", 0, 6, 2},
    {"0000 0101 0100", 0, 6, 3}, {"0100 10", 0, 7, 1}, {"0000 0010 10", 0, 7, 2},
    {"0100 01", 0, 8, 1}, {"0000 0010 01", 0, 8, 2}, {"0100 00", 0, 9, 1},
    {"0000 0010 00", 0, 9, 2}, {"0010 110", 0, 10, 1}, {"0000 0101 0101", 0, 10, 2},
    {"0010 101", 0, 11, 1}, {"0010 100", 0, 12, 1}, {"0001 1100", 0, 13, 1},
    {"0001 1011", 0, 14, 1}, {"0001 0000 1", 0, 15, 1}, {"0001 0000 0", 0, 16, 1},
    {"0000 1111 1", 0, 17, 1}, {"0000 1111 0", 0, 18, 1}, {"0000 1110 1", 0, 19, 1},
    {"0000 1110 0", 0, 20, 1}, {"0000 1101 1", 0, 21, 1}, {"0000 1101 0", 0, 22, 1},
    {"0000 0100 010", 0, 23, 1}, {"0000 0100 011", 0, 24, 1}, {"0000 0101 0110", 0, 25, 1},
    {"0000 0101 0111", 0, 26, 1}, {"0111", 1, 0, 1}, {"0000 1100 1", 1, 0, 2},
    {"0000 0000 101", 1, 0, 3}, {"0011 11", 1, 1, 1}, {"0000 0000 100", 1, 1, 2},
    {"0011 10", 1, 2, 1}, {"0011 01", 1, 3, 1}, {"0011 00", 1, 4, 1},
    {"0010 011", 1, 5, 1}, {"0010 010", 1, 6, 1}, {"0010 001", 1, 7, 1},
    {"0010 000", 1, 8, 1}, {"0001 1010", 1, 9, 1}, {"0001 1001", 1, 10, 1},
    {"0001 1000", 1, 11, 1}, {"0001 0111", 1, 12, 1}, {"0001 0110", 1, 13, 1},
    {"0001 0101", 1, 14, 1}, {"0001 0100", 1, 15, 1}, {"0001 0011", 1, 16, 1},
    {"0000 1100 0", 1, 17, 1}, {"0000 1011 1", 1, 18, 1}, {"0000 1011 0", 1, 19, 1},
    {"0000 1010 1", 1, 20, 1}, {"0000 1010 0", 1, 21, 1}, {"0000 1001 1", 1, 22, 1},
    {"0000 1001 0", 1, 23, 1}, {"0000 1000 1", 1, 24, 1}, {"0000 0001 11", 1, 25, 1},
    {"0000 0001 10", 1, 26, 1}, {"0000 0001 01", 1, 27, 1}, {"0000 0001 00", 1, 28, 1},
    {"0000 0100 100", 1, 29, 1}, {"0000 0100 101", 1, 30, 1}, {"0000 0100 110", 1, 31, 1},
    {"0000 0100 111", 1, 32, 1}, {"0000 0101 1000", 1, 33, 1}, {"0000 0101 1001", 1, 34, 1},
    {"0000 0101 1010", 1, 35, 1}, {"0000 0101 1011", 1, 36, 1}, {"0000 0101 1100", 1, 37, 1},
    {"0000 0101 1101", 1, 38, 1}, {"0000 0101 1110", 1, 39, 1}, {"0000 0101 1111", 1, 40, 1},
};

// Above every packed coefficient: the largest, last 1, run 40, level 1, packs to 4096 + 1280 + 1 =
// 5377, so the escape never equals a real event.
constexpr int kEscape = 0x7FFF;
// Packs last into bit 12, run into bits 5 to 11 and level into bits 0 to 4; levels reach 27 and
// runs 40, so they fit the masks ReadEvent applies. Example: {"110", 0, 1, 1} packs to 33.
constexpr int PackCoef(const VlcText& v) { return (v.a << 12) | (v.b << 5) | v.c; }

template <size_t N>
constexpr std::array<uint32_t, 4096> BuildCoefLookup(const VlcText (&codes)[N]) {
    // The coefficient codes are at most 12 bits, so one 12-bit window holds any of them. The 7-bit
    // escape 0000 011 then covers windows 0000 011x xxxx, entries 96 to 127, written after the
    // build so it takes those slots whatever the build left there.
    std::array<uint32_t, 4096> t = BuildLookup<12>(codes, PackCoef);
    // Escape: 0000 011.
    for (uint32_t j = 0; j < 32; ++j) t[(3u << 5) + j] = (uint32_t(kEscape + 0x8000) << 8) | 7u;
    return t;
}

// LMAX[last][run] and RMAX[last][level] (Tables B-18 to B-21), derived from the code tables.
struct CoefLimits {
    // lmax[last][run] is the largest level of any code with that last and run, 0 where none; runs
    // stay below 64 in both tables.
    int lmax[2][64];
    // rmax[last][level] is the largest run of any code with that last and level, -1 where none;
    // levels stay below 32.
    int rmax[2][32];
};
template <size_t N>
constexpr CoefLimits BuildLimits(const VlcText (&codes)[N]) {
    CoefLimits l{};
    for (int i = 0; i < 2; ++i) {
        // Starting at -1 tells an absent level apart from one whose largest run is 0.
        for (int j = 0; j < 32; ++j) l.rmax[i][j] = -1;
    }
    for (size_t i = 0; i < N; ++i) {
        const VlcText& v = codes[i];
        // Maximum over all codes: in kInterCoefCodes, {"0000 0101 0111", 0, 26, 1} makes
        // rmax[0][1] 26 and {"0000 0100 000", 0, 0, 12} makes lmax[0][0] 12.
        if (v.c > l.lmax[v.a][v.b]) l.lmax[v.a][v.b] = v.c;
        if (v.b > l.rmax[v.a][v.c]) l.rmax[v.a][v.c] = v.b;
    }
    return l;
}

// Each width equals the longest code in its table (9, 9, 6, 11, 12 and 12 bits), so one Peek of
// that width sees a whole code.
constexpr auto kMcbpcIntraLookup = BuildLookup<9>(kMcbpcIntra, First);
constexpr auto kMcbpcInterLookup = BuildLookup<9>(kMcbpcInter, First);
constexpr auto kCbpyLookup = BuildLookup<6>(kCbpy, First);
constexpr auto kDcSizeLumaLookup = BuildLookup<11>(kDcSizeLuma, First);
constexpr auto kDcSizeChromaLookup = BuildLookup<12>(kDcSizeChroma, First);
constexpr auto kMotionLookup = BuildLookup<12>(kMotionMagnitude, First);
constexpr auto kIntraCoefLookup = BuildCoefLookup(kIntraCoefCodes);
constexpr auto kInterCoefLookup = BuildCoefLookup(kInterCoefCodes);
constexpr CoefLimits kIntraLimits = BuildLimits(kIntraCoefCodes);
constexpr CoefLimits kInterLimits = BuildLimits(kInterCoefCodes);

// One table code and its sign bit into ev. Returns the table value: kEscape after the escape
// code and kVlcError on an invalid code (ev untouched in both cases).
inline int ReadEvent(BitReader& br, const std::array<uint32_t, 4096>& t, CoefEvent* ev) {
    // Fields are written only after a plain table code; after the escape the caller reads the
    // escape mode bits next.
    const int v = Lookup<12>(br, t);
    if (v == kVlcError || v == kEscape) return v;
    ev->last = v >> 12;
    ev->run = (v >> 5) & 63;
    ev->level = v & 31;
    // The sign bit directly follows every table code; a 1 negates the level.
    if (br.ReadBit()) ev->level = -ev->level;
    return v;
}

}  // namespace

// Each returns the table value or kVlcError, consuming only the code's bits and none on an invalid
// code.
int ReadMcbpcIntra(BitReader& br) { return Lookup<9>(br, kMcbpcIntraLookup); }
int ReadMcbpcInter(BitReader& br) { return Lookup<9>(br, kMcbpcInterLookup); }
int ReadCbpy(BitReader& br) { return Lookup<6>(br, kCbpyLookup); }
int ReadDcSizeLuma(BitReader& br) { return Lookup<11>(br, kDcSizeLumaLookup); }
int ReadDcSizeChroma(BitReader& br) { return Lookup<12>(br, kDcSizeChromaLookup); }

int ReadMotionCode(BitReader& br) {
    // One look at 13 bits covers the longest code and the sign bit after it.
    const uint32_t bits = br.Peek(13);
    // The upper 12 bits index the table; the lowest bit matters only as the sign of a 12-bit code.
    const uint32_t e = kMotionLookup[bits >> 1];
    if (e == 0) return kVlcError;
    const int len = int(e & 0xFF);
    const int m = int(e >> 8) - 0x8000;
    // Magnitude 0 (code "1") has no sign bit, so only the code is consumed.
    if (m == 0) {
        br.Skip(len);
        return 0;
    }
    br.Skip(len + 1);
    // The sign sits right after the code, at bit 12 - len of the 13-bit window: for "01"
    // (magnitude 1, len 2) it is bits >> 10, and a 1 there returns -1.
    return ((bits >> (12 - len)) & 1) ? -m : m;
}

// Raw entries in BuildLookup's form, (value + 0x8000) << 8 | length, indexed by the next 12 bits;
// 4096 entries each.
const uint32_t* CoefTable(bool intra) { return intra ? kIntraCoefLookup.data() : kInterCoefLookup.data(); }

// Callers compare against kCoefEscape while the tables store kEscape; this keeps the two equal.
static_assert(kEscape == kCoefEscape, "one escape value");

// Fills *ev with last, run and a signed level; returns false on an invalid code, an escape inside
// an escape, a missing marker or a zero level in mode 3, and ev may then hold partial data.
bool ReadCoef(BitReader& br, bool intra, CoefEvent* ev) {
    const auto& table = intra ? kIntraCoefLookup : kInterCoefLookup;
    // The limits must match the table the code came from, since escape modes 1 and 2 offset by
    // them.
    const CoefLimits& lim = intra ? kIntraLimits : kInterLimits;
    const int v = ReadEvent(br, table, ev);
    if (v == kVlcError) return false;
    if (v != kEscape) return true;
    // 7.4.1.3: escape mode 1 ('0'), 2 ('10') or 3 ('11').
    if (!br.ReadBit()) {
        const int v1 = ReadEvent(br, table, ev);
        if (v1 == kVlcError || v1 == kEscape) return false;
        // Mode 1 extends the level by lmax for the decoded last and run: intra, last 0, run 0
        // gives 27, so a decoded level of -3 becomes -30.
        const int add = lim.lmax[ev->last][ev->run];
        ev->level = ev->level > 0 ? ev->level + add : ev->level - add;
        return true;
    }
    if (!br.ReadBit()) {
        const int v2 = ReadEvent(br, table, ev);
        if (v2 == kVlcError || v2 == kEscape) return false;
        // ReadEvent has already applied the sign, so the magnitude is taken before indexing rmax.
        const int a = ev->level < 0 ? -ev->level : ev->level;
        // Mode 2 extends the run; the level came from this same table, so its rmax is at least the
        // run just read and never -1. Example: inter, last 0, level 1 adds 27.
        ev->run += lim.rmax[ev->last][a] + 1;
        return true;
    }
    // Mode 3 reads fixed-length fields with no table: 1 bit last, 6 bits run, a marker, a 12-bit
    // signed level and a second marker.
    ev->last = int(br.Read(1));
    ev->run = int(br.Read(6));
    if (!br.ReadBit()) return false;  // marker
    ev->level = br.ReadSigned(12);
    if (!br.ReadBit()) return false;  // marker
    // A level of zero is rejected.
    return ev->level != 0;
}

}  // namespace pavo::mpeg4
