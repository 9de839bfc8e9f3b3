#include "video/render/pixel_ops.h"

#include "video/render/colour/colorspace.h"

#include <cstdlib>
#include <cstring>

namespace {

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}

// The mask clears bit 0 of every 16-bit lane, so one 64-bit shift halves the four lanes
// without moving a bit from one lane into the next.
void AverageLine(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint64_t mask)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store64(out + i, ((Load64(a + i) & mask) >> 1) + ((Load64(b + i) & mask) >> 1));
    // The last pitch % 8 bytes the same way, lane by lane (a byte alone takes the mask's low
    // byte: only 8-bit lanes of 32-bit pixels can end a line on an odd byte).
    for (; i + 2 <= n; i += 2) {
        uint16_t x, y;
        std::memcpy(&x, a + i, 2);
        std::memcpy(&y, b + i, 2);
        const uint16_t m = static_cast<uint16_t>(mask);
        const uint16_t r = static_cast<uint16_t>(((x & m) >> 1) + ((y & m) >> 1));
        std::memcpy(out + i, &r, 2);
    }
    if (i < n) {
        const uint8_t m = static_cast<uint8_t>(mask);
        out[i] = static_cast<uint8_t>(((a[i] & m) >> 1) + ((b[i] & m) >> 1));
    }
}

void PutPixel(uint8_t* p, int r, int g, int b)
{
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
}

void PutYCbCr(uint8_t* p, int y, int cb, int cr)
{
    int32_t r, g, b;
    YCbCrToRGBPixel(y, cb, cr, &r, &g, &b);
    PutPixel(p, r, g, b);
}

void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void Put16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

}  // namespace

bool LineAverageDeinterlace(uint8_t* pBits, long nPitch, int nLines, uint64_t mask)
{
    if (nLines < 3 || nPitch <= 0)
        return true;
    // Only the odd lines change, and each is made from the even lines, which stay as they are:
    // the averages go straight into the picture, with no work image and no copy back.
    const size_t pitch = static_cast<size_t>(nPitch);
    for (int k = 0; k < nLines / 2 - 1; ++k) {
        uint8_t* even = pBits + pitch * static_cast<size_t>(2 * k);
        AverageLine(even, even + 2 * pitch, even + pitch, pitch, mask);
    }
    return true;
}

uint8_t* AllocateDib(int nWidth, int nHeight)
{
    if (nWidth < 0 || nHeight < 0)
        return nullptr;
    const size_t nPixels = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3;
    auto* pDib = static_cast<uint8_t*>(std::calloc(1, DIB_HEADER_BYTES + nPixels));
    if (!pDib)
        return nullptr;
    pDib[0] = 'B';
    pDib[1] = 'M';
    Put32(pDib + 2, static_cast<uint32_t>(DIB_HEADER_BYTES + nPixels));
    Put32(pDib + 10, DIB_HEADER_BYTES);
    Put32(pDib + 14, 40);
    Put32(pDib + 18, static_cast<uint32_t>(nWidth));
    Put32(pDib + 22, static_cast<uint32_t>(nHeight));
    Put16(pDib + 26, 1);
    Put16(pDib + 28, 24);
    return pDib;
}

void CopyRgbToDib(const uint8_t* pBits, long nPitch, uint32_t nBitCount, uint32_t dwRedMask, int W, int H,
                  uint8_t* pDibPixels)
{
    uint8_t* out = pDibPixels;
    for (int y = H - 1; y >= 0; --y) {
        const uint8_t* row = pBits + static_cast<ptrdiff_t>(nPitch) * y;
        for (int x = 0; x < W; ++x, out += 3) {
            if (nBitCount == 32) {
                out[0] = row[4 * x];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x + 2];
            } else if (nBitCount == 24) {
                std::memcpy(out, row + 3 * x, 3);
            } else if (nBitCount == 16) {
                uint16_t p;
                std::memcpy(&p, row + 2 * x, 2);
                if (dwRedMask == 0xF800)
                    PutPixel(out, ((p >> 11) & 0x1F) * 8, ((p >> 5) & 0x3F) * 4, (p & 0x1F) * 8);
                else
                    PutPixel(out, ((p >> 10) & 0x1F) * 8, ((p >> 5) & 0x1F) * 8, (p & 0x1F) * 8);
            } else {
                return;
            }
        }
    }
}

void CopyYuy2ToDib(const uint8_t* pBits, long nPitch, int W, int H, uint8_t* pDibPixels)
{
    uint8_t* out = pDibPixels;
    for (int y = H - 1; y >= 0; --y) {
        const uint8_t* row = pBits + static_cast<ptrdiff_t>(nPitch) * y;
        for (int x = 0; x < W; x += 2, out += 6) {
            const uint8_t* pair = row + 2 * x;
            PutYCbCr(out, pair[0], pair[1], pair[3]);
            PutYCbCr(out + 3, pair[2], pair[1], pair[3]);
        }
    }
}

void CopyYv12ToDib(const uint8_t* pBits, long nPitch, int W, int H, uint8_t* pDibPixels)
{
    const size_t lumaBytes = static_cast<size_t>(H) * static_cast<size_t>(nPitch);
    const uint8_t* pCr = pBits + lumaBytes;
    const uint8_t* pCb = pCr + lumaBytes / 4;
    const long chromaPitch = nPitch / 2;
    uint8_t* out = pDibPixels;
    for (int y = H - 1; y >= 0; --y) {
        const uint8_t* row = pBits + static_cast<ptrdiff_t>(nPitch) * y;
        for (int x = 0; x < W; ++x, out += 3) {
            const size_t c = static_cast<size_t>(y / 2) * static_cast<size_t>(chromaPitch) + static_cast<size_t>(x / 2);
            PutYCbCr(out, row[x], pCb[c], pCr[c]);
        }
    }
}
