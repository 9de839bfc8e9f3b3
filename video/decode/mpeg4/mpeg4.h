// MPEG-4 Part 2 video decoder core (ISO/IEC 14496-2): visual object sequence, video object,
// video object layer, group of VOP and VOP headers; I-, P- and B-VOPs of the Simple and
// Advanced Simple profiles with H.263 and MPEG quantisation, AC/DC prediction, four motion
// vectors, half-sample motion compensation and video packets.
//
// The decoder is a plain state machine: all state lives in a caller-owned `Decoder` plus memory
// the caller binds to it (three frame buffers and one workspace), so the same core runs inside
// fixed caller buffers (the PENTA command interface) or on heap memory (mc_dec_mp4v).
#ifndef PAVO_VIDEO_DECODE_MPEG4_MPEG4_H
#define PAVO_VIDEO_DECODE_MPEG4_MPEG4_H

#include <cstddef>
#include <cstdint>

namespace pavo::mpeg4 {

enum Status : int {
    kOk = 0,                 // a VOP was decoded (see Picture)
    kNoPicture = 1,          // the data held headers only
    kErrorBitstream = -1,    // malformed headers or VOP
    kErrorUnsupported = -2,  // a tool this decoder does not implement (the VOP is refused)
    kErrorBuffers = -3,      // no buffers bound, or bound for a smaller picture than the layer
    kErrorArgument = -4,
};

enum VopType : int { kVopI = 0, kVopP = 1, kVopB = 2, kVopS = 3 };

// Frame buffers: a luma plane with a 32-sample border on every side (rows of W + 64 bytes,
// H + 64 rows, picture at (W + 64 + 1) * 32), then two chroma planes with 16-sample borders
// (rows of W/2 + 32, H/2 + 32 rows, picture at (W/2 + 32 + 1) * 16); W and H are the bound
// size rounded up to a multiple of 16.
size_t FrameBufferSize(int width, int height);
// Workspace for the per-macroblock state of a picture of the given size.
size_t WorkspaceSize(int width, int height);

struct VolHeader {
    int valid;
    int verid;
    int width, height;
    int time_resolution, time_bits;
    int low_delay;
    int interlaced;
    int sprite_enable;
    int quant_type;  // 0 H.263, 1 MPEG
    int quarter_sample;
    int resync_disabled;
    int data_partitioned, reversible_vlc;
    int unsupported;  // a layer tool this decoder cannot decode (shape, scalability, ...)
    uint8_t intra_matrix[64];  // raster order
    uint8_t inter_matrix[64];
};

struct Picture {
    const uint8_t* plane[3];  // Y, Cb, Cr picture origins
    int stride[3];
    int width, height;
    int vop_type;
    int coded;       // 0 for a VOP sent with vop_coded 0 (the previous reference is shown)
    int concealed;   // macroblocks replaced after bitstream errors
    int64_t time;    // in ticks of the layer's time resolution
};

struct MbMotion;
struct IntraPred;
struct DpMb;

struct Decoder {
    VolHeader vol;
    int mb_w, mb_h, mb_count;
    // Bound memory.
    uint8_t* frame[3];
    int buf_w, buf_h;  // size the frame buffers were bound for (multiples of 16)
    MbMotion* motion;  // mb_count entries: vectors and kinds of the last I/P-VOP
    IntraPred* pred;   // 2 macroblock rows of intra predictors
    uint16_t* mb_packet;  // mb_count entries: video packet number + 1 of each MB this VOP
    uint8_t* mb_intra;    // mb_count entries: MB coded intra in this VOP
    DpMb* dp;             // mb_count entries: partition data of a data-partitioned video packet
    size_t workspace_size;
    // References (indices into frame, -1 when absent).
    int past, future;
    // Timing (7.3 and 6.3.5).
    int64_t time_base, last_time_base;
    int64_t last_ref_time;
    int64_t pp_time;
    // Current VOP.
    int vop_type, quant, rounding, fcode_f, fcode_b, intra_dc_thr;
    int alternate_vscan, top_field_first;
    int64_t vop_time;
    int64_t prev_vop_time;
    int frame_ticks;  // smallest time step between VOPs
    int pictures;  // VOPs decoded
    uint32_t cpu;  // kernels in use (CpuFeatures at Init; the caller may narrow it)
};

void Init(Decoder* dec);
// Hands the decoder three frame buffers of FrameBufferSize(width, height) bytes and a workspace
// of at least WorkspaceSize(width, height) bytes. References are dropped.
int Bind(Decoder* dec, int width, int height, uint8_t* const frames[3], uint8_t* workspace,
         size_t workspace_size);
// Decodes headers and at most one VOP from data. *consumed receives the bytes used up to the
// end of that VOP (or all of them). On kOk *pic describes the decoded VOP; its planes stay valid
// until the next Decode or Bind.
int Decode(Decoder* dec, const uint8_t* data, size_t size, Picture* pic, size_t* consumed);

// Fills *pic with the latest reference picture (for a VOP that was not coded or a caller that
// wants the last picture again); returns false when there is none.
bool LastReference(const Decoder* dec, Picture* pic);

}  // namespace pavo::mpeg4

#endif
