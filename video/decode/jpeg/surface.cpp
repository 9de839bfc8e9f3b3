// DecodeFromJPEGBuffer: one JPEG frame into 32-, 24- or 16-bit surface memory.
#include "jpeg_surface.h"
#include "jpeg.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Per-thread result that DecodeFromJPEGBufferLastResult reports; each call resets it to 0 first,
// so a call that fails before reading reports 0.
thread_local int t_nLastResult = 0;

bool HasStartOfImage(const uint8_t* p, uint32_t n, uint32_t at)
{
    // The length test comes first so the two marker bytes are read only inside the payload; with n
    // = 33, offset 32 is rejected.
    return n >= at + 2 && p[at] == 0xFF && p[at + 1] == 0xD8;
}

// The whole picture as w x h B, G, R pixels (JpegInit's output defaults) at out, each row
// followed by pad bytes that are left alone.
int ReadBgr(JPEG_IO_PROPERTIES* props, uint8_t* out, uint32_t w, uint32_t h, uint32_t pad)
{
    // Only the output geometry is set here; colour, channel and subsampling settings stay as
    // JpegInit left them.
    props->nOutWidth = w;
    props->nOutHeight = (int32_t)h;
    props->nOutPadBytes = pad;
    props->pOut = out;
    return JpegRead(props, JPEG_READ_WHOLE_IMAGE);
}

// B, G, R rows (no padding) to 16-bit pixels, row y at memory + y * pitch.
void PackRows16(const uint8_t* bgr, uint32_t w, uint32_t h, uint8_t* mem, int32_t pitch, bool is565)
{
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* s = bgr + (size_t)y * w * 3;
        uint8_t* d = mem + (size_t)y * (size_t)pitch;
        for (uint32_t x = 0; x < w; x++, s += 3) {
            uint32_t b = s[0], g = s[1], r = s[2];
            // Keeps the top 5 bits of red and blue and the top 6 (565) or 5 (555) of green; white
            // packs to 0xFFFF in 565 and 0x7FFF in 555.
            uint32_t v = is565 ? ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)
                               : ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
            d[2 * x] = (uint8_t)v;
            d[2 * x + 1] = (uint8_t)(v >> 8);
        }
    }
}

// In place, from the last pixel backwards: B, G, R to B, G, R, 0xFF in each row.
void WidenRows32(uint8_t* mem, uint32_t w, uint32_t h, int32_t pitch)
{
    // Walking backwards matters: pixel x's four bytes at 4x..4x+3 overlap only the three-byte
    // sources of pixels x and later, which are already read.
    for (uint32_t y = h; y-- > 0;) {
        uint8_t* row = mem + (size_t)y * (size_t)pitch;
        for (uint32_t x = w; x-- > 0;) {
            uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 0xFF;
        }
    }
}

}  // namespace

extern "C" uint32_t JpegSurfaceFourCC(uint32_t dwFlags, uint32_t dwRGBBitCount, uint32_t dwRBitMask)
{
    const uint32_t kRgbFlag = 0x40;   // DDPF_RGB
    if (!(dwFlags & kRgbFlag))
        return 0;
    switch (dwRGBBitCount) {
    case 16:
        return dwRBitMask == 0xF800 ? JPEG_FOURCC_R565 : JPEG_FOURCC_R555;
    case 32:
        return JPEG_FOURCC_BGRA;
    case 24:
        return JPEG_FOURCC_BGR3;
    default:
        return 0;
    }
}

extern "C" int DecodeFromJPEGBufferLastResult(void)
{
    return t_nLastResult;
}

extern "C" int DecodeFromJPEGBuffer(const uint8_t* pPayload, uint32_t nLength, const JpegSurfaceDesc* pSurface,
                                    uint32_t* pnWidth, uint32_t* pnHeight, uint8_t* pWork, uint32_t nWorkSize)
{
    t_nLastResult = 0;
    if (!pPayload || !pSurface || !pnWidth || !pnHeight)
        return 0;
    JPEG_IO_PROPERTIES* props = (JPEG_IO_PROPERTIES*)calloc(1, sizeof(JPEG_IO_PROPERTIES));
    if (!props)
        return 0;
    // The record is allocated before the marker test, so this rejection path must free it.
    if (!HasStartOfImage(pPayload, nLength, 0) && !HasStartOfImage(pPayload, nLength, 32) &&
        !HasStartOfImage(pPayload, nLength, 72)) {
        free(props);
        return 0;
    }

    int ok = 0;
    // When JpegInit fails, ok and t_nLastResult stay 0 and JpegFree still runs below.
    if (JpegInit(props) == JPEG_OK) {
        props->pIn = pPayload;
        props->nInSize = nLength;

        const uint32_t w = *pnWidth, h = *pnHeight;
        const uint32_t fourcc = pSurface->dwFourCC;
        const int32_t pitch = pSurface->nPitch;
        // nOutHeight is a signed field that must be positive, hence the 0x7FFFFFFF cap; a zero
        // size, null memory or non-positive pitch also fails.
        const bool fits = w > 0 && h > 0 && w <= pSurface->nWidth && h <= pSurface->nHeight &&
                          h <= 0x7FFFFFFFu && pSurface->pMemory && pitch > 0;
        int res = JPEG_OK;
        if (fourcc == JPEG_FOURCC_BGRA || fourcc == JPEG_FOURCC_BGR3) {
            const uint32_t bpp = fourcc == JPEG_FOURCC_BGRA ? 4 : 3;
            // Widened to 64 bits so a large width cannot wrap; 32-bit rows need room for 4 bytes
            // per pixel although the decoder writes 3.
            if (fits && (uint64_t)w * bpp <= (uint64_t)pitch) {
                // With w = 100 and pitch = 400 the decoder writes 300 bytes per row and skips 100,
                // so rows land at the surface pitch and WidenRows32 then fills each to 400.
                res = ReadBgr(props, pSurface->pMemory, w, h, (uint32_t)pitch - w * 3);
                if (res == JPEG_OK && bpp == 4)
                    WidenRows32(pSurface->pMemory, w, h, pitch);
            } else {
                res = JPEG_BUFFER_TOO_SMALL;
            }
        } else if (fourcc == JPEG_FOURCC_R565 || fourcc == JPEG_FOURCC_R555) {
            // The work buffer holds the picture with no padding, w * 3 * h bytes.
            if (fits && (uint64_t)w * 2 <= (uint64_t)pitch && pWork &&
                (uint64_t)w * 3 * h <= (uint64_t)nWorkSize) {
                res = ReadBgr(props, pWork, w, h, 0);
                if (res == JPEG_OK)
                    PackRows16(pWork, w, h, pSurface->pMemory, pitch, fourcc == JPEG_FOURCC_R565);
            } else {
                res = JPEG_BUFFER_TOO_SMALL;
            }
        }
        // Any other surface format: nothing is read, and the call succeeds.
        t_nLastResult = res;
        ok = res == JPEG_OK;
    }
    // The record stays readable until free below; the cells get the requested size once ReadBgr
    // ran, otherwise what JpegInit left.
    JpegFree(props);
    *pnWidth = props->nOutWidth;
    *pnHeight = (uint32_t)props->nOutHeight;
    free(props);
    return ok;
}
