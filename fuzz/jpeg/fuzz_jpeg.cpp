// libFuzzer target: DecodeFromJPEGBuffer on any bytes. The first three bytes choose the surface
// (format, padding, size up to 256 x 256); the rest is the payload, copied into an exact-size
// buffer so that a read past its end faults at once. Surface and work buffer are exact-size too.
// PAVO_CPU_MASK picks the routine set under test (0 portable, 1 SSE2, 3 all).
//
// Seeds: the pictures of tests/data/jpeg behind a 3-byte prefix, for instance
//   for f in tests/data/jpeg/*.jpg; do (printf '\x01\x30\x20'; cat $f) > corpus/$(basename $f); done
//   ./fuzz_jpeg -dict=fuzz/jpeg/jpeg.dict -max_total_time=600 corpus/
#include "jpeg_surface.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const uint32_t kFormats[4] = {JPEG_FOURCC_BGRA, JPEG_FOURCC_BGR3, JPEG_FOURCC_R565, JPEG_FOURCC_R555};
    static const uint32_t kBytes[4] = {4, 3, 2, 2};
    const int f = data[0] & 3;
    const uint32_t w = 1 + data[1], h = 1 + data[2];
    const int32_t pitch = (int32_t)(w * kBytes[f] + ((data[0] >> 2) & 7));
    const size_t n = size - 3;

    uint8_t* payload = (uint8_t*)malloc(n ? n : 1);
    memcpy(payload, data + 3, n);
    uint8_t* surface = (uint8_t*)malloc((size_t)pitch * h);
    memset(surface, 0, (size_t)pitch * h);
    uint8_t* work = (uint8_t*)malloc((size_t)w * 3 * h);
    JpegSurfaceDesc desc = {surface, pitch, w, h, kFormats[f]};
    uint32_t cw = w, ch = h;
    int ok = DecodeFromJPEGBuffer(payload, (uint32_t)n, &desc, &cw, &ch, work, w * 3 * h);
    if (ok) {
        // Read every byte that was drawn.
        volatile uint32_t sum = 0;
        for (size_t i = 0; i < (size_t)pitch * h; i++)
            sum = sum + surface[i];
        (void)sum;
        if (cw > w || ch > h)
            abort();
    }
    free(work);
    free(surface);
    free(payload);
    return 0;
}
