// Separable fixed-point inverse DCT. Basis values are cos(k*pi/16)/2 in units of 1/16384; the
// row pass keeps three fraction bits and the column pass accumulates in 64 bits, so the whole
// transform stays inside the IEEE 1180 error bounds (peak 1, mean square 0.06 per sample and
// 0.02 overall).
#include "idct.h"

namespace pavo::mpeg4 {
namespace {

constexpr int32_t C1 = 8035, C2 = 7568, C3 = 6811, C4 = 5793, C5 = 4551, C6 = 3135, C7 = 1598;

// One 8-point pass: in[k * step] -> out[n * step], result scaled by 16384 and shifted by `shift`.
template <typename T>
inline void Pass(const int32_t* in, int32_t* out, int step, int shift) {
    T f0 = in[0], f1 = in[step], f2 = in[2 * step], f3 = in[3 * step];
    T f4 = in[4 * step], f5 = in[5 * step], f6 = in[6 * step], f7 = in[7 * step];
    T a = T(C4) * (f0 + f4), b = T(C4) * (f0 - f4);
    T c = T(C2) * f2 + T(C6) * f6, d = T(C6) * f2 - T(C2) * f6;
    T e0 = a + c, e3 = a - c, e1 = b + d, e2 = b - d;
    T o0 = T(C1) * f1 + T(C3) * f3 + T(C5) * f5 + T(C7) * f7;
    T o1 = T(C3) * f1 - T(C7) * f3 - T(C1) * f5 - T(C5) * f7;
    T o2 = T(C5) * f1 - T(C1) * f3 + T(C7) * f5 + T(C3) * f7;
    T o3 = T(C7) * f1 - T(C5) * f3 + T(C3) * f5 - T(C1) * f7;
    const T r = T(1) << (shift - 1);
    out[0] = int32_t((e0 + o0 + r) >> shift);
    out[7 * step] = int32_t((e0 - o0 + r) >> shift);
    out[step] = int32_t((e1 + o1 + r) >> shift);
    out[6 * step] = int32_t((e1 - o1 + r) >> shift);
    out[2 * step] = int32_t((e2 + o2 + r) >> shift);
    out[5 * step] = int32_t((e2 - o2 + r) >> shift);
    out[3 * step] = int32_t((e3 + o3 + r) >> shift);
    out[4 * step] = int32_t((e3 - o3 + r) >> shift);
}

inline void Transform(const int16_t* block, int32_t* out) {
    bool dc_only = true;
    for (int i = 1; i < 64 && dc_only; ++i) dc_only = block[i] == 0;
    if (dc_only) {
        // Every sample is F0 / 8; exact halves round towards zero.
        const int32_t f = block[0];
        const int32_t v = f >= 0 ? (f + 3) >> 3 : -((-f + 3) >> 3);
        for (int i = 0; i < 64; ++i) out[i] = v;
        return;
    }
    int32_t tmp[64];
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = block + r * 8;
        int32_t in[8];
        bool zero = true;
        for (int k = 0; k < 8; ++k) {
            in[k] = row[k];
            zero = zero && (k == 0 || row[k] == 0);
        }
        if (zero) {
            // DC only: every output is F0 * C4 / 16384 with three fraction bits kept.
            int32_t v = int32_t((C4 * in[0] + (1 << 10)) >> 11);
            for (int k = 0; k < 8; ++k) tmp[r * 8 + k] = v;
        } else {
            Pass<int32_t>(in, tmp + r * 8, 1, 11);  // |sums| < 2^31 for inputs within +-2048
        }
    }
    for (int c = 0; c < 8; ++c) Pass<int64_t>(tmp + c, out + c, 8, 17);
}

inline uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void IdctC(int16_t* block) {
    int32_t out[64];
    Transform(block, out);
    for (int i = 0; i < 64; ++i) {
        int32_t v = out[i];
        block[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}

void IdctPutC(int16_t* block, uint8_t* dst, int stride) {
    int32_t out[64];
    Transform(block, out);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = Clamp255(out[y * 8 + x]);
    }
}

void IdctAddC(int16_t* block, uint8_t* dst, int stride) {
    int32_t out[64];
    Transform(block, out);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = Clamp255(dst[y * stride + x] + out[y * 8 + x]);
    }
}

}  // namespace pavo::mpeg4
