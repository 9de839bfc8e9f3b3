// VOP and macroblock decoding (ISO/IEC 14496-2, 6.2.5 to 6.2.8 syntax, clause 7 decoding):
// start code scanning, video packets, intra and inter macroblocks with AC/DC prediction,
// inverse quantisation, motion vector prediction and B-VOP modes.
#include <cstring>

#include "colour.h"
#include "idct.h"
#include "internal.h"
#include "scan.h"
#include "vlc.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pavo::mpeg4 {
namespace {

// Padding in samples around each luma plane and each chroma plane. FrameGeometry and
// FrameBufferSize both lay frames out with these values, so changing one here changes both the
// buffer size and where the planes start.
constexpr int kBorderY = 32, kBorderC = 16;

// Rounds up to a multiple of 16, e.g. 33 -> 48 and 48 -> 48, so buffers and macroblock counts
// cover whole 16x16 macroblocks.
inline int Align16(int v) { return (v + 15) & ~15; }
inline int Abs(int v) { return v < 0 ? -v : v; }
// Expects lo <= hi; with lo > hi the result would depend on which test fires first.
inline int Clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// "//": integer division rounded to the nearest, half away from zero (7.4.3).
inline int DivRound(int a, int b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

// Smallest b with 2^b >= n: n = 1 gives 0, n = 99 gives 7 and n = 128 gives 7. ReadPacketHeader
// uses it as the width of the macroblock number and raises a result of 0 to 1.
int Log2Ceil(int n) {
    int b = 0;
    while ((1 << b) < n) ++b;
    return b;
}

// The Y, Cb and Cr planes of one frame buffer, in that order.
struct Geometry {
    Plane plane[3];
};

// Splits frame buffer `index` into luma, then Cb, then Cr, each surrounded by its border. Example
// with W = 176, H = 144: the luma stride is 240 over 208 rows, and the chroma stride is 120 over
// 104 rows. The origin of each plane skips `border` rows plus `border` columns, which is (stride +
// 1) * border.
Geometry FrameGeometry(const Decoder* d, int index) {
    Geometry g;
    const int W = d->buf_w, H = d->buf_h;
    uint8_t* base = d->frame[index];
    const int ys = W + 2 * kBorderY, cs = W / 2 + 2 * kBorderC;
    g.plane[0] = {base + (ys + 1) * kBorderY, ys, d->vol.width, d->vol.height, W, H, kBorderY};
    uint8_t* cb = base + size_t(ys) * size_t(H + 2 * kBorderY);
    uint8_t* cr = cb + size_t(cs) * size_t(H / 2 + 2 * kBorderC);
    // The visible chroma size rounds odd luma sizes up, e.g. width 175 gives 88 chroma columns.
    const int cw = (d->vol.width + 1) / 2, ch = (d->vol.height + 1) / 2;
    g.plane[1] = {cb + (cs + 1) * kBorderC, cs, cw, ch, W / 2, H / 2, kBorderC};
    g.plane[2] = {cr + (cs + 1) * kBorderC, cs, cw, ch, W / 2, H / 2, kBorderC};
    return g;
}

// The DC scaler for quantiser qp. Luma examples: qp 1-4 gives 8, qp 6 gives 12, qp 20 gives 28 and
// qp 31 gives 46. Chroma examples: qp 5 gives 9 and qp 31 gives 25. The result divides the DC
// predictor and multiplies the quantised DC in DecodeIntraBlock.
int DcScaler(int qp, bool luma) {
    if (qp < 5) return 8;
    if (luma) return qp < 9 ? 2 * qp : qp < 25 ? qp + 8 : 2 * qp - 16;
    return qp < 25 ? (qp + 13) / 2 : qp - 6;
}

// Per-VOP decoding context.
struct Vop {
    // The decoder whose per-macroblock arrays (motion, mb_packet, mb_intra, pred) this VOP reads
    // and writes.
    Decoder* d;
    // A working copy of the caller's reader. DecodeVop copies it back when the VOP ends, so Decode
    // can work out how many bytes were used.
    BitReader br;
    Geometry cur, past, future;
    // The running quantiser. Dquant, dbquant and packet headers change it, and in partitioned
    // packets it is reloaded from each DpMb entry.
    int qp;
    int packet;  // current video packet number + 1
    // The total marker length in bits, including the final 1, as given by ResyncLength.
    int resync_len;
    // The number of macroblocks ConcealMb replaced, reported in Picture::concealed.
    int concealed;
    Geometry conceal_src;
    bool has_conceal_src;
    // B-VOP vector predictors: [direction][field][component]; frame macroblocks set both fields.
    int pmv[2][2][2];
    // Zero and negative values are never stored: DecodeVop falls back to 1 when no frame step is
    // known yet.
    int t_frame;  // ticks per frame, for field direct mode
    // Temporal distances: trb runs from the past reference to this B-VOP, and trd runs from the
    // past reference to the future one. DecodeVop keeps 0 <= trb <= trd and trd > 0.
    int trb, trd;
    // Coefficient scratch for one block. The 16-byte alignment is required by the aligned SSE2
    // loads and stores in ClearBlock and DequantIntra.
    alignas(16) int16_t block[64];
};

// True only when macroblock mb was decoded in the current packet. DecodeVop zeroes mb_packet for
// each VOP, and packet numbers start at 1, so macroblocks not yet decoded in this VOP never match.
inline bool SamePacket(const Vop& v, int mb) {
    return mb >= 0 && v.d->mb_packet[mb] == v.packet;
}

// ---- Inverse quantisation (7.4.4) -------------------------------------------------------

void DequantIntra(const Vop& v, int16_t* b, int qp) {
    // quant_type 0 (H.263 style): |F| = 2 * qp * |q| + add, where add is qp for odd qp and qp - 1
    // for even qp. Example: qp = 4, q = -3 gives -(24 + 3) = -27. A zero level stays zero.
    if (v.d->vol.quant_type == 0) {
        const int add = (qp & 1) ? qp : qp - 1;
#ifdef __SSE2__
        // Eight at a time: pmaddwd of (q, sign(q)) with (2 * qp, add) is the rule below in 32
        // bits; the clamp follows the 16-bit saturation, which changes nothing.
        const int16_t dc = b[0];
        // Each 32-bit lane holds 2 * qp in the low half and add in the high half, so pmaddwd over
        // the pair (q, sign) gives q * 2 * qp + sign * add. For q = 0 the sign is 0, and the
        // result stays 0.
        const __m128i k = _mm_set1_epi32(int(uint32_t(add) << 16 | uint32_t(2 * qp)));
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = _mm_set1_epi16(-2048), hi = _mm_set1_epi16(2047);
        __m128i* p = reinterpret_cast<__m128i*>(b);
        for (int i = 0; i < 8; ++i) {
            const __m128i q = _mm_load_si128(p + i);
            // cmpgt yields -1 for true, so (0 > q) - (q > 0) is -1 for negative q, +1 for positive
            // q and 0 for zero.
            const __m128i sign = _mm_sub_epi16(_mm_cmpgt_epi16(zero, q), _mm_cmpgt_epi16(q, zero));
            const __m128i f = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(q, sign), k),
                                              _mm_madd_epi16(_mm_unpackhi_epi16(q, sign), k));
            _mm_store_si128(p + i, _mm_min_epi16(_mm_max_epi16(f, lo), hi));
        }
        b[0] = int16_t(Clampi(dc, -2048, 2047));
        return;
#endif
        // Starts at 1 because the DC follows the scaler rule, not this one.
        for (int i = 1; i < 64; ++i) {
            int q = b[i];
            if (!q) continue;
            int f = q > 0 ? 2 * qp * q + add : 2 * qp * q - add;
            b[i] = int16_t(Clampi(f, -2048, 2047));
        }
        b[0] = int16_t(Clampi(b[0], -2048, 2047));
        return;
    }
    // quant_type 1 uses the intra weighting matrix: F = 2 * q * w * qp / 16, truncated towards
    // zero. Example: q = 1, w = 16, qp = 8 gives 16.
    const uint8_t* w = v.d->vol.intra_matrix;
    int sum = 0;
    b[0] = int16_t(Clampi(b[0], -2048, 2047));
    sum += b[0];
    for (int i = 1; i < 64; ++i) {
        int q = b[i];
        if (!q) continue;
        int f = (2 * q * w[i] * qp) / 16;
        f = Clampi(f, -2048, 2047);
        b[i] = int16_t(f);
        sum += f;
    }
    // The sum includes the DC and every clamped coefficient. When it is even, the low bit of the
    // last coefficient is flipped to make it odd.
    if ((sum & 1) == 0) b[63] ^= 1;  // mismatch control
}

// MPEG quantisation (quant_type 1) of inter blocks; the H.263 rule is applied while the
// coefficients are read (ReadInterCoefficientsDequant).
void DequantInter(const Vop& v, int16_t* b, int qp) {
    // F = (2q + sign(q)) * w * qp / 16. Example: q = 1, w = 16, qp = 4 gives 3 * 16 * 4 / 16 = 12.
    // The loop starts at 0 because inter blocks have no separately coded DC. The parity rule is
    // the same as for intra blocks.
    const uint8_t* w = v.d->vol.inter_matrix;
    int sum = 0;
    for (int i = 0; i < 64; ++i) {
        int q = b[i];
        if (!q) continue;
        int f = ((2 * q + (q > 0 ? 1 : -1)) * w[i] * qp) / 16;
        f = Clampi(f, -2048, 2047);
        b[i] = int16_t(f);
        sum += f;
    }
    if ((sum & 1) == 0) b[63] ^= 1;
}

// ---- Coefficients ------------------------------------------------------------------------

// Zeroes the 16-byte aligned coefficient block (a plain memset of 128 bytes becomes a slow
// string store here). Only where the build's baseline has SSE2.
#ifdef __SSE2__
inline void ClearBlock(int16_t* b) {
    // The block must be 16-byte aligned for _mm_store_si128. Vop::block is declared alignas(16).
    const __m128i z = _mm_setzero_si128();
    __m128i* p = reinterpret_cast<__m128i*>(b);
    // Written out: as a loop the compiler turns it back into the string store.
    _mm_store_si128(p, z);
    _mm_store_si128(p + 1, z);
    _mm_store_si128(p + 2, z);
    _mm_store_si128(p + 3, z);
    _mm_store_si128(p + 4, z);
    _mm_store_si128(p + 5, z);
    _mm_store_si128(p + 6, z);
    _mm_store_si128(p + 7, z);
}
#else
// The portable version, used when the build baseline has no SSE2.
inline void ClearBlock(int16_t* b) { std::memset(b, 0, 64 * sizeof *b); }
#endif

// Inter coefficients with the H.263-style inverse quantisation (7.4.4.1, quant_type 0) applied
// as they are read.
bool ReadInterCoefficientsDequant(BitReader& br, const uint8_t* scan, int qp, int16_t* b) {
    // This is the same level rule as the quant_type 0 path of DequantIntra. Levels are clamped
    // before scaling, and again after it.
    const int mul = 2 * qp, add = (qp & 1) ? qp : qp - 1;
    const uint32_t* table = CoefTable(false);
    int i = 0;
    for (;;) {
        CoefEvent ev;
        if (!ReadCoefInline(br, table, false, &ev)) return false;
        // The run counts skipped zero positions. A run that carries the index past 63 makes the
        // block invalid.
        i += ev.run;
        if (i > 63) return false;
        const int q = Clampi(ev.level, -2048, 2047);
        const int f = q > 0 ? mul * q + add : mul * q - add;
        // scan maps a position in scan order to its raster position in b.
        b[scan[i]] = int16_t(Clampi(f, -2048, 2047));
        ++i;
        if (ev.last) return true;
        // Checked after every event that is not the last, so a truncated buffer ends the block
        // rather than looping on padding bits.
        if (br.Overrun()) return false;
    }
}

// Reads coefficient events into b (raster positions through scan) from index `first`.
bool ReadCoefficients(BitReader& br, bool intra, const uint8_t* scan, int first, int16_t* b) {
    // `first` is 1 when the DC was read on its own, and 0 when it is the first coefficient event.
    // Levels are stored unscaled, because the caller dequantises them afterwards.
    const uint32_t* table = CoefTable(intra);
    int i = first;
    for (;;) {
        CoefEvent ev;
        if (!ReadCoefInline(br, table, intra, &ev)) return false;
        i += ev.run;
        if (i > 63) return false;
        b[scan[i]] = int16_t(Clampi(ev.level, -2048, 2047));
        ++i;
        if (ev.last) return true;
        if (br.Overrun()) return false;
    }
}

// Intra predictor store: two macroblock rows of six blocks.
IntraPred* PredAt(const Vop& v, int mbx, int mby, int blk) {
    // Only two macroblock rows are kept, selected by mby & 1. The row above lives in the other
    // half, and decoding a row overwrites the row two above it, which intra prediction never
    // reads.
    return v.d->pred + ((size_t(mby & 1) * size_t(v.d->mb_w) + size_t(mbx)) * 6 + size_t(blk));
}

// Decodes one intra block: DC and AC prediction (7.4.3), inverse quantisation, IDCT.
// Reads a DC difference (dct_dc_size and dct_dc_differential, 7.4.3.1); false on a bad code.
bool ReadDcDiff(BitReader& br, bool luma, int* diff) {
    // A negative size means the VLC did not match.
    int size = luma ? ReadDcSizeLuma(br) : ReadDcSizeChroma(br);
    if (size < 0) return false;
    *diff = 0;
    if (size) {
        // The top bit of the field gives the sign. Example with size 3: bits 101 (5) give +5, and
        // bits 010 (2) give 2 - 7 = -5.
        int bits = int(br.Read(size));
        *diff = (bits >> (size - 1)) ? bits : bits - ((1 << size) - 1);
        // Sizes above 8 are followed by a marker bit that must be 1.
        if (size > 8 && !br.ReadBit()) return false;  // marker
    }
    return true;
}

// dc_pre: the DC difference when it was read ahead (data partitioning), else null.
bool DecodeIntraBlock(Vop& v, int mbx, int mby, int blk, bool coded, bool ac_pred, bool dc_vlc,
                      uint8_t* dst, int stride, const int16_t* dc_pre = nullptr) {
    // Blocks 0 to 3 are the luma 8x8 blocks in 2x2 order (0 top left, 1 top right, 2 bottom left,
    // 3 bottom right). Blocks 4 and 5 are Cb and Cr.
    Decoder* d = v.d;
    const bool luma = blk < 4;
    // Neighbour blocks A (left), B (above left), C (above) as (mb offset x, y, block).
    int ax, ay, ab, bx, by, bb, cx, cy, cb;
    // For block 3, for example, the left neighbour A is block 2, B is block 0 and C is block 1,
    // all in this macroblock. Each chroma block takes the same block of the left, above-left and
    // above macroblocks.
    switch (blk) {
        case 0: ax = -1; ay = 0; ab = 1; bx = -1; by = -1; bb = 3; cx = 0; cy = -1; cb = 2; break;
        case 1: ax = 0; ay = 0; ab = 0; bx = 0; by = -1; bb = 2; cx = 0; cy = -1; cb = 3; break;
        case 2: ax = -1; ay = 0; ab = 3; bx = -1; by = 0; bb = 1; cx = 0; cy = 0; cb = 0; break;
        case 3: ax = 0; ay = 0; ab = 2; bx = 0; by = 0; bb = 0; cx = 0; cy = 0; cb = 1; break;
        default: ax = -1; ay = 0; ab = blk; bx = -1; by = -1; bb = blk; cx = 0; cy = -1; cb = blk; break;
    }
    // The macroblock itself always counts as available, since its earlier blocks are already
    // decoded. Others must lie inside the picture (the row below is never asked for), belong to
    // this packet and be intra.
    auto avail = [&](int ox, int oy) -> bool {
        if (ox == 0 && oy == 0) return true;
        int x = mbx + ox, y = mby + oy;
        if (x < 0 || y < 0 || x >= d->mb_w) return false;
        int n = y * d->mb_w + x;
        return SamePacket(v, n) && d->mb_intra[n];
    };
    const IntraPred* pa = avail(ax, ay) ? PredAt(v, mbx + ax, mby + ay, ab) : nullptr;
    const IntraPred* pb = avail(bx, by) ? PredAt(v, mbx + bx, mby + by, bb) : nullptr;
    const IntraPred* pc = avail(cx, cy) ? PredAt(v, mbx + cx, mby + cy, cb) : nullptr;
    // A neighbour that is not available counts as a DC of 1024 and has no AC row or column.
    const int fa = pa ? pa->dc : 1024, fb = pb ? pb->dc : 1024, fc = pc ? pc->dc : 1024;
    // 7.4.3.1: if |FA - FB| < |FB - FC| predict from C, else from A.
    const bool vertical = Abs(fa - fb) < Abs(fb - fc);
    // Example: fa = 1024, fb = 1024, fc = 800 gives |0| < |224|, so the prediction is vertical and
    // comes from C.
    const int fpred = vertical ? fc : fa;
    const int qp = v.qp;
    const int scaler = DcScaler(qp, luma);

    int16_t* b = v.block;
    ClearBlock(b);
    // With AC prediction, a vertical prediction uses the alternate horizontal scan and a
    // horizontal one uses the alternate vertical scan. alternate_vscan overrides both.
    const uint8_t* scan = kZigzag;
    if (d->alternate_vscan) scan = kAlternateVertical;
    else if (ac_pred) scan = vertical ? kAlternateHorizontal.v : kAlternateVertical;

    BitReader& br = v.br;
    int dc_diff = 0;
    // With the separate DC code, coefficients begin at index 1. Otherwise the first coefficient
    // event carries the DC difference, which is taken out of b here.
    if (dc_vlc) {
        if (dc_pre) dc_diff = *dc_pre;
        else if (!ReadDcDiff(br, luma, &dc_diff)) return false;
        if (coded && !ReadCoefficients(br, true, scan, 1, b)) return false;
    } else {
        if (coded && !ReadCoefficients(br, true, scan, 0, b)) return false;
        dc_diff = b[0];
        b[0] = 0;
    }
    if (br.Overrun()) return false;

    // This is the quantised DC. Example: fpred = 1024, scaler = 8, diff = -3 gives 128 - 3 = 125,
    // and the DC becomes 125 * 8 = 1000.
    int qf_dc = dc_diff + DivRound(fpred, scaler);
    // AC prediction: first row from C or first column from A, rescaled to this quantiser.
    if (ac_pred) {
        const IntraPred* p = vertical ? pc : pa;
        if (p) {
            if (vertical) {
                for (int i = 1; i < 8; ++i) b[i] = int16_t(b[i] + DivRound(p->row[i - 1] * p->qp, qp));
            } else {
                for (int i = 1; i < 8; ++i) b[i * 8] = int16_t(b[i * 8] + DivRound(p->col[i - 1] * p->qp, qp));
            }
        }
    }
    // The stored predictors are this block's levels after AC prediction and before dequantisation,
    // which is the form the rescale above expects. The DC is stored unclamped.
    IntraPred* store = PredAt(v, mbx, mby, blk);
    int dc = Clampi(qf_dc * scaler, -2048, 2047);
    store->dc = int16_t(qf_dc * scaler);
    for (int i = 1; i < 8; ++i) {
        store->row[i - 1] = b[i];
        store->col[i - 1] = b[i * 8];
    }
    store->qp = int16_t(qp);
    b[0] = int16_t(dc);
    DequantIntra(v, b, qp);
    // IdctPut writes the block rather than adding it, because intra blocks have no motion
    // prediction under them.
    IdctPut(b, dst, stride, v.d->cpu);
    return true;
}

// IdctAdd adds the residual to what is already in dst, so the motion prediction must be stored
// there before this is called.
bool DecodeInterBlock(Vop& v, int qp, uint8_t* dst, int stride) {
    int16_t* b = v.block;
    ClearBlock(b);
    const uint8_t* scan = v.d->alternate_vscan ? kAlternateVertical : kZigzag;
    if (v.d->vol.quant_type == 0) {
        if (!ReadInterCoefficientsDequant(v.br, scan, qp, b)) return false;
    } else {
        if (!ReadCoefficients(v.br, false, scan, 0, b)) return false;
        DequantInter(v, b, qp);
    }
    IdctAdd(b, dst, stride, v.d->cpu);
    return true;
}

// ---- Motion vectors (7.6.3, 7.6.5) -------------------------------------------------------

bool ReadMvComponent(BitReader& br, int fcode, int pred, int* out) {
    // The motion code comes first; the residual of rsize bits follows it only for f > 1 and a
    // nonzero code. With fcode 1 the code itself is the difference.
    int code = ReadMotionCode(br);
    if (code == kVlcError) return false;
    const int rsize = fcode - 1;
    const int f = 1 << rsize;
    int diff = code;
    if (f > 1 && code != 0) {
        int residual = int(br.Read(rsize));
        // Example with fcode 2 (f = 2), code -3 and residual 1: ((3 - 1) * 2 + 1 + 1) = 6, so diff
        // = -6.
        diff = ((Abs(code) - 1) * f + residual + 1) * (code < 0 ? -1 : 1);
    }
    // The result wraps into [-32f, 32f - 1]. Example with f = 1: pred 30 plus diff 5 gives 35,
    // which becomes 35 - 64 = -29. A single wrap on each side is enough while pred lies in range
    // and |diff| <= range.
    const int high = 32 * f - 1, low = -32 * f, range = 64 * f;
    int mv = pred + diff;
    if (mv < low) mv += range;
    if (mv > high) mv -= range;
    *out = mv;
    return true;
}

// Example: Median(3, -1, 7) = 3.
inline int Median(int a, int b, int c) {
    int mx = a > b ? a : b, mn = a < b ? a : b;
    return c > mx ? mx : c < mn ? mn : c;
}

// Median predictor for luma block `blk` of macroblock (mbx, mby) in a P-VOP.
void PredictMv(const Vop& v, int mbx, int mby, int blk, int* px, int* py) {
    // The candidates for each block are, in order, left, above and above right. For blocks 1 to 3
    // some of them lie in the macroblock itself (offset 0, 0), where earlier blocks' vectors are
    // already written.
    const Decoder* d = v.d;
    // Candidate (mb offset x, y, block): 7.6.5, Figure 7-29.
    static constexpr int kCand[4][3][3] = {
        {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
        {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
        {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
        {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
    };
    int cx[3], cy[3];
    bool valid[3];
    int nvalid = 0;
    for (int i = 0; i < 3; ++i) {
        int x = mbx + kCand[blk][i][0], y = mby + kCand[blk][i][1];
        // x < mb_w drops the above-right candidate in the last column, and y >= 0 drops the rows
        // above the top row.
        bool ok = x >= 0 && y >= 0 && x < d->mb_w;
        int n = y * d->mb_w + x;
        if (ok && !(kCand[blk][i][0] == 0 && kCand[blk][i][1] == 0)) ok = SamePacket(v, n);
        valid[i] = ok;
        cx[i] = cy[i] = 0;
        // A candidate that is valid but intra or skipped still counts as valid, with a zero
        // vector.
        if (ok) {
            const MbMotion& m = d->motion[n];
            if (m.kind == kMbInter || m.kind == kMbInter4v) {
                cx[i] = m.mv[kCand[blk][i][2]][0];
                cy[i] = m.mv[kCand[blk][i][2]][1];
            }
            ++nvalid;
        }
    }
    // With none valid, the prediction is zero. With exactly one valid, it is taken as is.
    // Otherwise the median is taken over all three, invalid ones counting as zero, e.g. (4, 0, 6)
    // gives 4.
    if (nvalid == 0) { *px = *py = 0; return; }
    if (nvalid == 1) {
        for (int i = 0; i < 3; ++i) {
            if (valid[i]) { *px = cx[i]; *py = cy[i]; return; }
        }
    }
    *px = Median(cx[0], cx[1], cx[2]);
    *py = Median(cy[0], cy[1], cy[2]);
}

// Chroma vector from one luma vector (7.6.2.2): quarter positions round to the half sample.
inline int ChromaFrom1(int mv) { return (mv & 3) ? ((mv >> 1) | 1) : (mv >> 1); }
// From the sum of four luma vectors (Table 7-7 rounding of sum / 8).
inline int ChromaFrom4(int sum) {
    // The sum of four vectors is mapped to a chroma vector. Example: sum 19 gives (19 >> 4) * 2 +
    // kRound16[3] = 2 + 1 = 3, and sum -19 gives -3.
    static constexpr int kRound16[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    int a = Abs(sum);
    int c = (a >> 4) * 2 + kRound16[a & 15];
    return sum < 0 ? -c : c;
}

// ---- Prediction of a macroblock ----------------------------------------------------------

struct MbPred {
    // Luma is 16x16 with stride 16, chroma 8x8 with stride 8. The alignment serves the aligned
    // loads in StoreAverage. PredictField writes the same arrays with doubled strides, so that the
    // two fields interleave.
    alignas(16) uint8_t y[256];
    alignas(16) uint8_t cb[64];
    alignas(16) uint8_t cr[64];
};

// Quarter-sample luma vectors become half-sample ones for chroma (7.6.2.2).
inline int HalfOfQuarter(int mv) { return mv / 2; }  // "/" truncates towards zero

// Predicts a macroblock into luma rows of stride ys and chroma rows of strides cbs and crs.
void PredictMbTo(const Vop& v, const Geometry& ref, int mbx, int mby, const int mv[4][2], bool four,
                 int rounding, uint8_t* py, int ys, uint8_t* pcb, int cbs, uint8_t* pcr, int crs) {
    // Without four vectors, a single 16x16 prediction is made, and its vector gives chroma. With
    // four, block k covers column (k & 1) and row (k >> 1) of 8x8, and chroma comes from the sum
    // of the four.
    const int x = mbx * 16, y = mby * 16;
    const bool qpel = v.d->vol.quarter_sample != 0;
    auto luma = qpel ? PredictQuarter : PredictHalf;
    const uint32_t cpu = v.d->cpu;
    int cmx, cmy;
    if (!four) {
        luma(ref.plane[0], x, y, mv[0][0], mv[0][1], 16, 16, rounding, py, ys, cpu);
        // Quarter-sample vectors are halved before the chroma rounding. Example: qpel mv 7 gives
        // 3, and ChromaFrom1(3) = 1 | 1 = 1. A half-sample mv of 6 gives (3 | 1) = 3.
        cmx = ChromaFrom1(qpel ? HalfOfQuarter(mv[0][0]) : mv[0][0]);
        cmy = ChromaFrom1(qpel ? HalfOfQuarter(mv[0][1]) : mv[0][1]);
    } else {
        int sx = 0, sy = 0;
        for (int k = 0; k < 4; ++k) {
            luma(ref.plane[0], x + (k & 1) * 8, y + (k >> 1) * 8, mv[k][0], mv[k][1], 8, 8, rounding,
                 py + (k >> 1) * 8 * ys + (k & 1) * 8, ys, cpu);
            sx += qpel ? HalfOfQuarter(mv[k][0]) : mv[k][0];
            sy += qpel ? HalfOfQuarter(mv[k][1]) : mv[k][1];
        }
        cmx = ChromaFrom4(sx);
        cmy = ChromaFrom4(sy);
    }
    // Chroma is always half-sample, at half the luma position.
    PredictHalf(ref.plane[1], x / 2, y / 2, cmx, cmy, 8, 8, rounding, pcb, cbs, cpu);
    PredictHalf(ref.plane[2], x / 2, y / 2, cmx, cmy, 8, 8, rounding, pcr, crs, cpu);
}

void PredictMb(const Vop& v, const Geometry& ref, int mbx, int mby, const int mv[4][2], bool four,
               int rounding, MbPred* p) {
    // Predicts into a separate MbPred, for the cases where two predictions are combined or a B
    // macroblock is built before being stored.
    PredictMbTo(v, ref, mbx, mby, mv, four, rounding, p->y, 16, p->cb, 8, p->cr, 8);
}

// The same written straight into the macroblock's place in picture g (which is not ref).
void PredictMbInto(const Vop& v, const Geometry& ref, int mbx, int mby, const int mv[4][2], bool four,
                   int rounding, const Geometry& g) {
    const Plane &y = g.plane[0], &cb = g.plane[1], &cr = g.plane[2];
    // The destination addresses are the macroblock's luma and chroma positions in g, with g's own
    // strides.
    PredictMbTo(v, ref, mbx, mby, mv, four, rounding, y.origin + mby * 16 * y.stride + mbx * 16, y.stride,
                cb.origin + mby * 8 * cb.stride + mbx * 8, cb.stride, cr.origin + mby * 8 * cr.stride + mbx * 8,
                cr.stride);
}

// The macroblock at the same place in ref (a zero vector, which rounding does not touch).
void CopyMbInto(const Vop& v, const Geometry& ref, int mbx, int mby, const Geometry& g) {
    // A zero vector leads to a zero chroma vector too, so the result is an exact copy of the
    // co-located samples.
    static constexpr int kZero[4][2] = {};
    PredictMbInto(v, ref, mbx, mby, kZero, false, 0, g);
}

// Field prediction (7.6.2, interlaced): the lines of parity `field` of the macroblock come
// from reference field `sel` with a vector in field units.
void PredictField(const Vop& v, const Geometry& ref, int mbx, int mby, int field, int sel, int mvx,
                  int mvy, int rounding, MbPred* p) {
    // field_plane gives a view of one field of a plane: it starts sel rows down, has double the
    // stride, and has half the rows. Example: a height of 9 gives 5 lines for sel 0 and 4 for sel
    // 1.
    const bool qpel = v.d->vol.quarter_sample != 0;
    auto field_plane = [sel](const Plane& f) {
        Plane q = f;
        q.origin = f.origin + sel * f.stride;
        q.stride = 2 * f.stride;
        q.height = (f.height + 1 - sel) / 2;
        q.alloc_h = f.alloc_h / 2;
        q.border = f.border / 2;
        return q;
    };
    const Plane ly = field_plane(ref.plane[0]);
    const uint32_t cpu = v.d->cpu;
    // Eight field lines at field row mby * 8. With stride 32 from offset field * 16, field line r
    // lands on MbPred row 2r + field, so calls for field 0 and field 1 fill all 16 rows.
    if (qpel) PredictQuarter(ly, mbx * 16, mby * 8, mvx, mvy, 16, 8, rounding, p->y + field * 16, 32, cpu);
    else PredictHalf(ly, mbx * 16, mby * 8, mvx, mvy, 16, 8, rounding, p->y + field * 16, 32, cpu);
    // The chroma vector is derived from the field vector in the same way as in PredictMbTo, and
    // covers 4 field lines of 8 samples, interleaved with stride 16.
    const int cmx = ChromaFrom1(qpel ? HalfOfQuarter(mvx) : mvx);
    const int cmy = ChromaFrom1(qpel ? HalfOfQuarter(mvy) : mvy);
    PredictHalf(field_plane(ref.plane[1]), mbx * 8, mby * 4, cmx, cmy, 8, 4, rounding, p->cb + field * 8, 16, cpu);
    PredictHalf(field_plane(ref.plane[2]), mbx * 8, mby * 4, cmx, cmy, 8, 4, rounding, p->cr + field * 8, 16, cpu);
}

// Frame-equivalent vector of a field-predicted macroblock, for vector prediction.
inline void FieldAverage(const int fmv[2][2], int* x, int* y) {
    // The horizontal component is half the sum, with odd results forced odd: a sum of 5 gives 2 |
    // 1 = 3 and a sum of 4 gives 2. The vertical component is the plain sum, since a field line
    // spans two frame lines: field vectors 3 and 5 give 8.
    const int sx = fmv[0][0] + fmv[1][0];
    *x = (sx >> 1) | (sx & 1);
    *y = fmv[0][1] + fmv[1][1];
}


// Copies an MbPred into the macroblock's place in g: 16 luma rows, then 8 rows each of Cb (c == 1)
// and Cr.
void StorePred(const Geometry& g, int mbx, int mby, const MbPred& p) {
    const Plane& py = g.plane[0];
    uint8_t* dy = py.origin + mby * 16 * py.stride + mbx * 16;
    for (int r = 0; r < 16; ++r) std::memcpy(dy + r * py.stride, p.y + r * 16, 16);
    for (int c = 1; c < 3; ++c) {
        const Plane& pc = g.plane[c];
        uint8_t* dc = pc.origin + mby * 8 * pc.stride + mbx * 8;
        const uint8_t* s = c == 1 ? p.cb : p.cr;
        for (int r = 0; r < 8; ++r) std::memcpy(dc + r * pc.stride, s + r * 8, 8);
    }
}

// StorePred of the average of two predictions, (a + b + 1) >> 1 per sample (7.6.8).
void StoreAverage(const Geometry& g, int mbx, int mby, const MbPred& a, const MbPred& b) {
#ifdef __SSE2__
    // _mm_avg_epu8 is exactly (a + b + 1) >> 1 on unsigned bytes. Sources use aligned loads, which
    // MbPred's alignment allows; destinations use unaligned stores.
    const Plane& py = g.plane[0];
    uint8_t* dy = py.origin + mby * 16 * py.stride + mbx * 16;
    for (int r = 0; r < 16; ++r) {
        const __m128i va = _mm_load_si128(reinterpret_cast<const __m128i*>(a.y + r * 16));
        const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(b.y + r * 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dy + r * py.stride), _mm_avg_epu8(va, vb));
    }
    for (int c = 1; c < 3; ++c) {
        const Plane& pc = g.plane[c];
        uint8_t* dc = pc.origin + mby * 8 * pc.stride + mbx * 8;
        const uint8_t* sa = c == 1 ? a.cb : a.cr;
        const uint8_t* sb = c == 1 ? b.cb : b.cr;
        for (int r = 0; r < 8; ++r) {
            // The chroma rows are 8 bytes wide, so only the low 64 bits are loaded and stored.
            const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sa + r * 8));
            const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sb + r * 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dc + r * pc.stride), _mm_avg_epu8(va, vb));
        }
    }
#else
    MbPred m;
    for (int i = 0; i < 256; ++i) m.y[i] = uint8_t((a.y[i] + b.y[i] + 1) >> 1);
    for (int i = 0; i < 64; ++i) {
        m.cb[i] = uint8_t((a.cb[i] + b.cb[i] + 1) >> 1);
        m.cr[i] = uint8_t((a.cr[i] + b.cr[i] + 1) >> 1);
    }
    StorePred(g, mbx, mby, m);
#endif
}

// Where block blk of a macroblock lives; with field DCT the luma blocks hold the lines of one
// field each (blocks 0 and 1 the top field, 2 and 3 the bottom one).
inline uint8_t* BlockDst(const Geometry& g, int mbx, int mby, int blk, bool field_dct, int* stride) {
    // With field DCT, blocks 0 and 1 start on frame row 0 and blocks 2 and 3 on row 1, each
    // stepping two rows. With frame DCT, blocks 2 and 3 start 8 rows down.
    if (blk < 4) {
        const Plane& p = g.plane[0];
        if (field_dct) {
            *stride = 2 * p.stride;
            return p.origin + (mby * 16 + (blk >> 1)) * p.stride + mbx * 16 + (blk & 1) * 8;
        }
        *stride = p.stride;
        return p.origin + (mby * 16 + (blk >> 1) * 8) * p.stride + mbx * 16 + (blk & 1) * 8;
    }
    // Block 4 maps to plane 1 (Cb) and block 5 to plane 2 (Cr).
    const Plane& p = g.plane[blk - 3];
    *stride = p.stride;
    return p.origin + mby * 8 * p.stride + mbx * 8;
}

bool DecodeResidual(Vop& v, const Geometry& g, int mbx, int mby, int cbp, bool field_dct) {
    // Bit 5 of cbp belongs to block 0 and bit 0 to block 5. Example: cbp 0b100001 codes blocks 0
    // and 5 only; the others keep just the prediction.
    for (int blk = 0; blk < 6; ++blk) {
        if (!(cbp & (32 >> blk))) continue;
        int stride;
        uint8_t* dst = BlockDst(g, mbx, mby, blk, field_dct, &stride);
        if (!DecodeInterBlock(v, v.qp, dst, stride)) return false;
    }
    return true;
}

// dquant: a quantiser change of -1, -2, 1 or 2, kept within 1..31.
void ApplyDquant(Vop& v) {
    // Example: qp 2 with code 1 (-2) gives 0, which is clamped to 1.
    static constexpr int kDquant[4] = {-1, -2, 1, 2};
    v.qp = Clampi(v.qp + kDquant[v.br.Read(2)], 1, 31);
}

bool UseDcVlc(const Vop& v) {
    // The index comes from a 3-bit field. Threshold 32 keeps the separate DC code for every qp up
    // to 31, threshold 0 never uses it, and with threshold 13 a qp of 13 or more moves the DC into
    // the coefficients.
    static constexpr int kThreshold[8] = {32, 13, 15, 17, 19, 21, 23, 0};
    return v.qp < kThreshold[v.d->intra_dc_thr];
}

bool DecodeIntraMb(Vop& v, int mbx, int mby, int cbpc, bool q) {
    BitReader& br = v.br;
    // The syntax order is ac_pred_flag, cbpy, the optional dquant, then dct_type for interlaced
    // streams. Reading out of this order misparses the macroblock.
    bool ac_pred = br.ReadBit();
    int cbpy = ReadCbpy(br);
    if (cbpy < 0) return false;
    if (q) ApplyDquant(v);
    const bool field_dct = v.d->vol.interlaced && br.ReadBit();  // dct_type
    // cbpy fills the four luma bits above the two chroma bits of cbpc.
    const int cbp = (cbpy << 2) | cbpc;
    const int mb = mby * v.d->mb_w + mbx;
    // Marks the macroblock so that later macroblocks may use it as an intra predictor. The
    // macroblock's own blocks are available without this flag.
    v.d->mb_intra[mb] = 1;
    const bool dc_vlc = UseDcVlc(v);
    for (int blk = 0; blk < 6; ++blk) {
        int stride;
        uint8_t* dst = BlockDst(v.cur, mbx, mby, blk, field_dct, &stride);
        if (!DecodeIntraBlock(v, mbx, mby, blk, (cbp & (32 >> blk)) != 0, ac_pred, dc_vlc, dst, stride)) return false;
    }
    // A zeroed intra motion entry gives P vector prediction a zero candidate and makes B direct
    // mode use zero vectors.
    MbMotion& m = v.d->motion[mb];
    std::memset(&m, 0, sizeof m);
    m.kind = kMbIntra;
    return true;
}

bool DecodeIMb(Vop& v, int mbx, int mby) {
    int mcbpc;
    // Stuffing codes are skipped. The overrun check stops the loop at the end of the buffer.
    do {
        mcbpc = ReadMcbpcIntra(v.br);
        if (v.br.Overrun()) return false;
    } while (mcbpc == kVlcStuffing);
    if (mcbpc < 0) return false;
    // The low two bits are cbpc; type 4 (intra with dquant) selects a quantiser change.
    return DecodeIntraMb(v, mbx, mby, mcbpc & 3, (mcbpc >> 4) == 4);
}

bool DecodePMb(Vop& v, int mbx, int mby) {
    BitReader& br = v.br;
    Decoder* d = v.d;
    const int mb = mby * d->mb_w + mbx;
    MbMotion& m = d->motion[mb];
    int mcbpc;
    for (;;) {
        // A not-coded macroblock is a zero-vector copy from the past reference. It is marked
        // skipped, so that B-VOPs also copy it and P vector prediction sees a zero candidate.
        if (br.ReadBit()) {  // not_coded
            std::memset(&m, 0, sizeof m);
            m.kind = kMbSkipped;
            CopyMbInto(v, v.past, mbx, mby, v.cur);
            return true;
        }
        mcbpc = ReadMcbpcInter(br);
        if (mcbpc != kVlcStuffing) break;
        if (br.Overrun()) return false;
    }
    if (mcbpc < 0) return false;
    const int type = mcbpc >> 4, cbpc = mcbpc & 3;
    // Types 3 and 4 are intra; 4 carries dquant.
    if (type >= 3) return DecodeIntraMb(v, mbx, mby, cbpc, type == 4);
    int cbpy = ReadCbpy(br);
    if (cbpy < 0) return false;
    // For inter macroblocks the coded value is the complement, e.g. a decoded 15 means no luma
    // blocks are coded.
    cbpy = 15 - cbpy;
    if (type == 1) ApplyDquant(v);
    const int cbp = (cbpy << 2) | cbpc;
    bool field_dct = false, field_pred = false;
    int sel[2] = {0, 1};
    if (d->vol.interlaced) {
        // dct_type is sent only when some block is coded. field_prediction is sent only for
        // one-vector types, since type 2 has four vectors.
        if (cbp) field_dct = br.ReadBit();
        if (type != 2) {
            field_pred = br.ReadBit();
            if (field_pred) {
                sel[0] = int(br.Read(1));
                sel[1] = int(br.Read(1));
            }
        }
    }
    if (field_pred) {
        int px, py, fmv[2][2];
        // Both field vectors take the block 0 median, with the vertical part halved into field
        // units.
        PredictMv(v, mbx, mby, 0, &px, &py);
        for (int f = 0; f < 2; ++f) {
            if (!ReadMvComponent(br, d->fcode_f, px, &fmv[f][0])) return false;
            if (!ReadMvComponent(br, d->fcode_f, py / 2, &fmv[f][1])) return false;
        }
        int ax, ay;
        FieldAverage(fmv, &ax, &ay);
        m.kind = kMbInter;
        m.field = 1;
        // The frame-equivalent vector is stored in all four blocks, so that neighbours predicting
        // from any block see it.
        for (int j = 0; j < 4; ++j) { m.mv[j][0] = int16_t(ax); m.mv[j][1] = int16_t(ay); }
        for (int f = 0; f < 2; ++f) {
            m.field_mv[f][0] = int16_t(fmv[f][0]);
            m.field_mv[f][1] = int16_t(fmv[f][1]);
            m.field_sel[f] = uint8_t(sel[f]);
        }
        MbPred p;
        // The two fields are predicted into p, stored as one macroblock, and then the residual is
        // added.
        for (int f = 0; f < 2; ++f) PredictField(v, v.past, mbx, mby, f, sel[f], fmv[f][0], fmv[f][1], d->rounding, &p);
        StorePred(v.cur, mbx, mby, p);
        return DecodeResidual(v, v.cur, mbx, mby, cbp, field_dct);
    }
    m.field = 0;
    int mv[4][2];
    const bool four = type == 2;
    for (int k = 0; k < (four ? 4 : 1); ++k) {
        int px, py;
        // Later blocks predict from the vectors already stored for this macroblock.
        m.kind = four ? kMbInter4v : kMbInter;
        // The candidates within this macroblock read m.mv, so the vectors of earlier blocks must
        // be stored before the next PredictMv call.
        PredictMv(v, mbx, mby, k, &px, &py);
        if (!ReadMvComponent(br, d->fcode_f, px, &mv[k][0])) return false;
        if (!ReadMvComponent(br, d->fcode_f, py, &mv[k][1])) return false;
        if (!four) {
            // A single vector is copied into all four entries, so that neighbours see it whichever
            // block they look at.
            for (int j = 0; j < 4; ++j) { m.mv[j][0] = int16_t(mv[0][0]); m.mv[j][1] = int16_t(mv[0][1]); }
        } else {
            m.mv[k][0] = int16_t(mv[k][0]);
            m.mv[k][1] = int16_t(mv[k][1]);
        }
    }
    if (!four) {
        // Fills the unused entries of mv so the whole array is defined when it is passed on.
        for (int j = 1; j < 4; ++j) { mv[j][0] = mv[0][0]; mv[j][1] = mv[0][1]; }
    }
    PredictMbInto(v, v.past, mbx, mby, mv, four, d->rounding, v.cur);
    return DecodeResidual(v, v.cur, mbx, mby, cbp, field_dct);
}

// Reads one B-VOP vector for direction dir (0 forward, 1 backward) of a frame macroblock.
bool ReadBVector(Vop& v, int dir, int* x, int* y) {
    // Both field predictors of this direction take the new vector. DecodeVop resets the predictors
    // at the start of each row and of each packet.
    const int fcode = dir ? v.d->fcode_b : v.d->fcode_f;
    if (!ReadMvComponent(v.br, fcode, v.pmv[dir][0][0], x)) return false;
    if (!ReadMvComponent(v.br, fcode, v.pmv[dir][0][1], y)) return false;
    for (int f = 0; f < 2; ++f) { v.pmv[dir][f][0] = *x; v.pmv[dir][f][1] = *y; }
    return true;
}

// The two field vectors of direction dir; vertical predictors are kept in frame units.
bool ReadBFieldVectors(Vop& v, int dir, int fmv[2][2]) {
    const int fcode = dir ? v.d->fcode_b : v.d->fcode_f;
    for (int f = 0; f < 2; ++f) {
        // The vertical predictor is halved into field units before use, and the result is stored
        // doubled. Example: a field vector of 3 is stored as 6.
        if (!ReadMvComponent(v.br, fcode, v.pmv[dir][f][0], &fmv[f][0])) return false;
        if (!ReadMvComponent(v.br, fcode, v.pmv[dir][f][1] / 2, &fmv[f][1])) return false;
        v.pmv[dir][f][0] = fmv[f][0];
        v.pmv[dir][f][1] = fmv[f][1] * 2;
    }
    return true;
}

bool DecodeBMb(Vop& v, int mbx, int mby) {
    BitReader& br = v.br;
    Decoder* d = v.d;
    const int mb = mby * d->mb_w + mbx;
    // The co-located motion entry still holds the future reference's data, because B macroblocks
    // never write d->motion.
    const MbMotion& col = d->motion[mb];
    MbPred p, pb;
    bool averaged = false;  // the prediction is the average of p and pb
    // In this case no bits at all are read for the macroblock.
    if (col.kind == kMbSkipped) {
        // The co-located macroblock of the next reference was skipped: copy from the past one.
        CopyMbInto(v, v.past, mbx, mby, v.cur);
        return true;
    }
    int mb_type = 0;  // 0 direct, 1 interpolate, 2 backward, 3 forward
    int cbp = 0;
    bool delta = true;
    // modb '1' means direct with nothing more. '01' means an mb_type and no cbp; '00' means an
    // mb_type and a cbp. The mb_type prefixes are 1 direct, 01 interpolate, 001 backward and 0001
    // forward, and 0000 is rejected.
    if (br.ReadBit()) {
        mb_type = 0;  // modb '1': direct with a zero delta vector and no coefficients
        delta = false;
    } else {
        const bool has_cbp = !br.ReadBit();  // modb '00'
        if (br.ReadBit()) mb_type = 0;
        else if (br.ReadBit()) mb_type = 1;
        else if (br.ReadBit()) mb_type = 2;
        else if (br.ReadBit()) mb_type = 3;
        else return false;
        if (has_cbp) cbp = int(br.Read(6));
        if (mb_type != 0 && cbp) {
            // dbquant: '0' keeps qp, '10' lowers it by 2 and '11' raises it by 2, always within
            // 1..31. It is present only for non-direct macroblocks with coded blocks.
            if (br.ReadBit()) v.qp = Clampi(v.qp + (br.ReadBit() ? 2 : -2), 1, 31);
        }
    }
    bool field_dct = false, field_pred = false;
    int sel[2][2] = {{0, 1}, {0, 1}};  // [direction][field]
    if (d->vol.interlaced) {
        if (cbp) field_dct = br.ReadBit();
        if (mb_type != 0) {
            field_pred = br.ReadBit();
            if (field_pred) {
                // Forward field selects are read unless the macroblock is backward only; backward
                // ones are read unless it is forward only.
                if (mb_type != 2) { sel[0][0] = int(br.Read(1)); sel[0][1] = int(br.Read(1)); }
                if (mb_type != 3) { sel[1][0] = int(br.Read(1)); sel[1][1] = int(br.Read(1)); }
            }
        }
    }
    if (mb_type == 0) {
        int dx = 0, dy = 0;
        // The delta vector is read with fcode 1 and a zero predictor.
        if (delta && (!ReadMvComponent(br, 1, 0, &dx) || !ReadMvComponent(br, 1, 0, &dy))) return false;
        const int trb = v.trb, trd = v.trd;
        if (col.field && col.kind == kMbInter) {
            // Field direct mode: per field, times in field periods from the field references.
            for (int f = 0; f < 2; ++f) {
                const int fs = col.field_sel[f];
                // Times are converted into field periods, then corrected by the parity gap between
                // the field and its reference. Example: trd = 3, trb = 1, t_frame = 1, top field
                // first, f = 0, fs = 1 gives tpp = 5, tpb = 1; cx = 10 then gives fx = 2 and bx =
                // 10 * (1 - 5) / 5 = -8.
                int tpp = 2 * trd / v.t_frame, tpb = 2 * trb / v.t_frame;
                if (d->top_field_first) { tpp += f - fs; tpb += f - fs; }
                else { tpp += fs - f; tpb += fs - f; }
                // Forces a nonzero divisor.
                if (tpp == 0) tpp = 1;
                const int cx = col.field_mv[f][0], cy = col.field_mv[f][1];
                const int fx = cx * tpb / tpp + dx, fy = cy * tpb / tpp + dy;
                const int bx = dx ? fx - cx : cx * (tpb - tpp) / tpp;
                const int by = dy ? fy - cy : cy * (tpb - tpp) / tpp;
                PredictField(v, v.past, mbx, mby, f, fs, fx, fy, 0, &p);
                // The backward prediction uses the future reference's field of the same parity.
                PredictField(v, v.future, mbx, mby, f, f, bx, by, 0, &pb);
            }
            averaged = true;
        } else {
            int mvf[4][2], mvb[4][2];
            const bool four = col.kind == kMbInter4v;
            // Without four vectors the co-located ones are all equal: scale one of them.
            for (int k = 0; k < (four ? 4 : 1); ++k) {
                // An intra co-located macroblock gives zero vectors.
                int cmx = col.kind == kMbIntra ? 0 : col.mv[k][0];
                int cmy = col.kind == kMbIntra ? 0 : col.mv[k][1];
                // The division truncates towards zero. Example: trb = 1, trd = 3, cmx = 6 gives
                // forward 2 and backward (1 - 3) * 6 / 3 = -4. With a delta of 1, forward is 3 and
                // backward is 3 - 6 = -3.
                mvf[k][0] = trb * cmx / trd + dx;
                mvf[k][1] = trb * cmy / trd + dy;
                mvb[k][0] = dx ? mvf[k][0] - cmx : (trb - trd) * cmx / trd;
                mvb[k][1] = dy ? mvf[k][1] - cmy : (trb - trd) * cmy / trd;
            }
            for (int k = four ? 4 : 1; k < 4; ++k) {
                mvf[k][0] = mvf[0][0];
                mvf[k][1] = mvf[0][1];
                mvb[k][0] = mvb[0][0];
                mvb[k][1] = mvb[0][1];
            }
            PredictMb(v, v.past, mbx, mby, mvf, four, 0, &p);
            PredictMb(v, v.future, mbx, mby, mvb, four, 0, &pb);
            averaged = true;
        }
    } else if (field_pred) {
        int fmv[2][2][2];
        // A one-direction field macroblock predicts into p alone, and only the interpolated type
        // is averaged.
        const bool fwd = mb_type != 2, bwd = mb_type != 3;
        if (fwd && !ReadBFieldVectors(v, 0, fmv[0])) return false;
        if (bwd && !ReadBFieldVectors(v, 1, fmv[1])) return false;
        for (int f = 0; f < 2; ++f) {
            if (fwd) PredictField(v, v.past, mbx, mby, f, sel[0][f], fmv[0][f][0], fmv[0][f][1], 0, &p);
            if (bwd) PredictField(v, v.future, mbx, mby, f, sel[1][f], fmv[1][f][0], fmv[1][f][1], 0, fwd ? &pb : &p);
        }
        averaged = fwd && bwd;
    } else {
        int mvf[4][2] = {}, mvb[4][2] = {};
        // For interpolated macroblocks the forward vector is read before the backward one,
        // matching the bitstream order.
        if (mb_type == 1 || mb_type == 3) {
            int x, y;
            if (!ReadBVector(v, 0, &x, &y)) return false;
            for (int k = 0; k < 4; ++k) { mvf[k][0] = x; mvf[k][1] = y; }
        }
        if (mb_type == 1 || mb_type == 2) {
            int x, y;
            if (!ReadBVector(v, 1, &x, &y)) return false;
            for (int k = 0; k < 4; ++k) { mvb[k][0] = x; mvb[k][1] = y; }
        }
        if (mb_type == 3) {
            PredictMb(v, v.past, mbx, mby, mvf, false, 0, &p);
        } else if (mb_type == 2) {
            PredictMb(v, v.future, mbx, mby, mvb, false, 0, &p);
        } else {
            PredictMb(v, v.past, mbx, mby, mvf, false, 0, &p);
            PredictMb(v, v.future, mbx, mby, mvb, false, 0, &pb);
            averaged = true;
        }
    }
    // B-VOPs use rounding 0 throughout. B macroblocks leave d->motion and mb_intra unchanged, so
    // the co-located data stays valid for the whole VOP.
    if (averaged) StoreAverage(v.cur, mbx, mby, p, pb);
    else StorePred(v.cur, mbx, mby, p);
    if (br.Overrun()) return false;
    return DecodeResidual(v, v.cur, mbx, mby, cbp, field_dct);
}

// ---- Data partitioning (6.2.5.2, 7.4.1.2) -----------------------------------------------


// The DC differences of the six blocks of an intra macroblock, read ahead of its coefficients.
bool ReadDcAhead(BitReader& br, DpMb* e) {
    // Flag bit 2 marks DC differences that were read ahead. Bit 1 holds ac_pred_flag.
    e->flags |= 2;
    for (int blk = 0; blk < 6; ++blk) {
        int diff;
        if (!ReadDcDiff(br, blk < 4, &diff)) return false;
        e->dc[blk] = int16_t(diff);
    }
    return true;
}

constexpr uint32_t kDcMarker = 0x6B001;      // 110 1011 0000 0000 0001 (19 bits)
constexpr uint32_t kMotionMarker = 0x1F001;  // 1 1111 0000 0000 0001 (17 bits)

// Decodes one data-partitioned video packet of an I- or P-VOP starting at first_mb; returns the
// number of macroblocks it held, or -1 after an error.
int DecodePacketDp(Vop& v, int first_mb) {
    // dp holds one entry per macroblock of the packet, indexed from 0. It is carved by Bind with
    // room for every macroblock of the picture.
    Decoder* d = v.d;
    BitReader& br = v.br;
    DpMb* dp = d->dp;
    const bool intra_vop = d->vop_type == kVopI;
    int n = 0;
    // Partition 1: macroblock types, quantiser changes and I-VOP DC; P-VOP motion vectors.
    for (;;) {
        // Partition 1 ends at the DC marker in I-VOPs and at the motion marker in P-VOPs. The
        // marker is consumed.
        if (intra_vop ? br.Peek(19) == kDcMarker : br.Peek(17) == kMotionMarker) {
            br.Skip(intra_vop ? 19 : 17);
            break;
        }
        const int mb = first_mb + n;
        // Running past the last macroblock before the marker, or past the end of the data, fails
        // the packet.
        if (mb >= d->mb_count || br.Overrun()) return -1;
        const int mbx = mb % d->mb_w, mby = mb / d->mb_w;
        // Set here so that PredictMv and intra prediction treat earlier macroblocks of this packet
        // as neighbours.
        d->mb_packet[mb] = uint16_t(v.packet);
        DpMb& e = dp[n];
        std::memset(&e, 0, sizeof e);
        MbMotion& m = d->motion[mb];
        int mcbpc;
        if (intra_vop) {
            mcbpc = ReadMcbpcIntra(br);
            // Stuffing does not count as a macroblock: n is not advanced, and the same entry is
            // reused.
            if (mcbpc == kVlcStuffing) continue;
        } else {
            if (br.ReadBit()) {  // not_coded
                // 0xFF marks a not-coded macroblock for the later partitions.
                e.type = 0xFF;
                std::memset(&m, 0, sizeof m);
                m.kind = kMbSkipped;
                ++n;
                continue;
            }
            mcbpc = ReadMcbpcInter(br);
            if (mcbpc == kVlcStuffing) continue;
        }
        if (mcbpc < 0) return -1;
        e.type = uint8_t(mcbpc >> 4);
        e.cbp = uint8_t(mcbpc & 3);
        if (e.type >= 3) {
            std::memset(&m, 0, sizeof m);
            m.kind = kMbIntra;
            d->mb_intra[mb] = 1;
            // In I-VOPs, dquant and the DC differences are in partition 1. In P-VOPs, intra
            // macroblocks carry them in partition 2.
            if (intra_vop) {
                if (e.type == 4) ApplyDquant(v);
                // The quantiser in force for this macroblock is recorded for partition 3, because
                // v.qp keeps moving while partitions 1 and 2 are read.
                e.qp = uint8_t(v.qp);
                if (UseDcVlc(v) && !ReadDcAhead(br, &e)) return -1;
            }
        } else {
            const bool four = e.type == 2;
            m.kind = four ? kMbInter4v : kMbInter;
            m.field = 0;
            for (int k = 0; k < (four ? 4 : 1); ++k) {
                int px, py, x, y;
                PredictMv(v, mbx, mby, k, &px, &py);
                if (!ReadMvComponent(br, d->fcode_f, px, &x) || !ReadMvComponent(br, d->fcode_f, py, &y)) return -1;
                // With four vectors only entry k is set; with one vector all four entries are set.
                for (int j = four ? k : 0; j < (four ? k + 1 : 4); ++j) {
                    m.mv[j][0] = int16_t(x);
                    m.mv[j][1] = int16_t(y);
                }
            }
        }
        ++n;
    }
    // Partition 2: ac_pred_flag and cbpy (I); cbpy, dquant and intra DC (P).
    for (int i = 0; i < n; ++i) {
        DpMb& e = dp[i];
        if (e.type == 0xFF) continue;
        const bool intra = e.type >= 3;
        // Bit 1 of flags records ac_pred_flag.
        if (intra && br.ReadBit()) e.flags |= 1;
        int cbpy = ReadCbpy(br);
        if (cbpy < 0) return -1;
        if (!intra) cbpy = 15 - cbpy;
        e.cbp = uint8_t(e.cbp | (cbpy << 2));
        if (!intra_vop) {
            // Types 1 and 4 carry dquant in P-VOPs. The DC threshold test uses the quantiser after
            // that change.
            if (e.type == 1 || e.type == 4) ApplyDquant(v);
            e.qp = uint8_t(v.qp);
            if (intra && UseDcVlc(v) && !ReadDcAhead(br, &e)) return -1;
        }
        if (br.Overrun()) return -1;
    }
    // Partition 3: the coefficients, then reconstruction.
    for (int i = 0; i < n; ++i) {
        const DpMb& e = dp[i];
        const int mb = first_mb + i;
        const int mbx = mb % d->mb_w, mby = mb / d->mb_w;
        if (e.type == 0xFF) {
            CopyMbInto(v, v.past, mbx, mby, v.cur);
            continue;
        }
        // Restores each macroblock's own quantiser, recorded while its header was read.
        v.qp = e.qp;
        if (e.type >= 3) {
            for (int blk = 0; blk < 6; ++blk) {
                int stride;
                uint8_t* dst = BlockDst(v.cur, mbx, mby, blk, false, &stride);
                // Partitioned macroblocks are always frame DCT here, and the DC differences are
                // passed in only when they were read ahead.
                if (!DecodeIntraBlock(v, mbx, mby, blk, (e.cbp & (32 >> blk)) != 0, (e.flags & 1) != 0,
                                      (e.flags & 2) != 0, dst, stride, (e.flags & 2) ? &e.dc[blk] : nullptr)) {
                    return -1;
                }
            }
            continue;
        }
        const MbMotion& m = d->motion[mb];
        int mv[4][2];
        for (int k = 0; k < 4; ++k) { mv[k][0] = m.mv[k][0]; mv[k][1] = m.mv[k][1]; }
        PredictMbInto(v, v.past, mbx, mby, mv, e.type == 2, d->rounding, v.cur);
        if (!DecodeResidual(v, v.cur, mbx, mby, e.cbp, false)) return -1;
    }
    // A return of 0 (the marker found at once) is handled by DecodeVop like an error.
    return br.Overrun() ? -1 : n;
}

// ---- Video packets (6.2.5.2) -------------------------------------------------------------

int ResyncLength(const Decoder* d) {
    // Lengths include the final 1 bit. Example: a P-VOP with fcode_f 2 gives 18, and a B-VOP with
    // fcodes 1 and 1 gives 18.
    if (d->vop_type == kVopI) return 17;
    if (d->vop_type == kVopP) return 16 + d->fcode_f;
    // B-VOPs: 15 + max(fcode_f, fcode_b, 2) zeros and the one.
    int f = d->fcode_f > d->fcode_b ? d->fcode_f : d->fcode_b;
    return 16 + (f > 2 ? f : 2);
}

// True when the next bits are stuffing to the byte boundary followed by a resync marker.
bool AtResyncMarker(const BitReader& br, int len) {
    // Stuffing is 1 to 8 bits long: a full byte when already aligned. It is a 0 followed by ones,
    // e.g. 011 for n = 3. The copy t checks the marker without moving br.
    int n = 8 - int(br.pos & 7);
    uint32_t stuff = br.Peek(n);
    if (stuff != (1u << (n - 1)) - 1) return false;
    BitReader t = br;
    t.Skip(n);
    return t.Peek(len) == 1;
}

// Reads the video packet header after the marker; returns the first macroblock number or -1.
int ReadPacketHeader(Vop& v) {
    Decoder* d = v.d;
    BitReader& br = v.br;
    // Example: 99 macroblocks give a 7-bit macroblock number. A quant_scale of 0 and a number
    // beyond the picture are rejected.
    int mb = int(br.Read(Log2Ceil(d->mb_count) < 1 ? 1 : Log2Ceil(d->mb_count)));
    int q = int(br.Read(5));
    if (q == 0 || mb >= d->mb_count) return -1;
    // With the header extension, the time fields are skipped. The coding type must match the VOP
    // header, intra_dc_vlc_thr is updated, and the fcode fields (3 bits for P, 6 for B) are
    // skipped.
    if (br.ReadBit()) {  // header_extension_code
        while (br.ReadBit()) {
            if (br.Overrun()) return -1;
        }
        if (!br.ReadBit()) return -1;
        br.Skip(d->vol.time_bits);
        if (!br.ReadBit()) return -1;
        int type = int(br.Read(2));
        if (type != d->vop_type) return -1;
        d->intra_dc_thr = int(br.Read(3));
        if (type != kVopI) br.Skip(3);
        if (type == kVopB) br.Skip(3);
    }
    if (br.Overrun()) return -1;
    // qp changes only when the header was read in full.
    v.qp = q;
    return mb;
}

// Searches forward for the next video packet; returns its first macroblock or -1.
int FindNextPacket(Vop& v, int after_mb) {
    BitReader& br = v.br;
    // The scan works on byte boundaries, one byte per try.
    br.AlignByte();
    while (br.BitsLeft() >= size_t(v.resync_len)) {
        if (br.Peek(24) == 1) return -1;  // a start code: the VOP has ended
        if (br.Peek(v.resync_len) == 1) {
            BitReader save = br;
            br.Skip(v.resync_len);
            int mb = ReadPacketHeader(v);
            // A header that fails, or that points at or before after_mb, is rejected. Scanning
            // then resumes one byte past it, from the saved position.
            if (mb > after_mb) return mb;
            br = save;
        }
        br.Skip(8);
    }
    return -1;
}

// Replaces a macroblock that could not be decoded: a copy of the reference, or mid grey.
void ConcealMb(Vop& v, int mbx, int mby) {
    Decoder* d = v.d;
    const int mb = mby * d->mb_w + mbx;
    // The most recent reference (the past one for B-VOPs) is used when there is one. An I-VOP with
    // no earlier reference fills the macroblock with 128.
    if (v.has_conceal_src) {
        CopyMbInto(v, v.conceal_src, mbx, mby, v.cur);
    } else {
        MbPred p;
        std::memset(&p, 128, sizeof p);
        StorePred(v.cur, mbx, mby, p);
    }
    // In I- and P-VOPs the concealed macroblock becomes skipped with zero motion, so later vector
    // prediction and B direct mode treat it as a copy. B-VOPs leave the co-located data alone.
    if (d->vop_type != kVopB) {
        std::memset(&d->motion[mb], 0, sizeof(MbMotion));
        d->motion[mb].kind = kMbSkipped;
    }
    d->mb_intra[mb] = 0;
    ++v.concealed;
}

int DecodeVop(Decoder* d, BitReader& br, Picture* pic) {
    // Reference times advance for every I- and P-VOP header that parses, including VOPs that are
    // not coded. pp_time is the distance between the last two references.
    int r = ParseVopHeader(br, d);
    if (d->vop_type != kVopB && r != kErrorBitstream) {
        d->pp_time = d->vop_time - d->last_ref_time;
        d->last_ref_time = d->vop_time;
    }
    if (r == kNoPicture) {
        // A not-coded VOP returns the last reference again, with coded = 0 and the new time.
        if (!LastReference(d, pic)) return kNoPicture;
        pic->coded = 0;
        pic->time = d->vop_time;
        return kOk;
    }
    if (r != kOk) return r;
    // Ticks per frame: the smallest step seen between two VOPs (field direct mode counts fields).
    {
        int64_t step = d->vop_time - d->prev_vop_time;
        if (step < 0) step = -step;
        // The first picture and steps of 0x10000 or more are ignored. Example: steps 2, 1, 2 leave
        // frame_ticks at 1.
        if (d->pictures > 0 && step > 0 && step < 0x10000 && (d->frame_ticks == 0 || step < d->frame_ticks)) {
            d->frame_ticks = int(step);
        }
        d->prev_vop_time = d->vop_time;
    }
    // A P-VOP needs one reference and a B-VOP needs two.
    if (d->vop_type == kVopP && d->future < 0) return kErrorBitstream;
    if (d->vop_type == kVopB && (d->future < 0 || d->past < 0)) return kErrorBitstream;

    Vop v;
    v.d = d;
    v.br = br;
    // cur is the lowest frame index that is neither reference, so a B-VOP never overwrites either
    // one.
    int cur = 0;
    while (cur == d->future || cur == d->past) ++cur;
    if (cur > 2) {  // only possible without a B-VOP in flight: reuse the older reference
        cur = 0;
        while (cur == d->future) ++cur;
    }
    v.cur = FrameGeometry(d, cur);
    v.has_conceal_src = false;
    if (d->vop_type == kVopB) {
        v.past = FrameGeometry(d, d->past);
        v.future = FrameGeometry(d, d->future);
        v.conceal_src = v.past;
        v.has_conceal_src = true;
        // trb is this VOP's time minus the past reference's time. Example: references at 0 and 30
        // and a B-VOP at 10 give trd = 30 and trb = 30 - 20 = 10. Values out of range fall back to
        // trd = 2 and trb = trd / 2.
        int64_t trd = d->pp_time, trb = d->pp_time - (d->last_ref_time - d->vop_time);
        if (trd <= 0 || trd > 0x7FFF) trd = 2;
        if (trb < 0 || trb > trd) trb = trd / 2;
        v.trd = int(trd);
        v.trb = int(trb);
        v.t_frame = d->frame_ticks > 0 ? d->frame_ticks : 1;
    } else if (d->future >= 0) {
        // I- and P-VOPs predict and conceal from the most recent reference.
        v.past = FrameGeometry(d, d->future);
        v.conceal_src = v.past;
        v.has_conceal_src = true;
    }
    std::memset(v.pmv, 0, sizeof v.pmv);
    v.qp = d->quant;
    v.packet = 1;
    v.concealed = 0;
    v.resync_len = ResyncLength(d);
    // Clearing these makes SamePacket and the intra availability test see no earlier macroblocks
    // from another VOP.
    std::memset(d->mb_packet, 0, sizeof(uint16_t) * size_t(d->mb_count));
    std::memset(d->mb_intra, 0, size_t(d->mb_count));
    const bool resync = !d->vol.resync_disabled;

    int mb = 0;
    while (mb < d->mb_count) {
        // The first packet starts with the VOP header, so markers are looked for only after
        // macroblock 0.
        if (mb > 0 && resync && AtResyncMarker(v.br, v.resync_len)) {
            BitReader save = v.br;
            v.br.Skip(8 - int(v.br.pos & 7));
            v.br.Skip(v.resync_len);
            int n = ReadPacketHeader(v);
            if (n < mb) {
                v.br = save;  // not a usable packet header: decode on as if it were data
            } else {
                // Macroblocks the new packet header says were skipped over are concealed. The
                // packet number stops at 0xFFFF to fit the 16-bit mb_packet entries.
                while (mb < n) { ConcealMb(v, mb % d->mb_w, mb / d->mb_w); ++mb; }
                if (v.packet < 0xFFFF) ++v.packet;
                std::memset(v.pmv, 0, sizeof v.pmv);
            }
        }
        const int mbx = mb % d->mb_w, mby = mb / d->mb_w;
        // Vector predictors reset at the start of every macroblock row.
        if (mbx == 0) std::memset(v.pmv, 0, sizeof v.pmv);
        d->mb_packet[mb] = uint16_t(v.packet);
        const bool partitioned = d->vol.data_partitioned && d->vop_type != kVopB;
        if (partitioned) {
            // A partitioned packet is decoded whole. On failure, ok stays false, and the code
            // below conceals it and moves to the next packet.
            const int n = DecodePacketDp(v, mb);
            if (n > 0) {
                mb += n;
                continue;
            }
        }
        bool ok = false;
        if (!partitioned) switch (d->vop_type) {
            case kVopI: ok = DecodeIMb(v, mbx, mby); break;
            case kVopP: ok = DecodePMb(v, mbx, mby); break;
            default: ok = DecodeBMb(v, mbx, mby); break;
        }
        // A macroblock that decoded but read past the end of the data is also treated as failed.
        if (ok && v.br.Overrun()) ok = false;
        if (ok) { ++mb; continue; }
        // Everything from the failed macroblock up to the next packet, or up to the end of the VOP
        // when none is found or resync is off, is concealed.
        ConcealMb(v, mbx, mby);
        int n = resync ? FindNextPacket(v, mb) : -1;
        if (n < 0) n = d->mb_count;
        for (++mb; mb < n; ++mb) ConcealMb(v, mb % d->mb_w, mb / d->mb_w);
        if (v.packet < 0xFFFF) ++v.packet;
        std::memset(v.pmv, 0, sizeof v.pmv);
    }
    // Hands the final position back so that Decode can count the bytes used.
    br = v.br;

    if (d->vop_type != kVopB) {
        // Only I- and P-pictures become references. Their planes go through PadPlane; the newest
        // reference moves to past and cur becomes future.
        for (int c = 0; c < 3; ++c) PadPlane(v.cur.plane[c]);
        d->past = d->future;
        d->future = cur;
    }
    ++d->pictures;
    for (int c = 0; c < 3; ++c) {
        // The planes point into the decoder's frame buffers, so a later VOP decoded into the same
        // buffer overwrites them.
        pic->plane[c] = v.cur.plane[c].origin;
        pic->stride[c] = v.cur.plane[c].stride;
    }
    pic->width = d->vol.width;
    pic->height = d->vol.height;
    pic->vop_type = d->vop_type;
    pic->coded = 1;
    pic->concealed = v.concealed;
    pic->time = d->vop_time;
    return kOk;
}

// Byte offset of the next start code prefix 00 00 01 at or after `from`, or size.
size_t NextStartCode(const uint8_t* data, size_t size, size_t from) {
    // Returns size when fewer than three bytes remain or no prefix is found.
    for (size_t i = from; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    }
    return size;
}

}  // namespace

size_t FrameBufferSize(int width, int height) {
    // Example: 176x144 gives 240 * 208 + 2 * 120 * 104 = 74880 bytes, which matches the layout of
    // FrameGeometry.
    const size_t W = size_t(Align16(width)), H = size_t(Align16(height));
    return (W + 2 * kBorderY) * (H + 2 * kBorderY) + 2 * (W / 2 + 2 * kBorderC) * (H / 2 + 2 * kBorderC);
}

size_t WorkspaceSize(int width, int height) {
    // Per macroblock: a motion entry, a packet number, an intra flag and a partitioning entry. Two
    // rows of six intra predictors are added, plus 64 bytes for the 16-byte alignment that Bind
    // applies twice.
    const size_t mw = size_t(Align16(width) / 16), mh = size_t(Align16(height) / 16);
    return mw * mh * (sizeof(MbMotion) + sizeof(uint16_t) + 1 + sizeof(DpMb)) + 2 * mw * 6 * sizeof(IntraPred) + 64;
}

void Init(Decoder* dec) {
    // Leaves the decoder without buffers, so Decode answers VOPs with kErrorBuffers until Bind has
    // run.
    std::memset(dec, 0, sizeof *dec);
    dec->past = dec->future = -1;
    dec->cpu = CpuFeatures();
}

int Bind(Decoder* dec, int width, int height, uint8_t* const frames[3], uint8_t* workspace,
         size_t workspace_size) {
    // The frames must each hold FrameBufferSize(width, height) bytes; only the workspace size is
    // checked here.
    if (!dec || width <= 0 || height <= 0 || width > 8192 || height > 8192 || !frames || !workspace) {
        return kErrorArgument;
    }
    if (workspace_size < WorkspaceSize(width, height)) return kErrorArgument;
    for (int i = 0; i < 3; ++i) {
        if (!frames[i]) return kErrorArgument;
        dec->frame[i] = frames[i];
    }
    dec->buf_w = Align16(width);
    dec->buf_h = Align16(height);
    const size_t mw = size_t(dec->buf_w / 16), mh = size_t(dec->buf_h / 16);
    // Carve the workspace: motion, intra predictors, packet numbers, intra flags.
    uintptr_t p = (reinterpret_cast<uintptr_t>(workspace) + 15) & ~uintptr_t(15);
    dec->motion = reinterpret_cast<MbMotion*>(p);
    p += mw * mh * sizeof(MbMotion);
    dec->pred = reinterpret_cast<IntraPred*>(p);
    p += 2 * mw * 6 * sizeof(IntraPred);
    dec->mb_packet = reinterpret_cast<uint16_t*>(p);
    p += mw * mh * sizeof(uint16_t);
    dec->mb_intra = reinterpret_cast<uint8_t*>(p);
    p += mw * mh;
    // Re-aligned because the packet-number and flag arrays can leave p unaligned.
    p = (p + 15) & ~uintptr_t(15);
    dec->dp = reinterpret_cast<DpMb*>(p);
    dec->workspace_size = workspace_size;
    // Binding forgets the references, since the frame buffers may have changed.
    dec->past = dec->future = -1;
    return kOk;
}

bool LastReference(const Decoder* dec, Picture* pic) {
    // The future reference is the newest decoded I- or P-picture. It is reported as a P picture
    // with that reference's time.
    if (!dec || dec->future < 0 || !dec->vol.valid) return false;
    Geometry g = FrameGeometry(dec, dec->future);
    for (int c = 0; c < 3; ++c) {
        pic->plane[c] = g.plane[c].origin;
        pic->stride[c] = g.plane[c].stride;
    }
    pic->width = dec->vol.width;
    pic->height = dec->vol.height;
    pic->vop_type = kVopP;
    pic->coded = 1;
    pic->concealed = 0;
    pic->time = dec->last_ref_time;
    return true;
}

int Decode(Decoder* dec, const uint8_t* data, size_t size, Picture* pic, size_t* consumed) {
    // A null data pointer is accepted only together with size 0. With no VOP in the data, all of
    // it counts as consumed.
    if (!dec || !pic || (!data && size)) return kErrorArgument;
    size_t dummy;
    if (!consumed) consumed = &dummy;
    *consumed = size;
    size_t at = NextStartCode(data, size, 0);
    int status = kNoPicture;
    while (at + 4 <= size) {
        const uint8_t code = data[at + 3];
        BitReader br;
        br.Start(data + at + 4, size - at - 4);
        // Codes 0x00 to 0x1F are video object starts, 0x20 to 0x2F are VOL headers, 0xB3 a group
        // of VOP and 0xB6 a VOP. Every other start code is passed over.
        if (code <= 0x1F) {
            // video_object_start_code: nothing to read.
        } else if (code <= 0x2F) {
            VolHeader vol;
            int r = ParseVol(br, &vol);
            // A failed VOL consumes up to the next start code, so the caller can move past it.
            if (r != kOk) {
                *consumed = NextStartCode(data, size, at + 4);
                return r;
            }
            const bool changed = !dec->vol.valid || vol.width != dec->vol.width || vol.height != dec->vol.height;
            dec->vol = vol;
            dec->mb_w = (vol.width + 15) / 16;
            dec->mb_h = (vol.height + 15) / 16;
            dec->mb_count = dec->mb_w * dec->mb_h;
            // A new size drops the references, because their macroblock layout no longer fits.
            if (changed) dec->past = dec->future = -1;
        } else if (code == 0xB3) {  // group_of_vop: time code (6.3.4)
            // Example: 1:02:03 gives a time_base of (1 * 60 + 2) * 60 + 3 = 3723 seconds.
            int hours = int(br.Read(5)), minutes = int(br.Read(6));
            br.Skip(1);
            int seconds = int(br.Read(6));
            dec->time_base = (int64_t(hours) * 60 + minutes) * 60 + seconds;
        } else if (code == 0xB6) {
            if (!dec->vol.valid) {
                *consumed = NextStartCode(data, size, at + 4);
                return kErrorBitstream;
            }
            if (dec->vol.unsupported) {
                *consumed = NextStartCode(data, size, at + 4);
                return kErrorUnsupported;
            }
            // consumed is left at this start code so that, after Bind, the same data can be passed
            // again.
            if (!dec->frame[0] || dec->buf_w < Align16(dec->vol.width) || dec->buf_h < Align16(dec->vol.height)) {
                *consumed = at;  // nothing used: the caller binds buffers and calls again
                return kErrorBuffers;
            }
            // At most one VOP is decoded per call.
            status = DecodeVop(dec, br, pic);
            // end is the byte after the last bit read. The search for the next start code begins
            // one byte earlier, at the last byte touched, and never before the VOP's own payload.
            size_t end = at + 4 + ((br.pos + 7) >> 3);
            if (end > size) end = size;
            *consumed = NextStartCode(data, size, end > at + 4 ? end - 1 : at + 4);
            return status;
        }
        at = NextStartCode(data, size, at + 4);
    }
    return status;
}

}  // namespace pavo::mpeg4
