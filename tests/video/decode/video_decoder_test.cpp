// CVideoDecoder's JPEG path into locked DirectDraw surfaces of each display format.
#include "video/decode/video_decoder.h"
#include "video/render/video_renderer.h"

#include "support/debug_capture.h"

#include <pavo_win32/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the tests check for.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PPM (P6, maxval 255) as R, G, B bytes.
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Ppm ReadPpm(const std::string& path)
{
    Ppm ppm;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    // Skips the single whitespace byte after maxval so the pixel bytes are read from their first
    // byte.
    in.get();
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return ppm;
}

// Test data directory under the source tree given by PAVO_SOURCE_DIR.
const std::string kData = std::string(PAVO_SOURCE_DIR) + "/tests/data/jpeg/";

class JpegPathTest : public ::testing::Test {
protected:
    void SetUp() override { PavoTest_ResetDisplay(); }
    void TearDown() override
    {
        // Drops every reference a test left on its renderer before the display is reset.
        if (renderer_)
            while (renderer_->Release() > 0) {
            }
        PavoTest_ResetDisplay();
    }

    // A tile picture surface of the given size in the display's format, locked.
    IDirectDrawSurface7* LockedSurface(int width, int height, DDSURFACEDESC2* ddsd)
    {
        // A visible parent window for the renderer and its one channel.
        HWND parent = CreateWindowExA(0, "static", "p", WS_VISIBLE, 0, 0, 320, 240, NULL, NULL, NULL, NULL);
        renderer_ = new CVideoRenderer;
        renderer_->InitDirectDraw(parent, 1920, 1080, 0);
        const int tile = renderer_->AddChannel(parent, 0);
        renderer_->CheckTileSurface(tile, width, height, 320, 240);
        // The surface belongs to the renderer; the caller must Unlock it and release renderer_
        // before the next call, since each call replaces renderer_.
        IDirectDrawSurface7* surface = renderer_->m_pddsYuvBuffer[tile];
        *ddsd = {};
        ddsd->dwSize = sizeof *ddsd;
        // On success ddsd holds lpSurface and lPitch, which the tests use to address pixels.
        EXPECT_EQ(surface->Lock(NULL, ddsd, DDLOCK_WAIT, NULL), DD_OK);
        return surface;
    }

    CVideoRenderer* renderer_ = nullptr;
};

TEST_F(JpegPathTest, DecodesIntoEachSurfaceFormatCloseToTheReference)
{
    const std::vector<uint8_t> jpeg = ReadFile(kData + "q75_420_17x9.jpg");
    const Ppm reference = ReadPpm(kData + "q75_420_17x9.ppm");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_EQ(reference.width, 17);

    struct Case {
        int mode;
        int bytes;
        // 24- and 32-bit surfaces keep 8 bits per channel, so 2 is allowed; 16-bit ones drop the
        // low 2 or 3 bits, up to 7, hence 9.
        int tolerance;   // what the display format's precision leaves of each channel
    } cases[] = {{PAVO_DISPLAY_RGB32, 4, 2}, {PAVO_DISPLAY_RGB24, 3, 2}, {PAVO_DISPLAY_RGB565, 2, 9},
                 {PAVO_DISPLAY_RGB555, 2, 9}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PavoTest_SetDisplayMode(1024, 768, c.mode));
        DDSURFACEDESC2 ddsd;
        IDirectDrawSurface7* surface = LockedSurface(17, 9, &ddsd);
        CVideoDecoder decoder;
        // nLength, nWidth and nHeight go in as sizes and come back as the decoder's results.
        LONG nLength = 17 * 9 * 4, nWidth = 17, nHeight = 9;
        std::vector<BYTE> work(nLength);
        LPVOID pMemory = ddsd.lpSurface;
        ASSERT_EQ(decoder.DecodeJpeg(jpeg.data(), static_cast<DWORD>(jpeg.size()), &pMemory, &nLength, &nWidth,
                                     &nHeight, &ddsd, work.data(), static_cast<LONG>(work.size())),
                  0)
            << c.mode;
        EXPECT_EQ(nWidth, 17);
        EXPECT_EQ(nHeight, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x) {
                // lPitch, not 17*bytes, steps between rows, since a surface row can be longer than
                // the picture.
                const BYTE* p = static_cast<const BYTE*>(ddsd.lpSurface) + y * ddsd.lPitch + x * c.bytes;
                int r, g, b;
                if (c.bytes >= 3) {
                    b = p[0], g = p[1], r = p[2];
                    if (c.bytes == 4) {
                        // The fourth byte of each 32-bit pixel is expected to be 0xFF.
                        EXPECT_EQ(p[3], 0xFF);
                    }
                } else {
                    // 16-bit pixels are little-endian; the channels are widened by shifting, so
                    // 0xFFFF in RGB565 reads back as 248, 252, 248.
                    const int v = p[0] | p[1] << 8;
                    if (c.mode == PAVO_DISPLAY_RGB565)
                        r = (v >> 11) << 3, g = ((v >> 5) & 0x3F) << 2, b = (v & 0x1F) << 3;
                    else
                        r = ((v >> 10) & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3, b = (v & 0x1F) << 3;
                }
                const uint8_t* ref = &reference.rgb[(static_cast<size_t>(y) * 17 + x) * 3];
                EXPECT_NEAR(r, ref[0], c.tolerance) << c.mode << " at " << x << "," << y;
                EXPECT_NEAR(g, ref[1], c.tolerance) << c.mode << " at " << x << "," << y;
                EXPECT_NEAR(b, ref[2], c.tolerance) << c.mode << " at " << x << "," << y;
            }
        surface->Unlock(NULL);
        while (renderer_->Release() > 0) {
        }
        renderer_ = nullptr;
    }
}

TEST_F(JpegPathTest, TheStartOfImageMayStandAtByte32ButNotAt16)
{
    const std::vector<uint8_t> jpeg = ReadFile(kData + "q75_420_17x9.jpg");
    ASSERT_FALSE(jpeg.empty());
    // Zero bytes placed before the image move the start-of-image marker to each offset.
    for (size_t offset : {0u, 16u, 32u, 72u}) {
        std::vector<uint8_t> payload(offset, 0x00);
        payload.insert(payload.end(), jpeg.begin(), jpeg.end());
        DDSURFACEDESC2 ddsd;
        IDirectDrawSurface7* surface = LockedSurface(17, 9, &ddsd);
        CVideoDecoder decoder;
        LONG nLength = 17 * 9 * 4, nWidth = 17, nHeight = 9;
        LPVOID pMemory = ddsd.lpSurface;
        // Captures debug output while in scope so the failure message can be checked.
        DebugCapture capture;
        const int result = decoder.DecodeJpeg(payload.data(), static_cast<DWORD>(payload.size()), &pMemory,
                                              &nLength, &nWidth, &nHeight, &ddsd, nullptr, 0);
        // At offset 16 the decode fails with -1, logs the message and zeroes the three outputs; 0,
        // 32 and 72 decode the full 17-pixel width.
        if (offset == 16) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(capture.Contains("CVideoDecoder::DecodeJpeg() - DecodeFromJPEGBuffer() failed\n"));
            EXPECT_EQ(nLength, 0);
            EXPECT_EQ(nWidth, 0);
            EXPECT_EQ(nHeight, 0);
        } else {
            EXPECT_EQ(result, 0) << offset;
            EXPECT_EQ(nWidth, 17) << offset;
        }
        surface->Unlock(NULL);
        while (renderer_->Release() > 0) {
        }
        renderer_ = nullptr;
    }
}

}  // namespace
