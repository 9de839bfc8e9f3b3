// Pixel work of the renderer on locked surface memory: line-average deinterlacing and the copy
// of a picture into a 24-bit bitmap file image. No platform calls.
#ifndef PAVO_VIDEO_RENDER_PIXEL_OPS_H
#define PAVO_VIDEO_RENDER_PIXEL_OPS_H

#include <cstddef>
#include <cstdint>

typedef int BOOL_INT;

// Averages the odd lines of a picture from their even neighbours, in place: line 2k + 1
// becomes the average of lines 2k and 2k + 2 for k < nLines / 2 - 1; the other lines keep
// their content. The average works on 16-bit lanes as ((a & mask) >> 1) + ((b & mask) >> 1),
// where the mask clears the lowest bit of every colour field, so no field carries into its
// neighbour; it covers the whole pitch, a last part shorter than 8 bytes included. Needs no
// memory of its own and always returns true.
bool LineAverageDeinterlace(uint8_t* pBits, long nPitch, int nLines, uint64_t mask);

enum { DIB_HEADER_BYTES = 54 };

// A zeroed block of 54 + W x H x 3 bytes with the bitmap file header and information header
// written (24 bits, rows bottom-up). Null when it cannot be allocated. Freed with free().
uint8_t* AllocateDib(int nWidth, int nHeight);

// The picture's rows from the bottom up into pDibPixels (W x 3 bytes each, B, G, R).
// RGB: 32-bit (bytes 0, 1, 2), 24-bit, and 16-bit 5-6-5 (red mask 0xF800) or 5-5-5; any other
// layout writes nothing.
void CopyRgbToDib(const uint8_t* pBits, long nPitch, uint32_t nBitCount, uint32_t dwRedMask, int W, int H,
                  uint8_t* pDibPixels);
// Packed YUY2 (Y0, Cb, Y1, Cr per pair of pixels).
void CopyYuy2ToDib(const uint8_t* pBits, long nPitch, int W, int H, uint8_t* pDibPixels);
// YV12: the Y plane (pitch nPitch), then the Cr plane and the Cb plane (pitch nPitch / 2).
void CopyYv12ToDib(const uint8_t* pBits, long nPitch, int W, int H, uint8_t* pDibPixels);

#endif
