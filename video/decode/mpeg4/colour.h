// Output conversion of decoded 4:2:0 pictures: ITU-R BT.601 studio range to packed RGB with
// coefficients in units of 1/8192, and repacking into the YUV layouts the stream interface
// offers.
#ifndef PAVO_VIDEO_DECODE_MPEG4_COLOUR_H
#define PAVO_VIDEO_DECODE_MPEG4_COLOUR_H

#include <cstdint>

namespace pavo::mpeg4 {

enum PackedLayout : int {
    kLayoutBgra = 0,    // 32-bit B, G, R, A (A = 255)
    kLayoutBgr = 1,     // 24-bit B, G, R
    kLayoutRgb555 = 2,  // 16-bit, x R5 G5 B5, little-endian
    kLayoutRgb565 = 3,  // 16-bit, R5 G6 B5, little-endian
    kLayoutYuy2 = 4,    // Y0 U Y1 V
    kLayoutUyvy = 5,    // U Y0 V Y1
    kLayoutI420 = 6,    // planar Y, U, V
    kLayoutYv12 = 7,    // planar Y, V, U
};

struct YuvPicture {
    const uint8_t* plane[3];
    int stride[3];
    int width, height;
};

// Bytes per output pixel of the packed layouts (0 for the planar ones).
int BytesPerPixel(int layout);

// One output sample triple, exactly as the conversion defines it.
void YuvToRgb(int y, int cb, int cr, uint8_t* r, uint8_t* g, uint8_t* b);

// CPU features for the kernel choice: detected once by the caller, narrowed by the
// environment variable PAVO_CPU_MASK (a number; bits as below, 0 forces the portable code).
constexpr uint32_t kCpuSse2 = 0x1;
constexpr uint32_t kCpuAvx2 = 0x2;
uint32_t CpuFeatures();

// One packed RGB row (layouts 0 to 3) through the kernel chosen for `cpu`; for tests.
void ConvertRow(int layout, uint32_t cpu, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                uint8_t* out);

// Converts width x height pixels into dst. For packed layouts dst_stride is in bytes and a
// negative stride writes bottom row first (dst then points at the first byte of the top row's
// memory as seen by the caller, i.e. the last row in memory). Planar layouts write a contiguous
// picture with luma rows of dst_stride bytes and chroma rows of dst_stride / 2.
void ConvertPicture(const YuvPicture& src, int layout, uint8_t* dst, int dst_stride, uint32_t cpu = 0);

}  // namespace pavo::mpeg4

#endif
