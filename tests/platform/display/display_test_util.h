// Helpers of the display tests: a DirectDraw object, surfaces in chosen formats and pixel access
// through Lock, using only the Win32 API and the test control.
#ifndef PAVO_TESTS_PLATFORM_DISPLAY_UTIL_H
#define PAVO_TESTS_PLATFORM_DISPLAY_UTIL_H

#include <pavo_win32/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace display_test {

// Builds an RGB pixel format for a bit depth. 15 means 5-5-5 packed in a 16-bit word and 16 means
// 5-6-5. Any other value keeps its own bit count with 8-bit channels, so 24 and 32 share the masks
// 0xFF0000, 0x00FF00 and 0x0000FF. Example: bits 15 gives dwRGBBitCount 16 with red in bits 10 to
// 14.
inline DDPIXELFORMAT RgbFormat(int bits) {
    DDPIXELFORMAT pf;
    // Zeroing first leaves every field not written below at 0, so only the flags, bit count and
    // masks describe the format.
    std::memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = DWORD(bits == 15 ? 16 : bits);
    if (bits == 15) {
        pf.dwRBitMask = 0x7C00;
        pf.dwGBitMask = 0x03E0;
        pf.dwBBitMask = 0x001F;
    } else if (bits == 16) {
        pf.dwRBitMask = 0xF800;
        pf.dwGBitMask = 0x07E0;
        pf.dwBBitMask = 0x001F;
    } else {
        pf.dwRBitMask = 0xFF0000;
        pf.dwGBitMask = 0x00FF00;
        pf.dwBBitMask = 0x0000FF;
    }
    return pf;
}

// A format that names only a FourCC code; its bit count and masks stay zero.
inline DDPIXELFORMAT FourCCFormat(DWORD fourcc) {
    DDPIXELFORMAT pf;
    std::memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_FOURCC;
    pf.dwFourCC = fourcc;
    return pf;
}

// A zeroed description with only dwSize set, the form passed to CreateSurface, Lock and
// GetSurfaceDesc here; callers set dwFlags for the fields they fill.
inline DDSURFACEDESC2 Desc() {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    return d;
}

// Fixture that creates the DirectDraw object on first use and keeps every surface made through its
// helpers until teardown.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { PavoTest_ResetDisplay(); }
    void TearDown() override {
        // Surfaces are released before the DirectDraw object that created them, and the display is
        // reset again so no state carries into the next test.
        for (auto* s : surfaces_) s->Release();
        surfaces_.clear();
        if (dd_) dd_->Release();
        dd_ = nullptr;
        PavoTest_ResetDisplay();
    }

    // Created on the first call with no window and a normal, multithreaded cooperative level;
    // later calls return the same object.
    IDirectDraw7* DD() {
        if (!dd_) {
            EXPECT_EQ(DD_OK, DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd_), IID_IDirectDraw7, NULL));
            EXPECT_EQ(DD_OK, dd_->SetCooperativeLevel(NULL, DDSCL_NORMAL | DDSCL_MULTITHREADED));
        }
        return dd_;
    }

    // An off-screen surface kept until the end of the test; bits 0 means the display format.
    IDirectDrawSurface7* Surface(int w, int h, int bits = 0, DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
        DDSURFACEDESC2 d = Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.ddsCaps.dwCaps = caps;
        // With bits 0 no pixel format is passed, so CreateSurface takes the display's format.
        if (bits) {
            d.dwFlags |= DDSD_PIXELFORMAT;
            d.ddpfPixelFormat = RgbFormat(bits);
        }
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(DD_OK, DD()->CreateSurface(&d, &s, NULL));
        // Only a surface that was created is recorded, so TearDown never calls Release on null.
        if (s) surfaces_.push_back(s);
        return s;
    }

    // A video-memory off-screen surface in the FourCC format; like Surface, it is recorded for
    // release at teardown.
    IDirectDrawSurface7* FourCCSurface(int w, int h, DWORD fourcc) {
        DDSURFACEDESC2 d = Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        d.ddpfPixelFormat = FourCCFormat(fourcc);
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(DD_OK, DD()->CreateSurface(&d, &s, NULL));
        if (s) surfaces_.push_back(s);
        return s;
    }

    // Only caps are given; the primary's size and format come from the current display mode.
    IDirectDrawSurface7* Primary() {
        DDSURFACEDESC2 d = Desc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(DD_OK, DD()->CreateSurface(&d, &s, NULL));
        if (s) surfaces_.push_back(s);
        return s;
    }

    // Raw pixel values through Lock.
    static DWORD Get(IDirectDrawSurface7* s, int x, int y) {
        DDSURFACEDESC2 d = Desc();
        // Locking the whole surface fills d with the pointer, pitch and pixel format; DDLOCK_WAIT
        // waits while the surface is busy.
        EXPECT_EQ(DD_OK, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
        int bytes = int(d.ddpfPixelFormat.dwRGBBitCount / 8);
        DWORD v = 0;
        // Rows step by lPitch, which can exceed width times bytes. Example: 24-bit at (2, 1) with
        // pitch 64 reads offset 64 + 6 = 70. v starts at 0, so any bytes not copied stay zero.
        std::memcpy(&v, static_cast<BYTE*>(d.lpSurface) + y * d.lPitch + x * bytes, size_t(bytes));
        s->Unlock(NULL);
        return v;
    }
    static void Put(IDirectDrawSurface7* s, int x, int y, DWORD v) {
        DDSURFACEDESC2 d = Desc();
        // ASSERT_EQ in a void helper returns from Put on failure, so neither the write nor Unlock
        // runs.
        ASSERT_EQ(DD_OK, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
        int bytes = int(d.ddpfPixelFormat.dwRGBBitCount / 8);
        std::memcpy(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, size_t(bytes));
        s->Unlock(NULL);
    }
    // Calls Get once per pixel, each with its own Lock and Unlock, row by row, so the index of (x,
    // y) is y * width + x.
    static std::vector<DWORD> All(IDirectDrawSurface7* s) {
        DDSURFACEDESC2 d = Desc();
        EXPECT_EQ(DD_OK, s->GetSurfaceDesc(&d));
        std::vector<DWORD> out;
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x) out.push_back(Get(s, int(x), int(y)));
        return out;
    }
    // value is a raw pixel in the surface's own format, e.g. 0xF800 for red in 5-6-5. A NULL rc
    // fills the whole surface, and Blt's result goes back to the caller.
    static HRESULT Fill(IDirectDrawSurface7* s, DWORD value, RECT* rc = NULL) {
        DDBLTFX fx;
        std::memset(&fx, 0, sizeof(fx));
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = value;
        return s->Blt(rc, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }

    // Null until DD() first runs.
    IDirectDraw7* dd_ = nullptr;
    // Every surface a helper created, released in TearDown.
    std::vector<IDirectDrawSurface7*> surfaces_;
};

}  // namespace display_test

#endif
