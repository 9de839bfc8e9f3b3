// GDI objects and device contexts: pens, brushes and fonts in a handle table, selection, the
// device-context state, and the drawing of rectangles, lines, polylines and polygons.
#include "gdi_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pavo::display {
namespace {

// Handles are never reused, so a deleted object's handle stays invalid.
std::map<uintptr_t, std::shared_ptr<GdiObject>>& Objects() {
    // Owns every live pen, brush and font by shared pointer; a device context with an object
    // selected holds its own reference, so erasing an entry here only ends the handle.
    static std::map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    return objects;
}
// Device contexts are owned here alone; erasing an entry destroys the Dc and drops its references
// to the objects selected into it.
std::map<uintptr_t, std::unique_ptr<Dc>>& Dcs() {
    static std::map<uintptr_t, std::unique_ptr<Dc>> dcs;
    return dcs;
}
// One counter serves both objects and device contexts, so a device-context handle never equals an
// object handle.
uintptr_t g_next_handle = 0x20004;

uintptr_t NewHandle() {
    uintptr_t h = g_next_handle;
    // Steps of 4, and nothing ever lowers the counter.
    g_next_handle += 4;
    return h;
}

HGDIOBJ Add(std::shared_ptr<GdiObject> obj) {
    uintptr_t h = NewHandle();
    Objects()[h] = std::move(obj);
    return reinterpret_cast<HGDIOBJ>(h);
}

// The objects a new device context starts with: a black one-pixel pen, a white brush and the
// system font (the closest sans face, 16 pixels high).
struct StockObjects {
    HGDIOBJ pen, brush, font;
};
const StockObjects& Stock() {
    // The lambda runs once, on the first call, and its three handles are then reused by every new
    // device context.
    static StockObjects s = [] {
        auto pen = std::make_shared<Pen>(PS_SOLID, 1, RGB(0, 0, 0));
        auto brush = std::make_shared<Brush>(BS_SOLID, 0, RGB(255, 255, 255));
        LOGFONTA lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        std::strcpy(lf.lfFaceName, "System");
        auto font = std::make_shared<Font>(lf);
        // Stock marking makes DeleteObject report success without erasing, so the handles a new
        // device context starts with always resolve.
        pen->stock = brush->stock = font->stock = true;
        return StockObjects{Add(pen), Add(brush), Add(font)};
    }();
    return s;
}

// 8 x 8 hatch patterns; the pattern is anchored at the surface origin.
bool HatchBit(int hatch, int x, int y) {
    // Masking folds any coordinate, negative ones included, into the 8 x 8 tile: x = 13 becomes 5
    // and x = -1 becomes 7, so the pattern runs on across the origin without a seam.
    x &= 7;
    y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;                 // "\"
    case HS_BDIAGONAL: return x + y == 7;             // "/"
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

// ---- lines ----

// A one-pixel line from (x0, y0) to (x1, y1), the last point excluded (Bresenham).
void ThinLine(const Canvas& c, int x0, int y0, int x1, int y1, DWORD px) {
    // dy is kept negative so that err = dx + dy tracks the error of both axes at once; for (0, 0)
    // to (3, 1), dx = 3, dy = -1 and err starts at 2.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The loop stops on reaching the end point without plotting it, so a zero-length line draws
    // nothing. Traced for (0, 0) to (3, 1), it plots (0, 0), (1, 0) and (2, 1).
    while (x0 != x1 || y0 != y1) {
        c.Put(x0, y0, px);
        int e2 = 2 * err;
        // Both tests can pass in one step, and that gives a diagonal move.
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// A line of a wide pen: every pixel whose centre lies within width / 2 of the segment, so the
// ends are round and a segment of length zero is a round dot. Odd widths centre the stroke on
// the pixel of the given coordinate, even widths on the corner below and right of it, so that
// a stroke of width w covers w pixels across.
void WideLine(const Canvas& c, int x0, int y0, int x1, int y1, int width, DWORD px) {
    double r = width / 2.0;
    // The box is one pixel wider than the rounded radius to cover the half-pixel shift of even
    // widths, then cut to the clip rectangle; that is why the loop can write with ops->put without
    // Canvas::Put's clip test.
    int ir = int(std::ceil(r)) + 1;
    int minx = std::max<int>(std::min(x0, x1) - ir, c.clip.left);
    int maxx = std::min<int>(std::max(x0, x1) + ir, c.clip.right - 1);
    int miny = std::max<int>(std::min(y0, y1) - ir, c.clip.top);
    int maxy = std::min<int>(std::max(y0, y1) + ir, c.clip.bottom - 1);
    double vx = x1 - x0, vy = y1 - y0;
    double len2 = vx * vx + vy * vy;
    // The small epsilon keeps pixels that lie exactly at distance r inside the stroke when
    // rounding would push them just outside.
    double r2 = r * r + 1e-9;
    // Across a vertical segment, width 3 gives r = 1.5 and off = 0 and covers x0 - 1 to x0 + 1.
    // Width 2 gives r = 1 and off = 0.5 and covers x0 - 1 and x0 (offsets -0.5 and 0.5), while x0
    // + 1 at 1.5 is left out.
    double off = (width % 2) ? 0.0 : 0.5;
    for (int y = miny; y <= maxy; ++y) {
        for (int x = minx; x <= maxx; ++x) {
            double px_ = x + off - x0, py_ = y + off - y0;
            // t is the pixel's projection onto the segment, clamped to [0, 1], so distances are
            // measured to the nearest point of the segment. Beyond either end that point is the
            // end itself, which makes the caps round. With len2 = 0 the distance is to (x0, y0).
            double t = len2 > 0 ? std::clamp((px_ * vx + py_ * vy) / len2, 0.0, 1.0) : 0.0;
            double ex = px_ - t * vx, ey = py_ - t * vy;
            if (ex * ex + ey * ey <= r2) c.ops->put(c.Row(y), x, px);
        }
    }
}

void PenLine(const Canvas& c, const Pen& pen, int x0, int y0, int x1, int y1) {
    // Every style other than PS_NULL is drawn solid.
    if (pen.style == PS_NULL) return;
    DWORD px = c.ops->from_colorref(pen.colour);
    // Widths 0 and 1 both take the Bresenham path, which leaves out the end point; wide pens cover
    // both ends.
    if (pen.width <= 1) ThinLine(c, x0, y0, x1, y1, px);
    else WideLine(c, x0, y0, x1, y1, pen.width, px);
}

// Fills a polygon with the even-odd rule, sampling each pixel at its centre.
void FillPolygon(const Canvas& c, const Dc& dc, const Brush& brush, const POINT* pts, int n) {
    // The range is seeded from the first point, so n must be at least 1; the public callers pass
    // at least 2.
    LONG miny = pts[0].y, maxy = pts[0].y;
    for (int i = 1; i < n; ++i) {
        miny = std::min(miny, pts[i].y);
        maxy = std::max(maxy, pts[i].y);
    }
    miny = std::max<LONG>(miny, c.clip.top);
    // Rows run up to but not including maxy, because with sampling at y + 0.5 the row at the
    // lowest vertex lies outside.
    maxy = std::min<LONG>(maxy, c.clip.bottom);
    std::vector<double> xs;
    for (LONG y = miny; y < maxy; ++y) {
        double sy = y + 0.5;
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const POINT& a = pts[i];
            const POINT& b = pts[(i + 1) % n];
            // A horizontal edge never crosses a sample row, and it would divide by zero below.
            if (a.y == b.y) continue;
            double ya = a.y, yb = b.y;
            // The half-open test counts each crossing once; with integer vertices and sample rows
            // at y + 0.5, a row never passes exactly through a vertex.
            if ((sy >= ya && sy < yb) || (sy >= yb && sy < ya))
                xs.push_back(a.x + (sy - ya) * double(b.x - a.x) / (yb - ya));
        }
        // Sorted crossings pair up as entry and exit under the even-odd rule; the loop bound
        // ignores an odd leftover.
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // ceil(x - 0.5) is the first pixel whose centre is at or right of the crossing:
            // crossings 2.0 and 5.0 give x0 = 2 and x1 = 5, which is pixels 2 to 4.
            int x0 = int(std::ceil(xs[k] - 0.5));
            int x1 = int(std::ceil(xs[k + 1] - 0.5));
            BrushSpan(c, dc, brush, x0, x1, int(y));
        }
    }
}

}  // namespace

Dc* FindDc(HDC hdc) {
    auto it = Dcs().find(reinterpret_cast<uintptr_t>(hdc));
    return it == Dcs().end() ? nullptr : it->second.get();
}

std::shared_ptr<GdiObject> FindObject(HGDIOBJ h) {
    auto it = Objects().find(reinterpret_cast<uintptr_t>(h));
    // The shared pointer is returned by value, so the caller keeps the object alive even if its
    // entry is erased later.
    return it == Objects().end() ? nullptr : it->second;
}

bool CanvasFor(Dc* dc, Canvas* canvas) {
    // When the target cannot give its pixels now, the drawing calls return failure before they
    // touch the device context's state.
    if (!dc->target->Bits(&canvas->b)) return false;
    canvas->ops = &OpsFor(canvas->b.format);
    canvas->clip = RECT{0, 0, canvas->b.width, canvas->b.height};
    return true;
}

HDC CreateTargetDc(DcTarget* target) {
    // Calling Stock() first makes sure the stock objects exist before their handles are looked up.
    const StockObjects& stock = Stock();
    auto dc = std::make_unique<Dc>();
    dc->target = target;
    dc->pen_handle = stock.pen;
    dc->brush_handle = stock.brush;
    dc->font_handle = stock.font;
    // The Dc holds its objects by shared pointer as well as by handle, and drawing goes through
    // the pointer.
    dc->pen = std::static_pointer_cast<Pen>(FindObject(stock.pen));
    dc->brush = std::static_pointer_cast<Brush>(FindObject(stock.brush));
    dc->font = std::static_pointer_cast<Font>(FindObject(stock.font));
    uintptr_t h = NewHandle();
    Dcs()[h] = std::move(dc);
    return reinterpret_cast<HDC>(h);
}

// An unknown handle is ignored. Only the Dc is destroyed; its target is held as a plain pointer
// and is not deleted.
void DestroyTargetDc(HDC hdc) { Dcs().erase(reinterpret_cast<uintptr_t>(hdc)); }

void BrushSpan(const Canvas& c, const Dc& dc, const Brush& brush, int x0, int x1, int y) {
    // Rows outside the clip, and spans that are empty or inverted after clipping, draw nothing, so
    // callers may pass any rectangle.
    if (y < c.clip.top || y >= c.clip.bottom) return;
    x0 = std::max<int>(x0, c.clip.left);
    x1 = std::min<int>(x1, c.clip.right);
    if (x0 >= x1) return;
    if (brush.style == BS_SOLID) {
        c.ops->fill(c.Row(y), x0, x1 - x0, c.ops->from_colorref(brush.colour));
        return;
    }
    if (brush.style != BS_HATCHED) return;
    DWORD fg = c.ops->from_colorref(brush.colour);
    // A hatched brush takes the colour and mode of its gaps from the device context, not from the
    // brush.
    DWORD bg = c.ops->from_colorref(dc.bk_colour);
    bool opaque = dc.bk_mode == OPAQUE;
    BYTE* row = c.Row(y);
    for (int x = x0; x < x1; ++x) {
        // The hatch is looked up at surface coordinates, so neighbouring fills line up wherever
        // each one starts.
        if (HatchBit(brush.hatch, x, y)) c.ops->put(row, x, fg);
        else if (opaque) c.ops->put(row, x, bg);
    }
}

}  // namespace pavo::display

using namespace pavo::display;

extern "C" {

PAVO_WIN32_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    // Styles outside the PS_SOLID to PS_INSIDEFRAME range are refused before the lock is taken. A
    // negative width is stored as 0, which draws like width 1.
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) return nullptr;
    Guard g(Lock());
    // Wider pens are always solid; dashed styles of one-pixel pens are drawn solid as well.
    return static_cast<HPEN>(Add(std::make_shared<Pen>(iStyle, std::max(cWidth, 0), color & 0xFFFFFF)));
}

PAVO_WIN32_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    Guard g(Lock());
    // Masking drops the COLORREF's top byte and keeps only red, green and blue.
    return static_cast<HBRUSH>(Add(std::make_shared<Brush>(BS_SOLID, 0, color & 0xFFFFFF)));
}

PAVO_WIN32_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    // Hatch styles outside the HS_HORIZONTAL to HS_DIAGCROSS range are refused.
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return nullptr;
    Guard g(Lock());
    return static_cast<HBRUSH>(Add(std::make_shared<Brush>(BS_HATCHED, iHatch, color & 0xFFFFFF)));
}

PAVO_WIN32_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
    if (!lplf) return nullptr;
    Guard g(Lock());
    LOGFONTA lf = *lplf;
    // A terminator is forced into the last byte, so the face name stays a bounded string even when
    // the caller's array is full.
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(Add(std::make_shared<Font>(lf)));
}

PAVO_WIN32_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                        DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                        DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                        DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    // The structure is zero-initialised, so without a face name the name stays empty, and copying
    // LF_FACESIZE - 1 bytes leaves the final zero in place.
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // The DWORD flags are cut to their low byte, so a value of 0x100 becomes 0.
    lf.lfItalic = BYTE(bItalic);
    lf.lfUnderline = BYTE(bUnderline);
    lf.lfStrikeOut = BYTE(bStrikeOut);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    // This function takes no lock itself; CreateFontIndirectA takes it.
    return CreateFontIndirectA(&lf);
}

PAVO_WIN32_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    Guard g(Lock());
    auto obj = FindObject(h);
    // An unknown handle or a negative size returns 0.
    if (!obj || c < 0) return 0;
    LOGFONTA lf;
    LOGPEN lp;
    LOGBRUSH lb;
    const void* data;
    int size;
    switch (obj->type) {
    case OBJ_FONT:
        lf = static_cast<Font&>(*obj).lf;
        data = &lf;
        size = sizeof(lf);
        break;
    case OBJ_PEN: {
        const Pen& p = static_cast<Pen&>(*obj);
        // LOGPEN carries the width in the x of a POINT, and y is always 0.
        lp = LOGPEN{UINT(p.style), POINT{p.width, 0}, p.colour};
        data = &lp;
        size = sizeof(lp);
        break;
    }
    // Anything that is neither a font nor a pen is read as a brush.
    default: {
        const Brush& b = static_cast<Brush&>(*obj);
        lb = LOGBRUSH{UINT(b.style), b.colour, ULONG_PTR(b.hatch)};
        data = &lb;
        size = sizeof(lb);
        break;
    }
    }
    // A null buffer asks for the size only: the full structure size is returned and nothing is
    // copied.
    if (!pv) return size;
    // Otherwise at most c bytes are copied and their count is returned, so c = 4 for a font copies
    // just lfHeight and returns 4.
    int n = std::min(c, size);
    std::memcpy(pv, data, size_t(n));
    return n;
}

PAVO_WIN32_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    auto obj = FindObject(h);
    // Unknown device contexts and unknown or deleted object handles return null and change
    // nothing.
    if (!dc || !obj) return nullptr;
    HGDIOBJ previous;
    switch (obj->type) {
    case OBJ_PEN:
        previous = dc->pen_handle;
        dc->pen_handle = h;
        dc->pen = std::static_pointer_cast<Pen>(obj);
        break;
    case OBJ_BRUSH:
        previous = dc->brush_handle;
        dc->brush_handle = h;
        dc->brush = std::static_pointer_cast<Brush>(obj);
        break;
    // Every type that is neither a pen nor a brush is stored here as a font.
    default:
        previous = dc->font_handle;
        dc->font_handle = h;
        dc->font = std::static_pointer_cast<Font>(obj);
        break;
    }
    // The previous handle may already have been deleted, so it may no longer resolve.
    return previous;
}

// An object still selected into a device context stays in use there until it is replaced;
// its handle is invalid from now on.
PAVO_WIN32_API BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Guard g(Lock());
    auto obj = FindObject(ho);
    if (!obj) return FALSE;
    // Stock objects stay in the table, yet the call still reports success.
    if (!obj->stock) Objects().erase(reinterpret_cast<uintptr_t>(ho));
    return TRUE;
}

PAVO_WIN32_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    if (!dc) return CLR_INVALID;
    // The old colour is returned, and the new one is stored without its top byte.
    COLORREF old = dc->text_colour;
    dc->text_colour = color & 0xFFFFFF;
    return old;
}

PAVO_WIN32_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk_colour;
    dc->bk_colour = color & 0xFFFFFF;
    return old;
}

PAVO_WIN32_API int WINAPI SetBkMode(HDC hdc, int mode) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    // Any other mode is refused with 0, and the current mode is kept.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

PAVO_WIN32_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    // The old position is handed back before the new one is stored.
    if (lppt) *lppt = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    Canvas c;
    if (!dc || !CanvasFor(dc, &c)) return FALSE;
    PenLine(c, *dc->pen, dc->position.x, dc->position.y, x, y);
    // The position moves only after a successful draw; if the surface cannot be drawn on, FALSE is
    // returned and the position stays where it was.
    dc->position = POINT{x, y};
    dc->target->Drawn();
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    Canvas c;
    if (!dc || !apt || cpt < 2 || !CanvasFor(dc, &c)) return FALSE;
    // Each consecutive pair of points is drawn; the current position is neither read nor moved.
    for (int i = 1; i < cpt; ++i) PenLine(c, *dc->pen, apt[i - 1].x, apt[i - 1].y, apt[i].x, apt[i].y);
    dc->target->Drawn();
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    Guard g(Lock());
    Dc* dc = FindDc(hdc);
    Canvas c;
    if (!dc || !apt || cpt < 2 || !CanvasFor(dc, &c)) return FALSE;
    // The fill goes first so that the outline, drawn with the selected pen, lies on top of it.
    FillPolygon(c, *dc, *dc->brush, apt, cpt);
    for (int i = 0; i < cpt; ++i) {
        const POINT& a = apt[i];
        // The modulo closes the outline with the edge from the last point back to the first.
        const POINT& b = apt[(i + 1) % cpt];
        PenLine(c, *dc->pen, a.x, a.y, b.x, b.y);
    }
    dc->target->Drawn();
    return TRUE;
}

PAVO_WIN32_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Guard g(Lock());
    Dc* dc = FindDc(hDC);
    auto obj = FindObject(hbr);
    Canvas c;
    // The brush passed in is used, not the one selected into the device context; a handle of any
    // other type is refused.
    if (!dc || !lprc || !obj || obj->type != OBJ_BRUSH || !CanvasFor(dc, &c)) return 0;
    const Brush& brush = static_cast<Brush&>(*obj);
    // An empty or inverted rectangle runs no rows but still returns 1.
    for (LONG y = lprc->top; y < lprc->bottom; ++y) BrushSpan(c, *dc, brush, lprc->left, lprc->right, int(y));
    dc->target->Drawn();
    return 1;
}

// A one-pixel border drawn with the brush just inside the rectangle.
PAVO_WIN32_API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Guard g(Lock());
    Dc* dc = FindDc(hDC);
    auto obj = FindObject(hbr);
    Canvas c;
    if (!dc || !lprc || !obj || obj->type != OBJ_BRUSH || !CanvasFor(dc, &c)) return 0;
    const Brush& brush = static_cast<Brush&>(*obj);
    RECT r = *lprc;
    // An empty rectangle succeeds without drawing or notifying the target.
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    BrushSpan(c, *dc, brush, r.left, r.right, r.top);
    // The size tests keep one-pixel-high or one-pixel-wide rectangles from drawing the same pixels
    // twice. For {0, 0, 4, 3} the top is row 0, the bottom is row 2, and the sides are x = 0 and x
    // = 3 at y = 1.
    if (r.bottom - 1 > r.top) BrushSpan(c, *dc, brush, r.left, r.right, r.bottom - 1);
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
        BrushSpan(c, *dc, brush, r.left, r.left + 1, int(y));
        if (r.right - 1 > r.left) BrushSpan(c, *dc, brush, r.right - 1, r.right, int(y));
    }
    dc->target->Drawn();
    return 1;
}

}  // extern "C"
