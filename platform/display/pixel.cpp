// Pixel formats: conversion between COLORREF and raw pixel values, and the per-format pixel
// primitives that GDI and DirectDraw draw through.
#include "display.h"

#include <cstring>

namespace pavo::display {

// Unknown formats give 0; Yv12 gives 1 here, while BitsPerPixel gives it 12.
int BytesPerPixel(Format f) {
    switch (f) {
    case Format::Pal8: return 1;
    case Format::Rgb555:
    case Format::Rgb565:
    case Format::Yuy2: return 2;
    case Format::Rgb24: return 3;
    case Format::Rgb32: return 4;
    case Format::Yv12: return 1;
    default: return 0;
    }
}

int BitsPerPixel(Format f) {
    switch (f) {
    case Format::Pal8: return 8;
    case Format::Rgb555:
    case Format::Rgb565:
    case Format::Yuy2: return 16;
    case Format::Rgb24: return 24;
    case Format::Rgb32: return 32;
    case Format::Yv12: return 12;
    default: return 0;
    }
}

namespace {

// Expands an n-bit channel to 8 bits by replicating its high bits, so that full intensity
// stays 255 and 0 stays 0.
inline BYTE Expand5(DWORD v) { return BYTE((v << 3) | (v >> 2)); }
// Worked values: Expand5(0x1F) = 0xF8 | 0x07 = 0xFF, Expand5(0x10) = 0x80 | 0x04 = 0x84, and
// Expand6(0x3F) = 0xFC | 0x03 = 0xFF.
inline BYTE Expand6(DWORD v) { return BYTE((v << 2) | (v >> 4)); }

// ---- 8-bit palette (3-3-2) ----
DWORD Pal8From(COLORREF c) {
    // Keeps the top 3 bits of red and of green and the top 2 of blue: RGB(255, 128, 64) gives (7
    // << 5) | (4 << 2) | 1 = 241.
    return ((GetRValue(c) >> 5) << 5) | ((GetGValue(c) >> 5) << 2) | (GetBValue(c) >> 6);
}
COLORREF Pal8To(DWORD px) { return PaletteColour(int(px & 0xFF)); }
void Pal8Put(BYTE* row, int x, DWORD px) { row[x] = BYTE(px); }
DWORD Pal8Get(const BYTE* row, int x) { return row[x]; }
void Pal8Fill(BYTE* row, int x, int n, DWORD px) { std::memset(row + x, int(px & 0xFF), size_t(n)); }

// ---- 16-bit ----
DWORD Rgb565From(COLORREF c) {
    // Each channel is truncated to 5, 6 and 5 bits, so white packs to 0xFFFF and any red below 8
    // packs to 0.
    return (DWORD(GetRValue(c) >> 3) << 11) | (DWORD(GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3);
}
COLORREF Rgb565To(DWORD px) {
    return RGB(Expand5((px >> 11) & 0x1F), Expand6((px >> 5) & 0x3F), Expand5(px & 0x1F));
}
DWORD Rgb555From(COLORREF c) {
    return (DWORD(GetRValue(c) >> 3) << 10) | (DWORD(GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
}
COLORREF Rgb555To(DWORD px) {
    return RGB(Expand5((px >> 10) & 0x1F), Expand5((px >> 5) & 0x1F), Expand5(px & 0x1F));
}
void Put16(BYTE* row, int x, DWORD px) {
    uint16_t v = uint16_t(px);
    // memcpy avoids an unaligned 16-bit access, and the value is stored in host byte order.
    std::memcpy(row + 2 * x, &v, 2);
}
DWORD Get16(const BYTE* row, int x) {
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}
void Fill16(BYTE* row, int x, int n, DWORD px) {
    uint16_t v = uint16_t(px);
    BYTE* p = row + 2 * x;
    for (int i = 0; i < n; ++i, p += 2) std::memcpy(p, &v, 2);
}

// ---- 24 and 32-bit: blue in the lowest byte ----
DWORD Rgb888From(COLORREF c) {
    return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
}
COLORREF Rgb888To(DWORD px) { return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF); }
void Put24(BYTE* row, int x, DWORD px) {
    BYTE* p = row + 3 * x;
    // Memory order is blue, green, red, matching the blue-in-the-lowest-byte values of Rgb888From.
    p[0] = BYTE(px);
    p[1] = BYTE(px >> 8);
    p[2] = BYTE(px >> 16);
}
DWORD Get24(const BYTE* row, int x) {
    const BYTE* p = row + 3 * x;
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16);
}
void Fill24(BYTE* row, int x, int n, DWORD px) {
    BYTE* p = row + 3 * x;
    for (int i = 0; i < n; ++i, p += 3) {
        p[0] = BYTE(px);
        p[1] = BYTE(px >> 8);
        p[2] = BYTE(px >> 16);
    }
}
void Put32(BYTE* row, int x, DWORD px) { std::memcpy(row + 4 * x, &px, 4); }
DWORD Get32(const BYTE* row, int x) {
    DWORD v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}
void Fill32(BYTE* row, int x, int n, DWORD px) {
    BYTE* p = row + 4 * x;
    for (int i = 0; i < n; ++i, p += 4) std::memcpy(p, &px, 4);
}

const PixelOps kPal8 = {1, Pal8From, Pal8To, Pal8Put, Pal8Get, Pal8Fill, 0xFF};
const PixelOps kRgb555 = {2, Rgb555From, Rgb555To, Put16, Get16, Fill16, 0x7FFF};
const PixelOps kRgb565 = {2, Rgb565From, Rgb565To, Put16, Get16, Fill16, 0xFFFF};
const PixelOps kRgb24 = {3, Rgb888From, Rgb888To, Put24, Get24, Fill24, 0xFFFFFF};
const PixelOps kRgb32 = {4, Rgb888From, Rgb888To, Put32, Get32, Fill32, 0xFFFFFF};

}  // namespace

const PixelOps& OpsFor(Format f) {
    switch (f) {
    case Format::Pal8: return kPal8;
    case Format::Rgb555: return kRgb555;
    case Format::Rgb565: return kRgb565;
    case Format::Rgb24: return kRgb24;
    // Rgb32 and every format without its own table, Yuy2 and Yv12 included, get the 32-bit
    // primitives.
    default: return kRgb32;
    }
}

COLORREF PaletteColour(int index) {
    // This reverses the 3-3-2 packing and scales each field to the full 0 to 255 range: index 241
    // gives r = 7, g = 4 and b = 1, which is RGB(255, 145, 85).
    int r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
    return RGB(r * 255 / 7, g * 255 / 7, b * 255 / 3);
}

}  // namespace pavo::display
