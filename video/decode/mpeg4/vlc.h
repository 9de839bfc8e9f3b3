// Variable-length codes of ISO/IEC 14496-2 Annex B (B.1.1 to B.1.4): macroblock type and coded
// block pattern, motion vector differences, intra DC sizes and the transform coefficient
// (last, run, level) events with their three escape modes.
#ifndef PAVO_VIDEO_DECODE_MPEG4_VLC_H
#define PAVO_VIDEO_DECODE_MPEG4_VLC_H

#include <cstdint>

#include "bitstream.h"

namespace pavo::mpeg4 {

constexpr int kVlcError = -1000;
constexpr int kVlcStuffing = -1001;

// mcbpc of I-VOPs (Table B-6): (mb_type << 4) | cbpc, mb_type 3 or 4.
int ReadMcbpcIntra(BitReader& br);
// mcbpc of P-VOPs (Table B-7): (mb_type << 4) | cbpc, mb_type 0..4.
int ReadMcbpcInter(BitReader& br);
// cbpy (Table B-8) as coded for intra macroblocks (inter ones use 15 - value).
int ReadCbpy(BitReader& br);
// dct_dc_size_luminance / chrominance (Tables B-13, B-14).
int ReadDcSizeLuma(BitReader& br);
int ReadDcSizeChroma(BitReader& br);
// motion_code (Table B-12): -32..32.
int ReadMotionCode(BitReader& br);

// One transform coefficient event after escapes are resolved.
struct CoefEvent {
    int last;
    int run;
    int level;  // signed, nonzero
};
// Reads one event with the intra (Table B-16) or inter (Table B-17) table; returns false on an
// invalid code. Escape modes follow 7.4.1.3 (LMAX / RMAX from Tables B-18 to B-21).
bool ReadCoef(BitReader& br, bool intra, CoefEvent* ev);

// The 12-bit lookup table ReadCoef uses: entries (((value + 0x8000) << 8) | length), 0 for an
// invalid code, value kCoefEscape for the escape code, else (last << 12) | (run << 5) | level.
const uint32_t* CoefTable(bool intra);
constexpr int kCoefEscape = 0x7FFF;

// ReadCoef with the common case (a table code and its sign bit) inline; `table` is
// CoefTable(intra).
inline bool ReadCoefInline(BitReader& br, const uint32_t* table, bool intra, CoefEvent* ev) {
    const uint32_t bits = br.Peek(13);
    const uint32_t e = table[bits >> 1];
    const int v = int(e >> 8) - 0x8000;
    if (e == 0 || v == kCoefEscape) return ReadCoef(br, intra, ev);
    const int len = int(e & 0xFF);
    ev->last = v >> 12;
    ev->run = (v >> 5) & 63;
    const int level = v & 31;
    ev->level = ((bits >> (12 - len)) & 1) ? -level : level;
    br.Skip(len + 1);
    return true;
}

}  // namespace pavo::mpeg4

#endif
