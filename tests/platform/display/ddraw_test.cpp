// DirectDraw 7: object and surface creation, descriptions, Lock, blits in every RGB format,
// colour keys, FourCC conversion, clipping to windows on the primary surface, device contexts
// against Lock and Blt, lost surfaces and Restore, reference counting and injected failures.
#include "display_test_util.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

namespace {

using display_test::Desc;
using display_test::DisplayTest;
using display_test::FourCCFormat;
using display_test::RgbFormat;

// YUY2 is packed 4:2:2: each four-byte group holds two pixels as Y0, Cb, Y1, Cr, so both pixels
// share one chroma pair. The YUY2 test below indexes its rows in that order.
constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
// YV12 is planar, as the YV12 test lays it out: a full-size Y plane, then a Cr plane, then a Cb
// plane. Each chroma plane is half as wide and half as high, so one chroma sample covers a 2 x 2
// block of luma.
constexpr DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');

class DDrawTest : public DisplayTest {};

TEST_F(DDrawTest, CreateChecksItsArguments) {
    IDirectDraw7* dd = nullptr;
    EXPECT_EQ(DDERR_INVALIDPARAMS, DirectDrawCreateEx(NULL, NULL, IID_IDirectDraw7, NULL));
    EXPECT_EQ(DDERR_INVALIDPARAMS, DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd), IID_IDirectDrawSurface7, NULL));
    EXPECT_EQ(nullptr, dd);
    // The outer unknown is only checked for being non-null; the address of dd serves as any
    // non-null pointer, and aggregation is refused before the object is made.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd), IID_IDirectDraw7, reinterpret_cast<IUnknown*>(&dd)));
    ASSERT_EQ(DD_OK, DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd), IID_IDirectDraw7, NULL));

    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, dd->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)));
    // QueryInterface for IUnknown raised the shared count to 2, so AddRef reports 3. Releasing
    // through unk at the next step shows both interfaces share one count.
    EXPECT_EQ(3u, dd->AddRef());
    EXPECT_EQ(2u, dd->Release());
    EXPECT_EQ(1u, unk->Release());
    // other starts non-null so the next check proves that a failed QueryInterface writes null into
    // the out pointer.
    void* other = &dd;
    EXPECT_EQ(E_NOINTERFACE, dd->QueryInterface(IID_IDirectDrawSurface7, &other));
    EXPECT_EQ(nullptr, other);

    // A surface needs the cooperative level first.
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* s = nullptr;
    // Release returning 0 afterwards shows that the refused CreateSurface kept no reference to the
    // DirectDraw object.
    EXPECT_EQ(DDERR_NOCOOPERATIVELEVELSET, dd->CreateSurface(&d, &s, NULL));
    EXPECT_EQ(0u, dd->Release());
}

TEST_F(DDrawTest, CooperativeLevels) {
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DD_OK, DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd), IID_IDirectDraw7, NULL));
    // A real window for the last case, next to the made-up handle 0x1234, which is not a window
    // and must be refused.
    HWND w = CreateWindowExA(0, "STATIC", "", WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    struct Case {
        HWND hwnd;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {NULL, 0, DDERR_INVALIDPARAMS},
        {NULL, DDSCL_NORMAL | DDSCL_EXCLUSIVE, DDERR_INVALIDPARAMS},
        {NULL, DDSCL_NORMAL | DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {NULL, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {reinterpret_cast<HWND>(0x1234), DDSCL_NORMAL, DDERR_INVALIDPARAMS},
        {NULL, DDSCL_NORMAL | DDSCL_MULTITHREADED, DD_OK},
        {w, DDSCL_NORMAL | DDSCL_MULTITHREADED, DD_OK},
    };
    // The cases run in order on one object, so the two successful calls come after a run of
    // refused ones. The flags are printed to tell the failing case apart.
    for (const Case& c : cases) EXPECT_EQ(c.expected, dd->SetCooperativeLevel(c.hwnd, c.flags)) << c.flags;
    dd->Release();
}

TEST_F(DDrawTest, ImpossibleSurfacesGiveResults) {
    struct Case {
        const char* what;
        DWORD flags, width, height, caps;
        DDPIXELFORMAT pf;
        HRESULT expected;
    } cases[] = {
        {"no width", DDSD_CAPS | DDSD_HEIGHT, 0, 4, DDSCAPS_OFFSCREENPLAIN, {}, DDERR_INVALIDPARAMS},
        {"zero width", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0, 4, DDSCAPS_OFFSCREENPLAIN, {}, DDERR_INVALIDPARAMS},
        {"too wide", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 20000, 4, DDSCAPS_OFFSCREENPLAIN, {}, DDERR_TOOBIGWIDTH},
        {"too high", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 4, 20000, DDSCAPS_OFFSCREENPLAIN, {}, DDERR_TOOBIGHEIGHT},
        {"both memories", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 4, 4,
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY, {}, DDERR_INVALIDCAPS},
        {"flipping", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 4, 4, DDSCAPS_FLIP | DDSCAPS_COMPLEX, {}, DDERR_INVALIDCAPS},
        {"unknown fourcc", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 4, 4, DDSCAPS_OFFSCREENPLAIN,
         FourCCFormat(MAKEFOURCC('X', 'Y', 'Z', 'W')), DDERR_INVALIDPIXELFORMAT},
        {"odd masks", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 4, 4, DDSCAPS_OFFSCREENPLAIN,
         [] { DDPIXELFORMAT p = RgbFormat(16); p.dwRBitMask = 0x001F; p.dwBBitMask = 0xF800; return p; }(),
         DDERR_INVALIDPIXELFORMAT},
        {"primary with a size", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 4, 4, DDSCAPS_PRIMARYSURFACE, {},
         DDERR_INVALIDPARAMS},
        {"1 GiB in video memory", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 16384, 16384,
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, {}, DDERR_OUTOFVIDEOMEMORY},
        {"1 GiB in system memory", DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 16384, 16384,
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, {}, DDERR_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        DDSURFACEDESC2 d = Desc();
        d.dwFlags = c.flags;
        d.dwWidth = c.width;
        d.dwHeight = c.height;
        d.ddsCaps.dwCaps = c.caps;
        d.ddpfPixelFormat = c.pf;
        // s starts as a non-null dummy (the address of d) so the check below proves that each
        // failure writes null back.
        IDirectDrawSurface7* s = reinterpret_cast<IDirectDrawSurface7*>(&d);
        EXPECT_EQ(c.expected, DD()->CreateSurface(&d, &s, NULL)) << c.what;
        EXPECT_EQ(nullptr, s) << c.what;
    }
    DDSURFACEDESC2 d = Desc();
    // dwSize must match the structure exactly; a record eight bytes larger is refused rather than
    // read as a later layout.
    d.dwSize = 124 + 8;   // not this build's record
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(DDERR_INVALIDPARAMS, DD()->CreateSurface(&d, &s, NULL));
    // A null description is refused the same way.
    EXPECT_EQ(DDERR_INVALIDPARAMS, DD()->CreateSurface(NULL, &s, NULL));

    // Primary() has made the primary surface, so asking for a second one must fail with its own
    // code.
    ASSERT_NE(nullptr, Primary());
    d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    EXPECT_EQ(DDERR_PRIMARYSURFACEALREADYEXISTS, DD()->CreateSurface(&d, &s, NULL));
}

struct ModeCase {
    int mode;
    DWORD bits, flags, rmask, gmask, bmask;
};

class DisplayModeTest : public DisplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DisplayModeTest, DisplayFormatSurfacesFollowTheMode) {
    const ModeCase& m = GetParam();
    // PavoTest_SetDisplayMode switches the emulated screen; GetDisplayMode must then report the
    // size, depth and masks listed in the case.
    ASSERT_TRUE(PavoTest_SetDisplayMode(800, 600, m.mode));
    DDSURFACEDESC2 mode = Desc();
    ASSERT_EQ(DD_OK, DD()->GetDisplayMode(&mode));
    EXPECT_EQ(800u, mode.dwWidth);
    EXPECT_EQ(600u, mode.dwHeight);
    EXPECT_EQ(m.bits, mode.ddpfPixelFormat.dwRGBBitCount);
    EXPECT_EQ(m.flags, mode.ddpfPixelFormat.dwFlags);
    EXPECT_EQ(m.rmask, mode.ddpfPixelFormat.dwRBitMask);
    EXPECT_EQ(m.gmask, mode.ddpfPixelFormat.dwGBitMask);
    EXPECT_EQ(m.bmask, mode.ddpfPixelFormat.dwBBitMask);

    // Surface is given no bit depth here, and the checks below expect the current display format.
    // For example, in 24-bit mode 7 pixels need 21 bytes, so the pitch must be at least 21 and a
    // multiple of 4, hence 24 or more.
    IDirectDrawSurface7* s = Surface(7, 3);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(DD_OK, s->GetSurfaceDesc(&d));
    EXPECT_EQ(7u, d.dwWidth);
    EXPECT_EQ(3u, d.dwHeight);
    EXPECT_GE(d.lPitch, LONG(7 * m.bits / 8));
    EXPECT_EQ(0, d.lPitch % 4);
    EXPECT_EQ(m.bits, d.ddpfPixelFormat.dwRGBBitCount);
    EXPECT_EQ(m.rmask, d.ddpfPixelFormat.dwRBitMask);
    // The test expects such a surface in system memory.
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);

    DDSURFACEDESC2 p = Desc();
    ASSERT_EQ(DD_OK, Primary()->GetSurfaceDesc(&p));
    EXPECT_EQ(800u, p.dwWidth);
    EXPECT_EQ(600u, p.dwHeight);
    EXPECT_TRUE(p.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayModeTest,
                         ::testing::Values(ModeCase{PAVO_DISPLAY_RGB32, 32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF},
                                           ModeCase{PAVO_DISPLAY_RGB24, 24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF},
                                           ModeCase{PAVO_DISPLAY_RGB565, 16, DDPF_RGB, 0xF800, 0x07E0, 0x1F},
                                           ModeCase{PAVO_DISPLAY_RGB555, 16, DDPF_RGB, 0x7C00, 0x03E0, 0x1F},
                                           ModeCase{PAVO_DISPLAY_PAL8, 8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0}));

TEST_F(DDrawTest, LockDescribesTheMemory) {
    IDirectDrawSurface7* s = Surface(5, 4, 24, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    DDSURFACEDESC2 d = Desc();
    // Unlock before any Lock fails instead of being ignored.
    EXPECT_EQ(DDERR_NOTLOCKED, s->Unlock(NULL));
    ASSERT_EQ(DD_OK, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    EXPECT_TRUE(d.dwFlags & DDSD_LPSURFACE);
    EXPECT_TRUE(d.dwFlags & DDSD_PITCH);
    EXPECT_NE(nullptr, d.lpSurface);
    EXPECT_EQ(16, d.lPitch);   // 15 bytes rounded up to whole DWORDs
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    BYTE* base = static_cast<BYTE*>(d.lpSurface);
    DDSURFACEDESC2 again = Desc();
    // A second Lock while the first is held returns SURFACEBUSY at once, even with DDLOCK_WAIT.
    EXPECT_EQ(DDERR_SURFACEBUSY, s->Lock(NULL, &again, DDLOCK_WAIT, NULL));
    ASSERT_EQ(DD_OK, s->Unlock(NULL));

    RECT part{2, 1, 4, 3};
    ASSERT_EQ(DD_OK, s->Lock(&part, &d, DDLOCK_WAIT, NULL));
    // A partial lock points at the rectangle's first byte: row 1 starts 16 bytes in, and column 2
    // is 2 x 3 bytes further, giving base + 22. The surface memory must not move between locks for
    // this to hold.
    EXPECT_EQ(base + 16 + 6, d.lpSurface);
    ASSERT_EQ(DD_OK, s->Unlock(&part));
    // right = 6 lies past the surface's width of 5, so the whole Lock is refused rather than
    // clipped.
    RECT outside{2, 1, 6, 3};
    EXPECT_EQ(DDERR_INVALIDPARAMS, s->Lock(&outside, &d, DDLOCK_WAIT, NULL));
    EXPECT_EQ(DDERR_INVALIDPARAMS, s->Lock(NULL, NULL, DDLOCK_WAIT, NULL));
    // A description whose dwSize is zero is refused like a null one.
    d.dwSize = 0;
    EXPECT_EQ(DDERR_INVALIDPARAMS, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
}

// ---- blits in each RGB format ----

class FormatTest : public DisplayTest, public ::testing::WithParamInterface<int> {};

// Distinct raw values that fit every format's pixel.
DWORD Value(int bits, int i) {
    // Value(bits, i) = 0x1234 + 0x0101 * i, masked to the pixel's width. For example i = 1 gives
    // 0x1335 in every format, and the largest i used here (15) gives 0x2143. The 24- and 32-bit
    // cases share a 24-bit mask, so the top byte of a 32-bit pixel stays zero.
    DWORD v = DWORD(0x1234 + 0x0101 * i);
    if (bits == 15) return v & 0x7FFF;
    if (bits == 16) return v & 0xFFFF;
    return v & 0xFFFFFF;
}

TEST_P(FormatTest, ColourFillWritesTheRawValue) {
    int bits = GetParam();
    IDirectDrawSurface7* s = Surface(4, 3, bits);
    ASSERT_EQ(DD_OK, Fill(s, Value(bits, 1)));
    RECT r{1, 1, 3, 2};
    // RECT right and bottom are exclusive, so {1,1,3,2} covers only x = 1 and 2 of row 1, which is
    // what the loop below expects.
    ASSERT_EQ(DD_OK, Fill(s, Value(bits, 2), &r));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Value(bits, (y == 1 && x >= 1 && x < 3) ? 2 : 1), Get(s, x, y)) << x << "," << y;
}

TEST_P(FormatTest, StretchIsNearestNeighbour) {
    int bits = GetParam();
    IDirectDrawSurface7* big = Surface(4, 4, bits);
    IDirectDrawSurface7* small = Surface(2, 2, bits);
    IDirectDrawSurface7* back = Surface(4, 4, bits);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) Put(big, x, y, Value(bits, y * 4 + x));
    // 4 x 4 to 2 x 2 takes every second pixel of every second row, from the top left.
    ASSERT_EQ(DD_OK, small->Blt(NULL, big, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(Value(bits, 0), Get(small, 0, 0));
    EXPECT_EQ(Value(bits, 2), Get(small, 1, 0));
    EXPECT_EQ(Value(bits, 8), Get(small, 0, 1));
    EXPECT_EQ(Value(bits, 10), Get(small, 1, 1));
    // 2 x 2 back to 4 x 4 doubles each pixel.
    ASSERT_EQ(DD_OK, back->Blt(NULL, small, NULL, DDBLT_WAIT | DDBLT_ASYNC, NULL));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Value(bits, (y / 2) * 8 + (x / 2) * 2), Get(back, x, y));
    // Source rectangle into a destination rectangle, 1:1.
    RECT src{1, 1, 3, 3}, dst{0, 2, 2, 4};
    ASSERT_EQ(DD_OK, back->Blt(&dst, big, &src, DDBLT_WAIT, NULL));
    EXPECT_EQ(Value(bits, 5), Get(back, 0, 2));
    EXPECT_EQ(Value(bits, 10), Get(back, 1, 3));
}

TEST_P(FormatTest, SourceKeySkipsMagenta) {
    int bits = GetParam();
    // Magenta (red and blue at full intensity) in the format's own layout.
    DWORD magenta = bits == 15 ? 0x7C1F : bits == 16 ? 0xF81F : 0xFF00FF;
    IDirectDrawSurface7* src = Surface(9, 2, bits);
    IDirectDrawSurface7* dst = Surface(9, 2, bits);
    ASSERT_EQ(DD_OK, Fill(dst, Value(bits, 7)));
    for (int x = 0; x < 9; ++x) {
        // Row 0 is keyed where x % 3 == 0 and row 1 at even x, so each row tests a different
        // pattern of skipped pixels.
        Put(src, x, 0, x % 3 == 0 ? magenta : Value(bits, x));
        Put(src, x, 1, x % 2 == 0 ? magenta : Value(bits, x));
    }
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof(fx));
    fx.dwSize = sizeof(fx);
    fx.dwROP = SRCCOPY;
    fx.ddckSrcColorkey.dwColorSpaceLowValue = 0x00FF00FF;   // as given by the engine; the pixel's bits count
    fx.ddckSrcColorkey.dwColorSpaceHighValue = 0x00FF00FF;
    // For 15 and 16 bits the key has to be given in the pixel's own packed layout; the 24-bit
    // value 0xFF00FF would never match.
    if (bits < 24) fx.ddckSrcColorkey.dwColorSpaceLowValue = fx.ddckSrcColorkey.dwColorSpaceHighValue = magenta;
    // SRCCOPY with an override key: keyed source pixels leave the destination's Value 7 in place,
    // and all others are copied.
    ASSERT_EQ(DD_OK, dst->Blt(NULL, src, NULL, DDBLT_KEYSRCOVERRIDE | DDBLT_ROP | DDBLT_WAIT, &fx));
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(x % 3 == 0 ? Value(bits, 7) : Value(bits, x), Get(dst, x, 0)) << x;
        EXPECT_EQ(x % 2 == 0 ? Value(bits, 7) : Value(bits, x), Get(dst, x, 1)) << x;
    }

    // The surface's own key with DDBLT_KEYSRC, here stretched.
    IDirectDrawSurface7* wide = Surface(18, 2, bits);
    ASSERT_EQ(DD_OK, Fill(wide, Value(bits, 7)));
    // DDBLT_KEYSRC on a source that has no source key fails with NOCOLORKEY instead of copying
    // every pixel.
    EXPECT_EQ(DDERR_NOCOLORKEY, wide->Blt(NULL, src, NULL, DDBLT_KEYSRC, NULL));
    DDCOLORKEY key{magenta, magenta};
    ASSERT_EQ(DD_OK, src->SetColorKey(DDCKEY_SRCBLT, &key));
    ASSERT_EQ(DD_OK, wide->Blt(NULL, src, NULL, DDBLT_KEYSRC | DDBLT_WAIT, NULL));
    // The 9 to 18 stretch maps destination x to source x/2, so keyed columns come in pairs. For
    // example, x = 6 and 7 both read source 3, which is magenta, and so keep Value 7.
    for (int x = 0; x < 18; ++x) EXPECT_EQ((x / 2) % 3 == 0 ? Value(bits, 7) : Value(bits, x / 2), Get(wide, x, 0));
}

TEST_P(FormatTest, RectanglesOutsideASurfaceAreRefused) {
    int bits = GetParam();
    IDirectDrawSurface7* a = Surface(8, 8, bits);
    IDirectDrawSurface7* b = Surface(4, 4, bits);
    // The cases are: right past 8, negative left, bottom past 8, left greater than right, and top
    // greater than bottom. Inverted rectangles must be refused, not flipped.
    RECT cases[] = {{0, 0, 9, 8}, {-1, 0, 4, 4}, {0, 0, 4, 9}, {3, 0, 2, 4}, {0, 3, 4, 2}};
    for (RECT r : cases) {
        EXPECT_EQ(DDERR_INVALIDRECT, a->Blt(&r, b, NULL, DDBLT_WAIT, NULL));
        EXPECT_EQ(DDERR_INVALIDRECT, Fill(a, 0, &r));
        // Shrinking by 4 turns each out-of-range case into a rectangle outside the 4 x 4 source b.
        // For example {0,0,9,8} becomes {0,0,5,4}, one column too wide; {-1,0,4,4} keeps its
        // negative left.
        RECT src = r;
        src.right -= 4;
        src.bottom -= 4;
        if (r.right > 8 || r.bottom > 8 || r.left < 0) {
            EXPECT_EQ(DDERR_INVALIDRECT, a->Blt(NULL, b, &src, DDBLT_WAIT, NULL));
        }
    }
    // A rectangle the size of a is one column and one row too big for the 4 x 4 source b.
    RECT big{0, 0, 8, 8};
    EXPECT_EQ(DDERR_INVALIDRECT, a->Blt(NULL, b, &big, DDBLT_WAIT, NULL));
}

TEST_P(FormatTest, OverlappingBlitWithinOneSurface) {
    int bits = GetParam();
    IDirectDrawSurface7* s = Surface(6, 1, bits);
    for (int x = 0; x < 6; ++x) Put(s, x, 0, Value(bits, x));
    RECT src{0, 0, 5, 1}, dst{1, 0, 6, 1};
    // The destination sits one pixel right of the source. A plain left-to-right copy would smear
    // Value 0 across the row, so the expected shift proves the overlap is handled.
    ASSERT_EQ(DD_OK, s->Blt(&dst, s, &src, DDBLT_WAIT, NULL));
    EXPECT_EQ(Value(bits, 0), Get(s, 0, 0));
    for (int x = 1; x < 6; ++x) EXPECT_EQ(Value(bits, x - 1), Get(s, x, 0));
}

INSTANTIATE_TEST_SUITE_P(Rgb, FormatTest, ::testing::Values(15, 16, 24, 32));

TEST_F(DDrawTest, BlitsBetweenRgbFormatsConvert) {
    IDirectDrawSurface7* s32 = Surface(2, 1, 32);
    IDirectDrawSurface7* s16 = Surface(2, 1, 16);
    Put(s32, 0, 0, 0xFF0000);
    Put(s32, 1, 0, 0x00FF00);
    ASSERT_EQ(DD_OK, s16->Blt(NULL, s32, NULL, DDBLT_WAIT, NULL));
    // Conversion keeps the top bits of each channel: red 0xFF becomes 5 bits of ones, 0xF800, and
    // green 0xFF becomes 6 bits, 0x07E0.
    EXPECT_EQ(0xF800u, Get(s16, 0, 0));
    EXPECT_EQ(0x07E0u, Get(s16, 1, 0));
}

// ---- FourCC ----

void YuvFormula(int y, int cb, int cr, int* r, int* g, int* b) {
    // This is the BT.601 limited-range YUV to RGB conversion in 16.16 fixed point: 76284, 104595,
    // 53281, 25625 and 132252 are 1.164, 1.596, 0.813, 0.391 and 2.018 times 65536. Each channel
    // is clamped to 0..255. For example, Y = 235 with Cb = Cr = 128 gives c = 219 * 76284 =
    // 16706196, and shifting right by 16 gives 254, so 0xFE.
    int c = (y - 16) * 76284;
    *r = std::min(255, std::max(0, (c + (cr - 128) * 104595) >> 16));
    *g = std::min(255, std::max(0, (c - (cr - 128) * 53281 - (cb - 128) * 25625) >> 16));
    *b = std::min(255, std::max(0, (c + (cb - 128) * 132252) >> 16));
}

TEST_F(DDrawTest, Yuy2ConvertsIntoRgb) {
    IDirectDrawSurface7* yuv = FourCCSurface(4, 2, kYuy2);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(DD_OK, yuv->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    EXPECT_EQ(DWORD(DDPF_FOURCC), d.ddpfPixelFormat.dwFlags);
    EXPECT_EQ(kYuy2, d.ddpfPixelFormat.dwFourCC);
    EXPECT_GE(d.lPitch, 8);
    const BYTE rows[2][8] = {{235, 128, 235, 128, 81, 90, 145, 240}, {16, 128, 126, 128, 41, 240, 82, 110}};
    // Rows are written at the reported pitch, which may exceed the 8 bytes of data in each row.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch, rows[y], 8);
    ASSERT_EQ(DD_OK, yuv->Unlock(NULL));

    for (int bits : {32, 24, 16}) {
        IDirectDrawSurface7* rgb = Surface(4, 2, bits);
        ASSERT_EQ(DD_OK, rgb->Blt(NULL, yuv, NULL, DDBLT_WAIT, NULL));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Pixel x sits in four-byte group x/2; its luma is byte 0 or 2 by parity, and both
                // pixels share Cb at byte 1 and Cr at byte 3.
                const BYTE* pair = rows[y] + (x / 2) * 4;
                int r, g, b;
                YuvFormula(pair[(x & 1) * 2], pair[1], pair[3], &r, &g, &b);
                // The 16-bit expectation drops low bits rather than rounding, matching the 32- to
                // 16-bit conversion tested above.
                DWORD expected = bits == 16 ? DWORD(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                            : DWORD((r << 16) | (g << 8) | b);
                EXPECT_EQ(expected, Get(rgb, x, y)) << bits << " " << x << "," << y;
            }
        }
        if (bits == 32) {
            EXPECT_EQ(0xFEFEFEu, Get(rgb, 0, 0));   // Y 235 at neutral chroma
        }
    }

    // The same format copies; keys and RGB-to-YUV are not blits DirectDraw offers here.
    IDirectDrawSurface7* copy = FourCCSurface(4, 2, kYuy2);
    ASSERT_EQ(DD_OK, copy->Blt(NULL, yuv, NULL, DDBLT_WAIT, NULL));
    ASSERT_EQ(DD_OK, copy->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    // Only row 0 is compared, since the copy's pitch can differ from the source's and the lock
    // gives no second row at a known offset.
    EXPECT_EQ(0, std::memcmp(d.lpSurface, rows[0], 8));
    copy->Unlock(NULL);
    IDirectDrawSurface7* rgb = Surface(4, 2, 32);
    // Blitting RGB into a FourCC surface is refused as unsupported rather than converted.
    EXPECT_EQ(DDERR_UNSUPPORTED, copy->Blt(NULL, rgb, NULL, DDBLT_WAIT, NULL));
    DDCOLORKEY key{0, 0};
    ASSERT_EQ(DD_OK, yuv->SetColorKey(DDCKEY_SRCBLT, &key));
    // Setting the key succeeds, but a keyed blit from YUV fails with NOCOLORKEYHW.
    EXPECT_EQ(DDERR_NOCOLORKEYHW, rgb->Blt(NULL, yuv, NULL, DDBLT_KEYSRC, NULL));
    HDC dc = NULL;
    // A FourCC surface gives no device context.
    EXPECT_EQ(DDERR_CANTCREATEDC, yuv->GetDC(&dc));
}

TEST_F(DDrawTest, Yv12ConvertsIntoRgb) {
    IDirectDrawSurface7* yuv = FourCCSurface(4, 4, kYv12);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(DD_OK, yuv->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    BYTE* base = static_cast<BYTE*>(d.lpSurface);
    LONG p = d.lPitch;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) base[y * p + x] = BYTE(40 + 10 * (y * 4 + x));
    BYTE* cr = base + 4 * p;           // the Cr plane follows the luma
    BYTE* cb = cr + 4 * p / 4;         // and the Cb plane the Cr plane
    const BYTE crs[4] = {100, 160, 200, 128}, cbs[4] = {60, 128, 180, 220};
    for (int i = 0; i < 4; ++i) {
        // Each chroma plane has 2 rows of p/2 bytes; entry i sits at row i/2, column i%2 and
        // covers a 2 x 2 luma block.
        cr[(i / 2) * (p / 2) + (i % 2)] = crs[i];
        cb[(i / 2) * (p / 2) + (i % 2)] = cbs[i];
    }
    ASSERT_EQ(DD_OK, yuv->Unlock(NULL));
    IDirectDrawSurface7* rgb = Surface(4, 4, 32);
    ASSERT_EQ(DD_OK, rgb->Blt(NULL, yuv, NULL, DDBLT_WAIT, NULL));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Pixel (x, y) takes chroma entry i from its 2 x 2 block. For example, (3,1) gives i =
            // 1, and (0,2) gives i = 2.
            int i = (y / 2) * 2 + x / 2;
            int r, g, b;
            // YuvFormula takes Cb before Cr, the reverse of the plane order in memory.
            YuvFormula(40 + 10 * (y * 4 + x), cbs[i], crs[i], &r, &g, &b);
            EXPECT_EQ(DWORD((r << 16) | (g << 8) | b), Get(rgb, x, y)) << x << "," << y;
        }
    }
}

// ---- the primary surface through a clipper ----

class PrimaryTest : public DisplayTest {
protected:
    // Every PrimaryTest runs on a 320 x 240 32-bit screen. The parent spans screen 100..164 by
    // 50..98, and its 20 x 20 child sits at screen 110..130 by 60..80. The clipper follows the
    // parent, so blits to the primary are cut to the parent's rectangle.
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(PavoTest_SetDisplayMode(320, 240, PAVO_DISPLAY_RGB32));
        parent_ = CreateWindowExA(0, "STATIC", "", WS_VISIBLE, 100, 50, 64, 48, NULL, NULL, NULL, NULL);
        child_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent_, NULL, NULL, NULL);
        primary_ = Primary();
        ASSERT_EQ(DD_OK, DD()->CreateClipper(0, &clipper_, NULL));
        ASSERT_EQ(DD_OK, clipper_->SetHWnd(0, parent_));
        ASSERT_EQ(DD_OK, primary_->SetClipper(clipper_));
        red_ = Surface(20, 20, 32);
        // The raw value 0xFF0000 in the 32-bit format is what CountRed later matches as RGB(255,
        // 0, 0).
        ASSERT_EQ(DD_OK, Fill(red_, 0xFF0000));
    }
    void TearDown() override {
        // The clipper is created in SetUp, so it is released here before the base fixture tears
        // down.
        if (clipper_) clipper_->Release();
        DisplayTest::TearDown();
    }
    int CountRed() {
        int n = 0;
        // CountRed scans the whole 320 x 240 screen, so it counts red pixels anywhere, not just in
        // the windows.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) n += PavoTest_GetScreenPixel(x, y) == RGB(255, 0, 0);
        return n;
    }

    HWND parent_ = NULL, child_ = NULL;
    IDirectDrawSurface7* primary_ = nullptr;
    IDirectDrawSurface7* red_ = nullptr;
    IDirectDrawClipper* clipper_ = nullptr;
};

TEST_F(PrimaryTest, BlitLandsAtTheWindowsScreenRectangle) {
    RECT rc;
    ASSERT_TRUE(GetWindowRect(child_, &rc));
    ASSERT_EQ(DD_OK, primary_->Blt(&rc, red_, NULL, DDBLT_WAIT, NULL));
    // The 20 x 20 tile fills exactly 400 pixels; 436 to 438 check its first, last and first
    // outside columns.
    EXPECT_EQ(400, CountRed());
    EXPECT_EQ(RGB(255, 0, 0), PavoTest_GetScreenPixel(110, 60));
    EXPECT_EQ(RGB(255, 0, 0), PavoTest_GetScreenPixel(129, 79));
    EXPECT_EQ(RGB(0, 0, 0), PavoTest_GetScreenPixel(130, 79));
    std::vector<COLORREF> px(400);
    ASSERT_TRUE(PavoTest_ReadWindowPixels(child_, px.data(), int(px.size())));
    for (COLORREF c : px) ASSERT_EQ(RGB(255, 0, 0), c);
}

TEST_F(PrimaryTest, BlitIsClippedToTheClipperWindow) {
    // The tile hangs over the parent's right and bottom edges (parent: 100..164, 50..98).
    ASSERT_TRUE(MoveWindow(child_, 54, 38, 20, 20, TRUE));
    RECT rc;
    ASSERT_TRUE(GetWindowRect(child_, &rc));
    ASSERT_EQ(DD_OK, primary_->Blt(&rc, red_, NULL, DDBLT_ASYNC, NULL));
    EXPECT_EQ(10 * 10, CountRed());
    EXPECT_EQ(RGB(255, 0, 0), PavoTest_GetScreenPixel(163, 97));
    EXPECT_EQ(RGB(0, 0, 0), PavoTest_GetScreenPixel(164, 97));
    EXPECT_EQ(RGB(0, 0, 0), PavoTest_GetScreenPixel(163, 98));

    // The visible part keeps the mapping of the whole rectangle: a two-colour source shows its
    // left half only.
    IDirectDrawSurface7* halves = Surface(2, 1, 32);
    Put(halves, 0, 0, 0x00FF00);
    Put(halves, 1, 0, 0x0000FF);
    // The 2 x 1 source is stretched over the full 20-wide rectangle, so columns 154..163 come from
    // source pixel 0 (green) and the clipped columns would have been blue.
    ASSERT_EQ(DD_OK, primary_->Blt(&rc, halves, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(RGB(0, 255, 0), PavoTest_GetScreenPixel(163, 97));

    // A fill without a rectangle covers the clipper window only.
    ASSERT_EQ(DD_OK, Fill(primary_, 0xFF0000));
    // 64 x 48 = 3072 pixels, the parent's whole area and nothing more.
    EXPECT_EQ(64 * 48, CountRed());
}

TEST_F(PrimaryTest, NothingIsDrawnForAHiddenOrDestroyedWindow) {
    RECT rc;
    ASSERT_TRUE(GetWindowRect(child_, &rc));
    ShowWindow(parent_, SW_HIDE);
    // Blitting to a hidden clipper window still returns DD_OK, but nothing reaches the screen.
    EXPECT_EQ(DD_OK, primary_->Blt(&rc, red_, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(0, CountRed());
    ShowWindow(parent_, SW_SHOW);
    DestroyWindow(parent_);
    // rc still holds the child's old screen rectangle; with its parent destroyed the blit again
    // succeeds and draws nothing.
    EXPECT_EQ(DD_OK, primary_->Blt(&rc, red_, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(0, CountRed());
    // A clipper without a window has no clip list.
    ASSERT_EQ(DD_OK, clipper_->SetHWnd(0, NULL));
    EXPECT_EQ(DDERR_NOCLIPLIST, primary_->Blt(&rc, red_, NULL, DDBLT_WAIT, NULL));
    // Without a clipper the rectangle must lie on the screen.
    ASSERT_EQ(DD_OK, primary_->SetClipper(NULL));
    RECT off{310, 0, 330, 20};
    // right = 330 lies past the 320-pixel screen, and without a clipper the blit is refused rather
    // than cut.
    EXPECT_EQ(DDERR_INVALIDRECT, primary_->Blt(&off, red_, NULL, DDBLT_WAIT, NULL));
    // Unclipped, the stored rectangle draws all 400 pixels even though no window remains there.
    ASSERT_EQ(DD_OK, primary_->Blt(&rc, red_, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(400, CountRed());
}

TEST_F(PrimaryTest, SixteenBitDisplay) {
    ASSERT_TRUE(PavoTest_SetDisplayMode(320, 240, PAVO_DISPLAY_RGB565));
    // Switching to 5-6-5 loses the 32-bit primary, and Restore refuses because the mode no longer
    // matches.
    EXPECT_EQ(DDERR_SURFACELOST, primary_->IsLost());
    EXPECT_EQ(DDERR_WRONGMODE, primary_->Restore());
    primary_->Release();
    // The old primary is released here and taken out of surfaces_, so the fixture does not release
    // it a second time.
    surfaces_.erase(std::find(surfaces_.begin(), surfaces_.end(), primary_));
    primary_ = Primary();
    ASSERT_EQ(DD_OK, primary_->SetClipper(clipper_));
    // Surface with no depth follows the display format, so 0x07E0 is full green in 5-6-5.
    IDirectDrawSurface7* tile = Surface(20, 20);   // now 5-6-5
    ASSERT_EQ(DD_OK, Fill(tile, 0x07E0));
    RECT rc;
    ASSERT_TRUE(GetWindowRect(child_, &rc));
    ASSERT_EQ(DD_OK, primary_->Blt(&rc, tile, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(RGB(0, 255, 0), PavoTest_GetScreenPixel(115, 65));
    // The raw pixel read confirms the screen really holds 5-6-5 data and not a converted 32-bit
    // value.
    EXPECT_EQ(0x07E0u, PavoTest_GetScreenRawPixel(115, 65));
}

// ---- device contexts against Lock and Blt ----

TEST_F(DDrawTest, SurfaceIsBusyWhileItsDcIsOut) {
    // While a DC is out, the surface refuses Lock, Fill and any Blt as source or destination. The
    // reverse also holds: no DC can be taken while the surface is locked.
    IDirectDrawSurface7* s = Surface(8, 8, 32);
    IDirectDrawSurface7* other = Surface(8, 8, 32);
    HDC dc = NULL;
    // ReleaseDC with no DC out fails with NODC.
    EXPECT_EQ(DDERR_NODC, s->ReleaseDC(dc));
    ASSERT_EQ(DD_OK, s->GetDC(&dc));
    ASSERT_NE(nullptr, dc);
    HDC second = NULL;
    // Only one DC may be out at a time per surface.
    EXPECT_EQ(DDERR_DCALREADYCREATED, s->GetDC(&second));
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(DDERR_SURFACEBUSY, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    EXPECT_EQ(DDERR_SURFACEBUSY, s->Blt(NULL, other, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(DDERR_SURFACEBUSY, other->Blt(NULL, s, NULL, DDBLT_WAIT, NULL));
    EXPECT_EQ(DDERR_SURFACEBUSY, Fill(s, 0));
    // A handle this surface did not give out is refused, and the real DC stays out.
    EXPECT_EQ(DDERR_INVALIDPARAMS, s->ReleaseDC(reinterpret_cast<HDC>(0x99)));
    ASSERT_EQ(DD_OK, s->ReleaseDC(dc));
    // SetBkMode returns 0 on failure, which shows the released DC was deleted rather than kept.
    EXPECT_EQ(0, SetBkMode(dc, TRANSPARENT));   // the handle is gone
    ASSERT_EQ(DD_OK, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    EXPECT_EQ(DDERR_SURFACEBUSY, s->GetDC(&dc));
    s->Unlock(NULL);
}

// ---- lost surfaces ----

TEST_F(DDrawTest, LostSurfaceAndRestore) {
    // PavoTest_SetSurfaceLost marks s lost and, going by the checks below, sets the result its
    // next Restore calls return.
    IDirectDrawSurface7* s = Surface(4, 4, 32);
    IDirectDrawSurface7* other = Surface(4, 4, 32);
    ASSERT_TRUE(PavoTest_SetSurfaceLost(s, DD_OK));
    DDSURFACEDESC2 d = Desc();
    HDC dc;
    EXPECT_EQ(DDERR_SURFACELOST, s->IsLost());
    EXPECT_EQ(DDERR_SURFACELOST, s->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    EXPECT_EQ(DDERR_SURFACELOST, s->GetDC(&dc));
    EXPECT_EQ(DDERR_SURFACELOST, s->Blt(NULL, other, NULL, DDBLT_WAIT, NULL));
    // A lost surface fails as the source of a blit as well as the destination.
    EXPECT_EQ(DDERR_SURFACELOST, other->Blt(NULL, s, NULL, DDBLT_WAIT, NULL));
    // GetSurfaceDesc still works on a lost surface.
    EXPECT_EQ(DD_OK, s->GetSurfaceDesc(&d));
    EXPECT_EQ(DD_OK, s->Restore());
    EXPECT_EQ(DD_OK, s->IsLost());
    EXPECT_EQ(DD_OK, s->Blt(NULL, other, NULL, DDBLT_WAIT, NULL));

    // A Restore that fails keeps failing, and the surface stays lost.
    ASSERT_TRUE(PavoTest_SetSurfaceLost(s, DDERR_OUTOFVIDEOMEMORY));
    // The injected failure repeats on each Restore, and the surface stays lost until another
    // PavoTest_SetSurfaceLost call allows a DD_OK.
    EXPECT_EQ(DDERR_OUTOFVIDEOMEMORY, s->Restore());
    EXPECT_EQ(DDERR_OUTOFVIDEOMEMORY, s->Restore());
    EXPECT_EQ(DDERR_SURFACELOST, s->IsLost());
    ASSERT_TRUE(PavoTest_SetSurfaceLost(s, DD_OK));
    EXPECT_EQ(DD_OK, s->Restore());
    // A pointer that is not a surface makes PavoTest_SetSurfaceLost return false.
    EXPECT_FALSE(PavoTest_SetSurfaceLost(reinterpret_cast<IDirectDrawSurface7*>(&d), DD_OK));
}

TEST_F(DDrawTest, ModeChangeLosesSurfacesAndDisplayFormatOnesNeedTheirMode) {
    IDirectDrawSurface7* display = Surface(4, 4);        // display format (32-bit now)
    IDirectDrawSurface7* explicit32 = Surface(4, 4, 32); // a format of its own
    IDirectDrawSurface7* primary = Primary();
    // A mode change under a locked primary leaves the locked memory usable until Unlock.
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(DD_OK, primary->Lock(NULL, &d, DDLOCK_WAIT, NULL));
    ASSERT_TRUE(PavoTest_SetDisplayMode(1920, 1080, PAVO_DISPLAY_RGB565));
    // Four rows at the old pitch are written into memory locked before the mode change, which must
    // stay mapped until Unlock.
    std::memset(d.lpSurface, 0x55, size_t(d.lPitch) * 4);
    EXPECT_EQ(DD_OK, primary->Unlock(NULL));
    // A mode change loses every surface, including the one with its own explicit format.
    for (IDirectDrawSurface7* s : {display, explicit32, primary}) EXPECT_EQ(DDERR_SURFACELOST, s->IsLost());
    EXPECT_EQ(DDERR_WRONGMODE, display->Restore());
    EXPECT_EQ(DDERR_WRONGMODE, primary->Restore());
    // A surface with an explicit format can be restored in any mode; display-format surfaces and
    // the primary wait for a 32-bit mode again.
    EXPECT_EQ(DD_OK, explicit32->Restore());
    ASSERT_TRUE(PavoTest_SetDisplayMode(1920, 1080, PAVO_DISPLAY_RGB32));
    EXPECT_EQ(DD_OK, display->Restore());
    EXPECT_EQ(DD_OK, primary->Restore());
    EXPECT_EQ(DD_OK, Fill(primary, 0x123456));
    // The raw 32-bit value 0x123456 reads back as red 0x12, green 0x34, blue 0x56.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), PavoTest_GetScreenPixel(5, 5));
}

TEST_F(DDrawTest, PaletteModeDrawsThroughTheFixedPalette) {
    ASSERT_TRUE(PavoTest_SetDisplayMode(64, 48, PAVO_DISPLAY_PAL8));
    IDirectDrawSurface7* s = Surface(8, 8);
    HDC dc = NULL;
    ASSERT_EQ(DD_OK, s->GetDC(&dc));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, 8, 8};
    ASSERT_NE(0, FillRect(dc, &r, red));
    ASSERT_EQ(DD_OK, s->ReleaseDC(dc));
    DeleteObject(red);
    // Red 255 maps to index 0xE0: the red bits are 111, and green and blue are 0.
    EXPECT_EQ(0xE0u, Get(s, 3, 3));   // 3 bits red, 3 green, 2 blue
    IDirectDrawSurface7* primary = Primary();
    RECT dst{10, 10, 18, 18};
    ASSERT_EQ(DD_OK, primary->Blt(&dst, s, NULL, DDBLT_WAIT, NULL));
    // The blit to the 8-bit primary shows index 0xE0 as RGB(255, 0, 0) through the fixed palette.
    EXPECT_EQ(RGB(255, 0, 0), PavoTest_GetScreenPixel(12, 12));
}

// Several threads drawing at once on their own surfaces and on the shared screen.
TEST_F(DDrawTest, ConcurrentDrawing) {
    // Four threads share the DirectDraw object and the clipped primary. Each thread makes its own
    // surfaces and its own 64 x 64 tile window, created and destroyed on that thread.
    ASSERT_TRUE(PavoTest_SetDisplayMode(256, 256, PAVO_DISPLAY_RGB32));
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_VISIBLE, 0, 0, 256, 256, NULL, NULL, NULL, NULL);
    IDirectDrawSurface7* primary = Primary();
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(DD_OK, DD()->CreateClipper(0, &clipper, NULL));
    ASSERT_EQ(DD_OK, clipper->SetHWnd(0, parent));
    ASSERT_EQ(DD_OK, primary->SetClipper(clipper));
    // The primary holds its own reference to the clipper, as the reference-counting test shows, so
    // the local one can be dropped here.
    clipper->Release();
    IDirectDraw7* dd = DD();
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so no counter is written by two threads.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            DDSURFACEDESC2 d = Desc();
            d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
            d.dwWidth = d.dwHeight = 32;
            d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
            HWND tile = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, t * 64, 0, 64, 64, parent, NULL,
                                        NULL, NULL);
            for (int i = 0; i < 50; ++i) {
                IDirectDrawSurface7* s = nullptr;
                // A failed CreateSurface counts as a failure and skips the rest of that round.
                if (dd->CreateSurface(&d, &s, NULL) != DD_OK) {
                    ++failures[size_t(t)];
                    continue;
                }
                HDC dc = NULL;
                // A GetDC failure is not counted; only creation and the blit to the primary are.
                if (s->GetDC(&dc) == DD_OK) {
                    SetBkMode(dc, TRANSPARENT);
                    TextOutA(dc, 0, 0, "12:00", 5);
                    s->ReleaseDC(dc);
                }
                RECT rc;
                GetWindowRect(tile, &rc);
                // The 32 x 32 surface is stretched into the tile's 64 x 64 screen rectangle.
                if (primary->Blt(&rc, s, NULL, DDBLT_WAIT, NULL) != DD_OK) ++failures[size_t(t)];
                s->Release();
            }
            DestroyWindow(tile);
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(0, f);
}

// ---- reference counting ----

TEST_F(DDrawTest, SurfacesAndClippersCountTheirReferences) {
    // DirectDraw object, primary and clipper hold references to one another as the counts below
    // trace.
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DD_OK, DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&dd), IID_IDirectDraw7, NULL));
    ASSERT_EQ(DD_OK, dd->SetCooperativeLevel(NULL, DDSCL_NORMAL));
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(DD_OK, dd->CreateSurface(&d, &primary, NULL));
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(DD_OK, dd->CreateClipper(0, &clipper, NULL));
    ASSERT_EQ(DD_OK, primary->SetClipper(clipper));
    EXPECT_EQ(3u, clipper->AddRef());   // ours, the surface's, this one
    EXPECT_EQ(2u, clipper->Release());
    IDirectDrawClipper* got = nullptr;
    // GetClipper adds a reference, so got's Release brings the count back to 2.
    ASSERT_EQ(DD_OK, primary->GetClipper(&got));
    EXPECT_EQ(clipper, got);
    EXPECT_EQ(2u, got->Release());
    EXPECT_EQ(1u, clipper->Release());  // the surface still holds it

    // The surface keeps the DirectDraw object alive.
    EXPECT_EQ(1u, dd->Release());
    IDirectDrawSurface7* same = nullptr;
    ASSERT_EQ(S_OK, primary->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void**>(&same)));
    // QueryInterface for the surface's own interface adds one reference, which this Release
    // removes again.
    EXPECT_EQ(1u, same->Release());
    LPVOID owner = nullptr;
    // GetDDInterface adds a reference to the owner, which the next Release removes, leaving the
    // surface's one.
    ASSERT_EQ(DD_OK, primary->GetDDInterface(&owner));
    EXPECT_EQ(static_cast<IDirectDraw7*>(owner), dd);
    EXPECT_EQ(1u, static_cast<IDirectDraw7*>(owner)->Release());
    EXPECT_EQ(DDERR_NOCLIPLIST, Fill(primary, 0));   // its clipper has no window
    EXPECT_EQ(0u, primary->Release());   // frees the clipper and the DirectDraw object
}

// ---- injected failures ----

TEST_F(DDrawTest, InjectedFailuresReachTheCaller) {
    // For each operation, three distinct error codes are queued under its name. Each must come
    // back in queue order, one per call, and a fourth call must then succeed with the queue empty.
    HWND w = CreateWindowExA(0, "STATIC", "", WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    IDirectDrawSurface7* s = Surface(4, 4, 32);
    IDirectDrawSurface7* t = Surface(4, 4, 32);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(DD_OK, DD()->CreateClipper(0, &clipper, NULL));
    DDSURFACEDESC2 d = Desc();
    HDC dc = NULL;
    IDirectDraw7* made = nullptr;
    IDirectDrawSurface7* created = nullptr;
    IDirectDrawClipper* made_clipper = nullptr;
    struct Op {
        const char* name;
        std::function<HRESULT()> call;
        std::function<void()> after;   // undoes a successful call
    } ops[] = {
        {"DirectDrawCreateEx",
         [&] { return DirectDrawCreateEx(NULL, reinterpret_cast<VOID**>(&made), IID_IDirectDraw7, NULL); },
         [&] { made->Release(); }},
        {"SetCooperativeLevel", [&] { return DD()->SetCooperativeLevel(w, DDSCL_NORMAL); }, [] {}},
        {"GetDisplayMode", [&] { d = Desc(); return DD()->GetDisplayMode(&d); }, [] {}},
        {"CreateSurface",
         [&] {
             d = Desc();
             d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
             d.dwWidth = d.dwHeight = 2;
             d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
             return DD()->CreateSurface(&d, &created, NULL);
         },
         [&] { created->Release(); }},
        {"CreateClipper", [&] { return DD()->CreateClipper(0, &made_clipper, NULL); }, [&] { made_clipper->Release(); }},
        {"SetHWnd", [&] { return clipper->SetHWnd(0, w); }, [] {}},
        {"SetClipper", [&] { return s->SetClipper(clipper); }, [&] { s->SetClipper(NULL); }},
        {"Blt", [&] { return s->Blt(NULL, t, NULL, DDBLT_WAIT, NULL); }, [] {}},
        {"BltFast", [&] { return s->BltFast(0, 0, t, NULL, DDBLTFAST_WAIT); }, [] {}},
        {"Lock", [&] { d = Desc(); return s->Lock(NULL, &d, DDLOCK_WAIT, NULL); }, [&] { s->Unlock(NULL); }},
        {"Unlock", [&] { d = Desc(); s->Lock(NULL, &d, DDLOCK_WAIT, NULL); return s->Unlock(NULL); }, [] {}},
        {"GetDC", [&] { return s->GetDC(&dc); }, [&] { s->ReleaseDC(dc); }},
        {"ReleaseDC", [&] { HDC got; if (s->GetDC(&got) == DD_OK) dc = got; return s->ReleaseDC(dc); }, [] {}},
        {"IsLost", [&] { return s->IsLost(); }, [] {}},
        {"Restore", [&] { return s->Restore(); }, [] {}},
        {"GetSurfaceDesc", [&] { d = Desc(); return s->GetSurfaceDesc(&d); }, [] {}},
        {"SetColorKey", [&] { DDCOLORKEY k{1, 1}; return s->SetColorKey(DDCKEY_SRCBLT, &k); }, [] {}},
    };
    const HRESULT injected[] = {DDERR_SURFACELOST, DDERR_WASSTILLDRAWING, DDERR_OUTOFVIDEOMEMORY};
    for (const Op& op : ops) {
        // Failures are queued per call name, so the Lock inside the Unlock operation and the GetDC
        // inside ReleaseDC are not affected.
        for (HRESULT hr : injected) PavoTest_FailNextDirectDrawCall(op.name, hr);
        for (HRESULT hr : injected) EXPECT_EQ(hr, op.call()) << op.name;
        if (std::string(op.name) == "Unlock" || std::string(op.name) == "ReleaseDC") {
            // The failed calls left the surface locked or its DC out.
            s->Unlock(NULL);
            s->ReleaseDC(dc);
        }
        // With the queue drained, the same call must succeed; op.after then releases what it made
        // or undoes its state.
        EXPECT_EQ(DD_OK, op.call()) << op.name << " after the queued failures";
        op.after();
    }
    PavoTest_FailNextDirectDrawCall("Blt", DDERR_GENERIC);
    // Clearing drops the queued Blt failure, so the next Blt succeeds.
    PavoTest_ClearDirectDrawFailures();
    EXPECT_EQ(DD_OK, s->Blt(NULL, t, NULL, DDBLT_WAIT, NULL));
    clipper->Release();
}

}  // namespace
