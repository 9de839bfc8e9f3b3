// Shared between the stages of the decoder core; not part of its public interface.
#ifndef PAVO_VIDEO_DECODE_MPEG4_INTERNAL_H
#define PAVO_VIDEO_DECODE_MPEG4_INTERNAL_H

#include <cstdint>

#include "bitstream.h"
#include "mpeg4.h"

namespace pavo::mpeg4 {

enum MbKind : uint8_t { kMbInter = 0, kMbInter4v = 1, kMbIntra = 2, kMbSkipped = 3 };

struct MbMotion {
    int16_t mv[4][2];     // half (or quarter) sample units, per 8x8 luma block
    int16_t field_mv[2][2];  // field-predicted macroblocks: top and bottom field vectors
    uint8_t kind;         // MbKind
    uint8_t field;        // field predicted (interlaced layers)
    uint8_t field_sel[2];  // reference field of the top and bottom field vectors
};

struct IntraPred {
    int16_t dc;      // reconstructed DC (QF * dc_scaler)
    int16_t row[7];  // QF[0][1..7]
    int16_t col[7];  // QF[1..7][0]
    int16_t qp;
};

// Per-macroblock data of the first two partitions of a video packet.
struct DpMb {
    int16_t dc[6];   // DC differences read ahead
    uint8_t type;    // mcbpc macroblock type; 0xFF for a skipped macroblock
    uint8_t cbp;     // (cbpy << 2) | cbpc
    uint8_t qp;
    uint8_t flags;   // 1 ac_pred, 2 DC read ahead
};

// One plane of a frame buffer.
struct Plane {
    uint8_t* origin;
    int stride;
    int width, height;        // picture size (edges replicate from here)
    int alloc_w, alloc_h;     // picture area in memory (multiples of the block size)
    int border;
};

// Header parsing (header.cpp).
int ParseVol(BitReader& br, VolHeader* vol);
// The VOP header up to the macroblock data; fills the decoder's current-VOP fields.
// Returns kOk, kNoPicture for vop_coded 0, or an error.
int ParseVopHeader(BitReader& br, Decoder* dec);

// Motion compensation (motion.cpp): predicts a w x h block at (x, y) from ref with a vector in
// half samples into dst.
// `cpu` selects the kernel (kCpuSse2, or 0 for the portable one).
void PredictHalf(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, int rounding,
                 uint8_t* dst, int dst_stride, uint32_t cpu);
// The same with a vector in quarter samples (luma of quarter_sample layers, 7.6.2.1).
void PredictQuarter(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, int rounding,
                    uint8_t* dst, int dst_stride, uint32_t cpu);
// Replicates the picture edges of a plane into its border.
void PadPlane(const Plane& p);

}  // namespace pavo::mpeg4

#endif
