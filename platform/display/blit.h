// Row kernels of the DirectDraw blitter, one table chosen once by CPU feature. Every variant
// is byte-exact with the portable one. The table index is the pixel size in bytes (1 to 4).
#ifndef PAVO_PLATFORM_DISPLAY_BLIT_H
#define PAVO_PLATFORM_DISPLAY_BLIT_H

#include <pavo_win32/types.h>

#include <cstddef>
#include <cstdint>

namespace pavo::display {

struct BlitKernels {
    // n pixels from s[xoff[i]] (pixel indices) to d[i].
    void (*stretch_row[5])(BYTE* d, const BYTE* s, const int32_t* xoff, int n);
    // n pixels from s to d, skipping source pixels whose value (AND mask) lies in [lo, hi].
    void (*key_row[5])(BYTE* d, const BYTE* s, int n, DWORD lo, DWORD hi, DWORD mask);
    // Both: stretched and keyed.
    void (*key_stretch_row[5])(BYTE* d, const BYTE* s, const int32_t* xoff, int n, DWORD lo, DWORD hi,
                               DWORD mask);
};

// CPU feature bits, also the meaning of the bits of PAVO_CPU_MASK for this file.
enum : unsigned { kCpuSse2 = 1u << 0, kCpuAvx2 = 1u << 1 };

const BlitKernels& PortableBlitKernels();
// The kernels for the given feature bits (for tests and benchmarks).
BlitKernels BlitKernelsFor(unsigned cpu_features);
// The kernels of this machine, chosen once (features AND PAVO_CPU_MASK when it is set).
const BlitKernels& ActiveBlitKernels();
unsigned DetectCpuFeatures();

// ITU-R BT.601 video-range YCbCr to 8-bit RGB, integer form (16.16 fixed point).
inline void YuvToRgb(int y, int cb, int cr, BYTE* r, BYTE* g, BYTE* b) {
    int c = (y - 16) * 76284;
    int rv = (c + (cr - 128) * 104595) >> 16;
    int gv = (c - (cr - 128) * 53281 - (cb - 128) * 25625) >> 16;
    int bv = (c + (cb - 128) * 132252) >> 16;
    *r = BYTE(rv < 0 ? 0 : rv > 255 ? 255 : rv);
    *g = BYTE(gv < 0 ? 0 : gv > 255 ? 255 : gv);
    *b = BYTE(bv < 0 ? 0 : bv > 255 ? 255 : bv);
}

}  // namespace pavo::display

#endif
