// GDI objects (pens, brushes, fonts) and device contexts, shared by gdi.cpp (objects, state,
// lines, rectangles, polygons) and text.cpp (fonts and text).
#ifndef PAVO_PLATFORM_DISPLAY_GDI_OBJECTS_H
#define PAVO_PLATFORM_DISPLAY_GDI_OBJECTS_H

#include <pavo_win32/gdi.h>

#include "gdi_internal.h"

#include <map>
#include <memory>
#include <vector>

namespace pavo::display {

struct GdiObject {
    int type;            // OBJ_PEN, OBJ_BRUSH, OBJ_FONT
    bool stock = false;  // never deleted
    explicit GdiObject(int t) : type(t) {}
    virtual ~GdiObject() = default;
};

struct Pen : GdiObject {
    int style;
    int width;
    COLORREF colour;
    Pen(int s, int w, COLORREF c) : GdiObject(OBJ_PEN), style(s), width(w), colour(c) {}
};

struct Brush : GdiObject {
    int style;           // BS_SOLID, BS_HATCHED
    int hatch;           // HS_* for BS_HATCHED
    COLORREF colour;
    Brush(int s, int h, COLORREF c) : GdiObject(OBJ_BRUSH), style(s), hatch(h), colour(c) {}
};

struct FontFace;   // text.cpp: the FreeType face and glyph cache behind a font

struct Font : GdiObject {
    LOGFONTA lf;
    std::shared_ptr<FontFace> face;   // resolved on first use
    explicit Font(const LOGFONTA& l) : GdiObject(OBJ_FONT), lf(l) {}
};

struct Dc {
    DcTarget* target;
    HGDIOBJ pen_handle, brush_handle, font_handle;
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;
    COLORREF text_colour = RGB(0, 0, 0);
    COLORREF bk_colour = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    POINT position{0, 0};
};

// The pixels a drawing call works on, fetched from the device context's surface.
struct Canvas {
    SurfaceBits b;
    const PixelOps* ops;
    RECT clip;            // drawing is limited to this (inside the surface)

    BYTE* Row(int y) const { return b.bits + size_t(y) * size_t(b.pitch); }
    void Put(int x, int y, DWORD px) const {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) ops->put(Row(y), x, px);
    }
    void Span(int x0, int x1, int y, DWORD px) const {   // [x0, x1)
        if (y < clip.top || y >= clip.bottom) return;
        if (x0 < clip.left) x0 = clip.left;
        if (x1 > clip.right) x1 = clip.right;
        if (x0 < x1) ops->fill(Row(y), x0, x1 - x0, px);
    }
};

Dc* FindDc(HDC hdc);                        // under Lock(); null for an unknown handle
bool CanvasFor(Dc* dc, Canvas* canvas);     // false when the surface cannot be drawn on now
std::shared_ptr<GdiObject> FindObject(HGDIOBJ h);

// Draws [x0, x1) of row y with a brush: solid, or hatched with the device context's
// background colour (OPAQUE) or nothing (TRANSPARENT) between the hatch lines.
void BrushSpan(const Canvas& c, const Dc& dc, const Brush& brush, int x0, int x1, int y);

// Text metrics and drawing (text.cpp).
struct TextMetrics {
    int ascent;
    int descent;
    int height;
};
std::shared_ptr<FontFace> ResolveFont(Font& font);
int TextWidth(FontFace& face, const char* s, int n);
void DrawTextRun(const Canvas& c, FontFace& face, const Dc& dc, int x, int y, const char* s, int n,
                 const LOGFONTA& lf);

}  // namespace pavo::display

#endif
