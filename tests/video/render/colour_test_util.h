// Shared helpers of the colour conversion tests: an independent statement of the formulas and
// planar pictures with guard bytes.
#ifndef PAVO_TESTS_VIDEO_RENDER_COLOUR_TEST_UTIL_H
#define PAVO_TESTS_VIDEO_RENDER_COLOUR_TEST_UTIL_H

#include <stdint.h>

#include <random>
#include <vector>

#include "colorspace.h"

namespace colour_test {

// floor(a / b) for b > 0, written without relying on the shift of a negative number.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

inline int Clamp(int64_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : (int)v);
}

struct Rgb {
    int r, g, b;
};

// The thirteen-bit formula before clamping.
inline Rgb Unclamped13(int Y, int Cb, int Cr)
{
    const int64_t y = (int64_t)(Y - 16) * 9535;
    return Rgb{(int)FloorDiv(y + (int64_t)(Cr - 128) * 13074, 8192),
               (int)FloorDiv(y - (int64_t)(Cb - 128) * 3203 - (int64_t)(Cr - 128) * 6660, 8192),
               (int)FloorDiv(y + (int64_t)(Cb - 128) * 16531, 8192)};
}

inline Rgb Formula13(int Y, int Cb, int Cr)
{
    const Rgb u = Unclamped13(Y, Cb, Cr);
    return Rgb{Clamp(u.r), Clamp(u.g), Clamp(u.b)};
}

inline uint32_t Entry13(int Y, int Cb, int Cr)
{
    const Rgb c = Formula13(Y, Cb, Cr);
    return 0xFF000000u | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | (uint32_t)c.b;
}

// Makes sure the process-wide tables exist (built once per test program).
inline void EnsureColorSpace()
{
    static const bool bReady = (InitColorSpace(), true);
    (void)bReady;
}

// A planar 4:2:0 picture whose planes hold the size rounded up to even, with strides wider
// than the rows, filled with random samples.
struct Planes {
    int nWidth, nHeight, nYStride, nCStride;
    std::vector<uint8_t> y, cb, cr;

    Planes(int w, int h, std::mt19937& rng, int nPad = 3)
        : nWidth(w), nHeight(h), nYStride(w + (w & 1) + nPad), nCStride((w + 1) / 2 + nPad)
    {
        const int h2 = h + (h & 1);
        y.resize((size_t)nYStride * h2);
        cb.resize((size_t)nCStride * (h2 / 2));
        cr.resize((size_t)nCStride * (h2 / 2));
        std::uniform_int_distribution<int> d(0, 255);
        for (auto& v : y) v = (uint8_t)d(rng);
        for (auto& v : cb) v = (uint8_t)d(rng);
        for (auto& v : cr) v = (uint8_t)d(rng);
    }
    int Y(int x, int yy) const { return y[(size_t)yy * nYStride + x]; }
    int Cb(int x, int yy) const { return cb[(size_t)(yy / 2) * nCStride + x / 2]; }
    int Cr(int x, int yy) const { return cr[(size_t)(yy / 2) * nCStride + x / 2]; }
};

const uint8_t kGuard = 0xA5;

}  // namespace colour_test

#endif
