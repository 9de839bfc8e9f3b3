// GDI on surface device contexts in 16-, 24- and 32-bit formats: rectangles, lines and wide-pen
// dots, hatched polygons, text placed by the DrawText formats with an exact colour key around
// it, fonts and their LOGFONT, and failure results for unknown or deleted handles.
#include "display_test_util.h"

#include <algorithm>

namespace {

using display_test::Desc;
using display_test::DisplayTest;

// A raw pixel of the test's surface format as a COLORREF (5- and 6-bit channels widened by
// repeating their high bits).
COLORREF ToColour(int bits, DWORD v) {
    auto e5 = [](DWORD c) { return BYTE((c << 3) | (c >> 2)); };
    auto e6 = [](DWORD c) { return BYTE((c << 2) | (c >> 4)); };
    if (bits == 16) return RGB(e5((v >> 11) & 31), e6((v >> 5) & 63), e5(v & 31));
    if (bits == 15) return RGB(e5((v >> 10) & 31), e5((v >> 5) & 31), e5(v & 31));
    return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

// Colours that every format shows exactly.
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kYellow = RGB(255, 255, 0);
const COLORREF kBlack = RGB(0, 0, 0);

class GdiTest : public DisplayTest, public ::testing::WithParamInterface<int> {
protected:
    // A surface of the parameter's format, filled with magenta, and its DC.
    HDC Begin(int w, int h) {
        bits_ = GetParam();
        surface_ = Surface(w, h, bits_);
        w_ = w;
        h_ = h;
        DWORD magenta = bits_ == 15 ? 0x7C1F : bits_ == 16 ? 0xF81F : 0xFF00FF;
        EXPECT_EQ(DD_OK, Fill(surface_, magenta));
        HDC dc = NULL;
        EXPECT_EQ(DD_OK, surface_->GetDC(&dc));
        dc_ = dc;
        return dc;
    }
    // Gives the DC back and reads every pixel as a COLORREF.
    void End() {
        ASSERT_EQ(DD_OK, surface_->ReleaseDC(dc_));
        pixels_.clear();
        for (DWORD v : All(surface_)) pixels_.push_back(ToColour(bits_, v));
    }
    COLORREF At(int x, int y) const { return pixels_[size_t(y * w_ + x)]; }
    // The bounding box of the pixels that are not magenta.
    RECT Box() const {
        RECT r{w_, h_, -1, -1};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (At(x, y) != kMagenta) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

    int bits_ = 32, w_ = 0, h_ = 0;
    IDirectDrawSurface7* surface_ = nullptr;
    HDC dc_ = NULL;
    std::vector<COLORREF> pixels_;
};

TEST_P(GdiTest, FillAndFrameRectangles) {
    HDC dc = Begin(12, 10);
    HBRUSH yellow = CreateSolidBrush(kYellow);
    HBRUSH white = CreateSolidBrush(kWhite);
    RECT fill{1, 1, 5, 4}, frame{6, 2, 11, 9};
    EXPECT_NE(0, FillRect(dc, &fill, yellow));
    EXPECT_NE(0, FrameRect(dc, &frame, white));
    End();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            bool in_fill = x >= 1 && x < 5 && y >= 1 && y < 4;
            bool in_frame = x >= 6 && x < 11 && y >= 2 && y < 9;
            bool on_border = in_frame && (x == 6 || x == 10 || y == 2 || y == 8);
            COLORREF want = in_fill ? kYellow : on_border ? kWhite : kMagenta;
            EXPECT_EQ(want, At(x, y)) << x << "," << y;
        }
    }
    DeleteObject(yellow);
    DeleteObject(white);
}

TEST_P(GdiTest, LinesAndWidePenDots) {
    HDC dc = Begin(32, 24);
    HPEN thin = CreatePen(PS_SOLID, 1, kWhite);
    HPEN wide = CreatePen(PS_SOLID, 5, kYellow);
    HGDIOBJ old = SelectObject(dc, thin);
    ASSERT_NE(nullptr, old);
    POINT prev;
    ASSERT_TRUE(MoveToEx(dc, 2, 2, NULL));
    ASSERT_TRUE(LineTo(dc, 10, 2));      // the end point is not drawn
    ASSERT_TRUE(MoveToEx(dc, 3, 20, &prev));
    EXPECT_EQ(10, prev.x);
    EXPECT_EQ(2, prev.y);
    ASSERT_TRUE(LineTo(dc, 3, 20));      // a one-pixel pen draws nothing for no length
    EXPECT_EQ(thin, SelectObject(dc, wide));
    ASSERT_TRUE(MoveToEx(dc, 20, 12, NULL));
    ASSERT_TRUE(LineTo(dc, 20, 12));     // a wide pen draws a round dot
    SelectObject(dc, old);
    End();
    for (int x = 0; x < 32; ++x) EXPECT_EQ(x >= 2 && x < 10 ? kWhite : kMagenta, At(x, 2)) << x;
    EXPECT_EQ(kMagenta, At(3, 20));
    // A dot of diameter 5 around (20, 12): the middle row and column are five pixels long,
    // the corners of the 5 x 5 square stay empty.
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(kYellow, At(20 + d, 12)) << d;
        EXPECT_EQ(kYellow, At(20, 12 + d)) << d;
    }
    EXPECT_EQ(kMagenta, At(23, 12));
    EXPECT_EQ(kMagenta, At(17, 12));
    EXPECT_EQ(kMagenta, At(22, 14));
    EXPECT_EQ(kMagenta, At(18, 10));
    DeleteObject(thin);
    DeleteObject(wide);
}

TEST_P(GdiTest, PolylineAndWideSegments) {
    HDC dc = Begin(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 2, kWhite);
    SelectObject(dc, pen);
    POINT pts[3] = {{2, 2}, {15, 2}, {15, 15}};
    ASSERT_TRUE(Polyline(dc, pts, 3));
    EXPECT_FALSE(Polyline(dc, pts, 1));
    End();
    // A two-pixel pen covers two rows along a horizontal segment.
    EXPECT_EQ(kWhite, At(8, 1));
    EXPECT_EQ(kWhite, At(8, 2));
    EXPECT_EQ(kMagenta, At(8, 0));
    EXPECT_EQ(kMagenta, At(8, 3));
    EXPECT_EQ(kWhite, At(15, 9));
    EXPECT_EQ(kMagenta, At(8, 9));
    DeleteObject(pen);
}

TEST_P(GdiTest, HatchedTriangleWithTransparentBackground) {
    HDC dc = Begin(40, 40);
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kYellow);
    HPEN none = CreatePen(PS_NULL, 1, 0);
    SelectObject(dc, hatch);
    SelectObject(dc, none);
    SetBkMode(dc, TRANSPARENT);
    POINT tri[3] = {{4, 4}, {36, 4}, {4, 36}};
    ASSERT_TRUE(Polygon(dc, tri, 3));
    End();
    int hatched = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Pixel centres strictly inside the triangle x >= 4, y >= 4, x + y <= 40.
            bool inside = x >= 4 && y >= 4 && (x + 0.5) + (y + 0.5) < 40;
            bool line = (x + y) % 8 == 7;   // the "/" hatch, anchored at the surface origin
            if (x + y >= 39 && x + y <= 40) continue;   // the slanted edge itself
            EXPECT_EQ(inside && line ? kYellow : kMagenta, At(x, y)) << x << "," << y;
            hatched += inside && line;
        }
    }
    EXPECT_GT(hatched, 40);
    DeleteObject(hatch);
    DeleteObject(none);
}

TEST_P(GdiTest, HatchedFillWithOpaqueBackgroundAndOutline) {
    HDC dc = Begin(20, 20);
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kYellow);
    HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
    SelectObject(dc, hatch);
    SelectObject(dc, pen);
    SetBkColor(dc, kBlack);
    POINT square[4] = {{2, 2}, {18, 2}, {18, 18}, {2, 18}};
    ASSERT_TRUE(Polygon(dc, square, 4));
    End();
    EXPECT_EQ(kWhite, At(2, 2));    // outline
    EXPECT_EQ(kWhite, At(10, 2));
    EXPECT_EQ(kWhite, At(2, 10));
    EXPECT_EQ(kYellow, At(4, 3));   // 4 + 3 = 7: on the hatch
    EXPECT_EQ(kBlack, At(5, 3));    // background in OPAQUE mode
    EXPECT_EQ(kMagenta, At(1, 1));
    DeleteObject(hatch);
    DeleteObject(pen);
}

TEST_P(GdiTest, TextLandsWhereTheDrawTextFormatPutsIt) {
    struct Case {
        UINT format;
        int h;   // -1 left, 0 centre, 1 right
        int v;   // -1 top, 1 bottom
    } cases[] = {{DT_SINGLELINE, -1, -1},
                 {DT_SINGLELINE | DT_CENTER, 0, -1},
                 {DT_SINGLELINE | DT_RIGHT, 1, -1},
                 {DT_SINGLELINE | DT_BOTTOM, -1, 1},
                 {DT_SINGLELINE | DT_BOTTOM | DT_CENTER, 0, 1},
                 {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 1, 1}};
    HFONT font = CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Tahoma");
    ASSERT_NE(nullptr, font);
    for (const Case& c : cases) {
        HDC dc = Begin(200, 100);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kYellow);
        RECT rc{3, 3, 197, 97};
        SIZE ext;
        ASSERT_TRUE(GetTextExtentPoint32A(dc, "Video Loss", 10, &ext));
        EXPECT_EQ(14, ext.cy);
        int ret = DrawTextA(dc, "Video Loss", -1, &rc, c.format);
        EXPECT_EQ(c.v > 0 ? 94 : 14, ret) << c.format;
        SelectObject(dc, old);
        End();
        RECT box = Box();
        ASSERT_LT(box.left, box.right) << "nothing drawn for " << c.format;
        // Glyph ink sits inside the text's cell; compare positions with a few pixels of slack
        // for the face's side bearings.
        int width = box.right - box.left;
        EXPECT_LE(width, ext.cx);
        EXPECT_GT(width, ext.cx / 2);
        if (c.h < 0) {
            EXPECT_NEAR(3, box.left, 2) << c.format;
        }
        if (c.h == 0) {
            EXPECT_NEAR(100, (box.left + box.right) / 2, 3) << c.format;
        }
        if (c.h > 0) {
            EXPECT_NEAR(197, box.right, 2) << c.format;
        }
        if (c.v < 0) {
            EXPECT_GE(box.top, 3);
            EXPECT_LE(box.bottom, 3 + 14);
        } else {
            EXPECT_GE(box.top, 97 - 14);
            EXPECT_LE(box.bottom, 97);
        }
        // Not antialiased: every pixel is the key or the text colour, nothing in between.
        for (COLORREF px : pixels_) ASSERT_TRUE(px == kMagenta || px == kYellow) << std::hex << px;
    }
    DeleteObject(font);
}

TEST_P(GdiTest, WordBreakEllipsisAndOpaqueText) {
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                             FF_SWISS, "Tahoma");
    HDC dc = Begin(120, 80);
    SelectObject(dc, font);
    SIZE ext;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Device", 6, &ext));
    EXPECT_GT(ext.cy, 12);   // a character height of 12 gives a taller cell
    const int lh = ext.cy;
    RECT calc{0, 0, 60, 0};
    EXPECT_EQ(2 * lh, DrawTextA(dc, "Device Disconnect", -1, &calc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT));
    EXPECT_EQ(2 * lh, calc.bottom);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kWhite);
    RECT wrap{0, 0, 60, 80};
    EXPECT_EQ(2 * lh, DrawTextA(dc, "Device Disconnect", -1, &wrap, DT_CENTER | DT_WORDBREAK));
    RECT cut{0, 60, 40, 80};
    DrawTextA(dc, "2024-01-02 03:04:05", -1, &cut, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBlack);
    ASSERT_TRUE(TextOutA(dc, 70, 0, "M", 1));
    End();
    RECT box = Box();
    EXPECT_GE(box.bottom, lh + 2);          // two lines
    EXPECT_LE(box.bottom, 60 + lh);
    int ink = 0;                            // the ellipsis kept the date inside its rectangle
    for (int y = 60; y < 80; ++y) {
        for (int x = 40; x < 70; ++x) EXPECT_EQ(kMagenta, At(x, y));
        for (int x = 30; x < 40; ++x) ink += At(x, y) == kWhite;
    }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(kBlack, At(70, 0));           // opaque cell background
}

INSTANTIATE_TEST_SUITE_P(Formats, GdiTest, ::testing::Values(15, 16, 24, 32));

class GdiHandles : public DisplayTest {};

TEST_F(GdiHandles, FontsKeepTheirLogfont) {
    HFONT f = CreateFontA(14, 0, 0, 0, 400, 0, 1, 0, 0, 0, 0, NONANTIALIASED_QUALITY, FF_SWISS, "Tahoma");
    LOGFONTA lf;
    EXPECT_EQ(int(sizeof(LOGFONTA)), GetObjectA(f, 0, NULL));
    ASSERT_EQ(int(sizeof(LOGFONTA)), GetObjectA(f, sizeof(lf), &lf));
    EXPECT_EQ(14, lf.lfHeight);
    EXPECT_EQ(400, lf.lfWeight);
    EXPECT_EQ(1, lf.lfUnderline);
    EXPECT_EQ(NONANTIALIASED_QUALITY, lf.lfQuality);
    EXPECT_STREQ("Tahoma", lf.lfFaceName);
    HFONT copy = CreateFontIndirectA(&lf);
    LOGFONTA again;
    ASSERT_EQ(int(sizeof(again)), GetObjectA(copy, sizeof(again), &again));
    EXPECT_EQ(0, std::memcmp(&lf, &again, sizeof(lf)));
    LOGPEN lp;
    HPEN pen = CreatePen(PS_SOLID, 9, RGB(1, 2, 3));
    ASSERT_EQ(int(sizeof(lp)), GetObjectA(pen, sizeof(lp), &lp));
    EXPECT_EQ(9, lp.lopnWidth.x);
    EXPECT_EQ(RGB(1, 2, 3), lp.lopnColor);
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_TRUE(DeleteObject(copy));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(0, GetObjectA(f, sizeof(lf), &lf));
}

// A face that is not installed falls to the installed face of its family: "Tahoma" measures
// like the sans-serif default; a height of 0 takes the default cell of 16 pixels.
TEST_F(GdiHandles, MissingFaceMapsToTheInstalledSansFace) {
    IDirectDrawSurface7* s = Surface(8, 8, 32);
    HDC dc = NULL;
    ASSERT_EQ(DD_OK, s->GetDC(&dc));
    auto extent = [&](const char* face, int height, int family) {
        HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                              family, face);
        HGDIOBJ old = SelectObject(dc, f);
        SIZE sz{0, 0};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, "No Data 12:34", 13, &sz));
        SelectObject(dc, old);
        DeleteObject(f);
        return sz;
    };
    SIZE tahoma = extent("Tahoma", 14, FF_SWISS);
    SIZE sans = extent("sans-serif", 14, FF_DONTCARE);
    EXPECT_EQ(sans.cx, tahoma.cx);
    EXPECT_EQ(14, tahoma.cy);
    EXPECT_EQ(16, extent("Tahoma", 0, FF_SWISS).cy);
    EXPECT_GT(extent("Tahoma", 28, FF_SWISS).cx, tahoma.cx * 3 / 2);
    ASSERT_EQ(DD_OK, s->ReleaseDC(dc));
}

TEST_F(GdiHandles, UnknownAndDeletedHandlesFail) {
    IDirectDrawSurface7* s = Surface(8, 8, 32);
    HDC dc = NULL;
    ASSERT_EQ(DD_OK, s->GetDC(&dc));
    HBRUSH brush = CreateSolidBrush(kWhite);
    HPEN pen = CreatePen(PS_SOLID, 3, kWhite);
    HFONT font = CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    ASSERT_NE(nullptr, SelectObject(dc, pen));
    ASSERT_NE(nullptr, SelectObject(dc, font));
    EXPECT_TRUE(DeleteObject(pen));     // still selected: it keeps drawing until replaced
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_TRUE(MoveToEx(dc, 1, 1, NULL));
    EXPECT_TRUE(LineTo(dc, 5, 5));
    EXPECT_TRUE(TextOutA(dc, 0, 0, "x", 1));
    EXPECT_EQ(nullptr, SelectObject(dc, pen));
    RECT r{0, 0, 2, 2};
    EXPECT_EQ(0, FillRect(dc, &r, reinterpret_cast<HBRUSH>(pen)));
    HDC bad = reinterpret_cast<HDC>(0x4321);
    EXPECT_EQ(nullptr, SelectObject(bad, brush));
    EXPECT_EQ(0, FillRect(bad, &r, brush));
    EXPECT_EQ(0, FrameRect(bad, &r, brush));
    EXPECT_FALSE(TextOutA(bad, 0, 0, "x", 1));
    EXPECT_EQ(0, DrawTextA(bad, "x", 1, &r, 0));
    EXPECT_FALSE(MoveToEx(bad, 0, 0, NULL));
    EXPECT_FALSE(LineTo(bad, 1, 1));
    EXPECT_EQ(CLR_INVALID, SetTextColor(bad, 0));
    EXPECT_EQ(0, SetBkMode(bad, TRANSPARENT));
    EXPECT_EQ(0, SetBkMode(dc, 7));
    EXPECT_EQ(nullptr, CreateHatchBrush(17, 0));
    EXPECT_EQ(0, GetObjectA(NULL, 0, NULL));
    ASSERT_EQ(DD_OK, s->ReleaseDC(dc));
    EXPECT_EQ(0, FillRect(dc, &r, brush));   // a released DC is gone
    EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(GdiHandles, PrimarySurfaceDcDrawsOnTheScreen) {
    ASSERT_TRUE(PavoTest_SetDisplayMode(64, 64, PAVO_DISPLAY_RGB555));
    IDirectDrawSurface7* primary = Primary();
    HDC dc = NULL;
    ASSERT_EQ(DD_OK, primary->GetDC(&dc));
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{10, 10, 20, 20};
    ASSERT_NE(0, FillRect(dc, &r, b));
    ASSERT_EQ(DD_OK, primary->ReleaseDC(dc));
    EXPECT_EQ(RGB(0, 0, 255), PavoTest_GetScreenPixel(15, 15));
    EXPECT_EQ(0x001Fu, PavoTest_GetScreenRawPixel(15, 15));
    DeleteObject(b);
}

}  // namespace
