// Video object layer and VOP headers (ISO/IEC 14496-2, 6.2.3 and 6.2.5).
#include <cstring>

#include "internal.h"
#include "scan.h"

namespace pavo::mpeg4 {
namespace {

bool Marker(BitReader& br) { return br.ReadBit(); }

// Reads up to 64 eight-bit matrix values in zigzag order, stopping at a zero, and fills every
// position not read with the last value read. For example, values 8, 16, 0 put 8 at kZigzag[0] and
// 16 at kZigzag[1] through kZigzag[63].
void ReadMatrix(BitReader& br, uint8_t* m) {
    int last = 0;
    int i = 0;
    for (; i < 64; ++i) {
        int v = int(br.Read(8));
        if (v == 0) break;
        m[kZigzag[i]] = uint8_t(v);
        last = v;
    }
    if (i == 0) return;  // a zero first value is not allowed; keep the default
    // Runs only when a zero ended the list early; after 64 values i is already 64.
    for (; i < 64; ++i) m[kZigzag[i]] = uint8_t(last);
}

}  // namespace

// Parses into a local copy and writes *vol only on success, so any error return leaves the
// caller's header unchanged. Layers that cannot be decoded still parse; they only get unsupported
// set.
int ParseVol(BitReader& br, VolHeader* vol) {
    VolHeader v;
    std::memset(&v, 0, sizeof v);
    v.verid = 1;
    br.Skip(1);                       // random_accessible_vol
    int type = int(br.Read(8));       // video_object_type_indication
    if (br.ReadBit()) {               // is_object_layer_identifier
        v.verid = int(br.Read(4));
        br.Skip(3);                   // video_object_layer_priority
    }
    if (br.Read(4) == 15) br.Skip(16);  // aspect_ratio_info, par_width, par_height
    // This is only a default; vol_control_parameters below replaces it with the coded low_delay
    // bit.
    v.low_delay = (type == 1);  // Simple object type has no B-VOPs
    if (br.ReadBit()) {               // vol_control_parameters
        int chroma_format = int(br.Read(2));
        if (chroma_format != 1) v.unsupported = 1;
        v.low_delay = int(br.Read(1));
        if (br.ReadBit()) {           // vbv_parameters
            br.Skip(15); Marker(br); br.Skip(15); Marker(br);
            br.Skip(15); Marker(br); br.Skip(3); br.Skip(11); Marker(br);
            br.Skip(15); Marker(br);
        }
    }
    int shape = int(br.Read(2));
    if (shape != 0) v.unsupported = 1;  // only rectangular layers
    // Shape 3 in a layer whose verid is not 1 carries four more bits; they are skipped so that the
    // following marker lines up.
    if (shape == 3 && v.verid != 1) br.Skip(4);
    if (!Marker(br)) return kErrorBitstream;
    v.time_resolution = int(br.Read(16));
    if (v.time_resolution == 0) return kErrorBitstream;
    if (!Marker(br)) return kErrorBitstream;
    // time_bits becomes the smallest n of at least 1 with 2^n >= time_resolution: 30 gives 5 (32
    // >= 30), 32 also gives 5, and 1 gives 1.
    v.time_bits = 1;
    while ((1 << v.time_bits) < v.time_resolution) ++v.time_bits;
    if (br.ReadBit()) br.Skip(v.time_bits);  // fixed_vop_rate, fixed_vop_time_increment
    if (shape == 0) {
        if (!Marker(br)) return kErrorBitstream;
        v.width = int(br.Read(13));
        if (!Marker(br)) return kErrorBitstream;
        v.height = int(br.Read(13));
        if (!Marker(br)) return kErrorBitstream;
    }
    // Non-rectangular shapes never read a size, so the zeroed width and height reject them here.
    if (v.width <= 0 || v.height <= 0) return kErrorBitstream;
    v.interlaced = int(br.Read(1));
    br.Skip(1);  // obmc_disable
    // sprite_enable is one bit for verid 1 and two bits otherwise.
    v.sprite_enable = int(br.Read(v.verid == 1 ? 1 : 2));
    if (v.sprite_enable) {
        // Static sprites and global motion compensation are not decoded; the layer is refused.
        v.unsupported = 1;
    }
    if (br.ReadBit()) {  // not_8_bit
        v.unsupported = 1;
        br.Skip(8);      // quant_precision, bits_per_pixel
    }
    v.quant_type = int(br.Read(1));
    // Defaults go in first, so a matrix that is not sent, or one whose first value is zero, keeps
    // them.
    std::memcpy(v.intra_matrix, kDefaultIntraMatrix, 64);
    std::memcpy(v.inter_matrix, kDefaultInterMatrix, 64);
    if (v.quant_type) {
        if (br.ReadBit()) ReadMatrix(br, v.intra_matrix);
        if (br.ReadBit()) ReadMatrix(br, v.inter_matrix);
    }
    if (v.verid != 1) v.quarter_sample = int(br.Read(1));
    if (!br.ReadBit()) v.unsupported = 1;  // complexity_estimation_disable == 0
    v.resync_disabled = int(br.Read(1));
    v.data_partitioned = int(br.Read(1));
    if (v.data_partitioned) v.reversible_vlc = int(br.Read(1));
    // Data partitioning is decoded for progressive layers with ordinary (not reversible) codes.
    if (v.data_partitioned && (v.reversible_vlc || v.interlaced)) v.unsupported = 1;
    if (v.verid != 1 && !v.unsupported) {
        if (br.ReadBit()) v.unsupported = 1;  // newpred_enable
        if (br.ReadBit()) v.unsupported = 1;  // reduced_resolution_vop_enable
    }
    if (!v.unsupported && br.ReadBit()) v.unsupported = 1;  // scalability
    if (br.Overrun()) return kErrorBitstream;
    // valid is set even when unsupported is set, so callers must check both.
    v.valid = 1;
    *vol = v;
    return kOk;
}

// Needs dec->vol from a successful ParseVol, because time_bits and time_resolution size and scale
// the time stamp.
int ParseVopHeader(BitReader& br, Decoder* dec) {
    const VolHeader& vol = dec->vol;
    int type = int(br.Read(2));
    int modulo = 0;
    while (br.ReadBit()) {
        // Caps the modulo_time_base run at 60 so that corrupt data or a run past the end cannot
        // loop without bound.
        if (++modulo > 60 || br.Overrun()) return kErrorBitstream;
    }
    if (!Marker(br)) return kErrorBitstream;
    int64_t inc = br.Read(vol.time_bits);
    if (!Marker(br)) return kErrorBitstream;
    dec->vop_type = type;
    // Time stamps (6.3.5): B-VOPs count from the time base of the last reference.
    int64_t res = vol.time_resolution;
    // With resolution 30 and time_base 2, a P-VOP with modulo 1 and increment 10 sets
    // last_time_base 2, time_base 3 and vop_time 100. A following B-VOP with modulo 0 and
    // increment 25 then gets 2 * 30 + 25 = 85.
    if (type != kVopB) {
        dec->last_time_base = dec->time_base;
        dec->time_base += modulo;
        dec->vop_time = dec->time_base * res + inc;
    } else {
        dec->vop_time = (dec->last_time_base + modulo) * res + inc;
    }
    // Time stamps are already updated, so an uncoded VOP still advances the time base.
    if (!br.ReadBit()) return kNoPicture;  // vop_coded
    if (type == kVopS) return kErrorUnsupported;
    dec->rounding = 0;
    // Only P-VOPs carry the rounding bit; I- and B-VOPs keep rounding 0.
    if (type == kVopP) dec->rounding = int(br.Read(1));
    dec->intra_dc_thr = int(br.Read(3));
    dec->top_field_first = 0;
    dec->alternate_vscan = 0;
    if (vol.interlaced) {
        dec->top_field_first = int(br.Read(1));
        dec->alternate_vscan = int(br.Read(1));
    }
    dec->quant = int(br.Read(5));
    if (dec->quant == 0) return kErrorBitstream;
    // Each fcode stays 1 for VOP types that do not code it; a coded value of zero is rejected.
    dec->fcode_f = dec->fcode_b = 1;
    if (type != kVopI) {
        dec->fcode_f = int(br.Read(3));
        if (dec->fcode_f == 0) return kErrorBitstream;
    }
    if (type == kVopB) {
        dec->fcode_b = int(br.Read(3));
        if (dec->fcode_b == 0) return kErrorBitstream;
    }
    if (br.Overrun()) return kErrorBitstream;
    return kOk;
}

}  // namespace pavo::mpeg4
