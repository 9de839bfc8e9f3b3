// Fonts and text: a LOGFONT is matched to an installed face through fontconfig ("Tahoma" and
// other missing faces fall to the closest installed face of the asked family), glyphs come
// from FreeType as one-bit bitmaps (no antialiasing, so a colour key around text stays exact),
// and TextOutA, GetTextExtentPoint32A and DrawTextA lay them out.
#include "gdi_objects.h"

#include <pavo_win32/user.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pavo::display {

struct Glyph {
    int left = 0;       // from the pen position to the bitmap's first column
    int top = 0;        // from the baseline up to the bitmap's first row
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int advance = 0;
    std::vector<BYTE> bits;   // one bit per pixel, most significant bit first
};

struct FontFace {
    FT_Face face = nullptr;
    TextMetrics tm{};
    int underline_pos = 1;      // below the baseline
    int line_thickness = 1;
    std::map<unsigned, Glyph> glyphs;
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
};

namespace {

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Windows-1252 bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
const unsigned short kCp1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned CodePoint(char ch) {
    unsigned b = BYTE(ch);
    return (b >= 0x80 && b < 0xA0) ? kCp1252[b - 0x80] : b;
}

std::string MatchFile(const LOGFONTA& lf, int* index) {
    // fontconfig's configuration is released at exit, so leak checkers see a clean process.
    static bool ready = [] {
        bool ok = FcInit() != FcFalse;
        if (ok) std::atexit([] { FcFini(); });
        return ok;
    }();
    if (!ready) return std::string();
    FcPattern* pat = FcPatternCreate();
    if (lf.lfFaceName[0]) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(lf.lfFaceName));
    const char* generic = "sans-serif";
    int family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_ROMAN) generic = "serif";
    else if (family == FF_MODERN || (lf.lfPitchAndFamily & 0x3) == FIXED_PITCH) generic = "monospace";
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddInteger(pat, FC_WEIGHT, lf.lfWeight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

const Glyph& GlyphFor(FontFace& f, unsigned code) {
    auto it = f.glyphs.find(code);
    if (it != f.glyphs.end()) return it->second;
    Glyph g;
    if (code >= 0x20 && FT_Load_Char(f.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        FT_GlyphSlot slot = f.face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(bm.width);
        g.rows = int(bm.rows);
        g.advance = int((slot->advance.x + 32) >> 6);
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.buffer) {
            g.pitch = (g.width + 7) / 8;
            g.bits.resize(size_t(g.pitch) * size_t(g.rows));
            for (int y = 0; y < g.rows; ++y) {
                const BYTE* src = bm.buffer + (bm.pitch >= 0 ? y * bm.pitch : (g.rows - 1 - y) * -bm.pitch);
                std::memcpy(g.bits.data() + size_t(y) * size_t(g.pitch), src, size_t(g.pitch));
            }
        } else {
            g.width = g.rows = 0;
        }
    }
    return f.glyphs.emplace(code, std::move(g)).first->second;
}

}  // namespace

// LOGFONT height rules: a positive height is the cell height (ascent + descent), a negative
// one the character height (the em square); 0 asks for the default cell height of 16. Ascent
// and descent are the face's Windows metrics (OS/2 usWinAscent, usWinDescent) at that scale.
std::shared_ptr<FontFace> ResolveFont(Font& font) {
    if (font.face) return font.face;
    FT_Library lib = Library();
    if (!lib) return nullptr;
    int index = 0;
    std::string file = MatchFile(font.lf, &index);
    if (file.empty()) return nullptr;
    auto f = std::make_shared<FontFace>();
    if (FT_New_Face(lib, file.c_str(), index, &f->face) != 0) {
        f->face = nullptr;
        return nullptr;
    }
    FT_Face face = f->face;
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
    double asc = face->ascender, desc = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
    }
    if (asc + desc <= 0) {
        asc = upem * 0.8;
        desc = upem * 0.2;
    }
    LONG h = font.lf.lfHeight == 0 ? 16 : font.lf.lfHeight;
    double em;
    if (h > 0) {
        em = h * upem / (asc + desc);
        f->tm.ascent = int(std::lround(asc * em / upem));
        f->tm.descent = int(h) - f->tm.ascent;
    } else {
        em = -double(h);
        f->tm.ascent = int(std::lround(asc * em / upem));
        f->tm.descent = int(std::lround(desc * em / upem));
    }
    f->tm.height = f->tm.ascent + f->tm.descent;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
    f->line_thickness = std::max(1, int(std::lround(em / 14)));
    f->underline_pos = std::max(1, f->tm.descent / 2);
    font.face = f;
    return f;
}

int TextWidth(FontFace& face, const char* s, int n) {
    int w = 0;
    for (int i = 0; i < n; ++i) w += GlyphFor(face, CodePoint(s[i])).advance;
    return w;
}

// Draws n characters with the top of their cell at y. In OPAQUE mode the cell is first
// filled with the background colour.
void DrawTextRun(const Canvas& c, FontFace& face, const Dc& dc, int x, int y, const char* s, int n,
                 const LOGFONTA& lf) {
    int width = TextWidth(face, s, n);
    if (dc.bk_mode == OPAQUE) {
        DWORD bg = c.ops->from_colorref(dc.bk_colour);
        for (int yy = y; yy < y + face.tm.height; ++yy) c.Span(x, x + width, yy, bg);
    }
    DWORD fg = c.ops->from_colorref(dc.text_colour);
    int baseline = y + face.tm.ascent;
    int pen = x;
    for (int i = 0; i < n; ++i) {
        const Glyph& g = GlyphFor(face, CodePoint(s[i]));
        int gx = pen + g.left, gy = baseline - g.top;
        for (int row = 0; row < g.rows; ++row) {
            const BYTE* bits = g.bits.data() + size_t(row) * size_t(g.pitch);
            for (int col = 0; col < g.width; ++col)
                if (bits[col >> 3] & (0x80 >> (col & 7))) c.Put(gx + col, gy + row, fg);
        }
        pen += g.advance;
    }
    for (int k = 0; k < face.line_thickness; ++k) {
        if (lf.lfUnderline) c.Span(x, x + width, baseline + face.underline_pos + k, fg);
        if (lf.lfStrikeOut) c.Span(x, x + width, baseline - face.tm.ascent / 3 + k, fg);
    }
}

}  // namespace pavo::display

using namespace pavo::display;

namespace {

struct TextSetup {
    Dc* dc;
    std::shared_ptr<FontFace> face;
};

bool Setup(HDC hdc, TextSetup* t) {
    t->dc = FindDc(hdc);
    if (!t->dc) return false;
    t->face = ResolveFont(*t->dc->font);
    return t->face != nullptr;
}

// One line of DrawTextA: the characters and where they start in the (prefix-free) text.
struct Line {
    std::string text;
    int width;
};

std::string StripPrefixes(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (s[i] == '&') {
            if (i + 1 < n && s[i + 1] == '&') {
                out.push_back('&');
                ++i;
            }
            continue;   // "&x" shows x (the underline of the mnemonic is not drawn)
        }
        out.push_back(s[i]);
    }
    return out;
}

// Cuts a line that does not fit into width and ends it with "...".
void EndEllipsis(FontFace& face, Line* line, int width) {
    if (line->width <= width) return;
    std::string t = line->text;
    while (!t.empty() && TextWidth(face, (t + "...").c_str(), int(t.size()) + 3) > width) t.pop_back();
    line->text = t + "...";
    line->width = TextWidth(face, line->text.c_str(), int(line->text.size()));
}

std::vector<Line> LayOut(FontFace& face, const std::string& text, UINT format, int width) {
    std::vector<Line> lines;
    auto add = [&](const std::string& s) {
        lines.push_back(Line{s, TextWidth(face, s.c_str(), int(s.size()))});
    };
    if (format & DT_SINGLELINE) {
        std::string s;
        for (char ch : text)
            if (ch != '\r' && ch != '\n') s.push_back(ch);
        add(s);
        return lines;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string para = text.substr(start, end - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (!(format & DT_WORDBREAK)) {
            add(para);
        } else {
            // Greedy word wrap at spaces; a word wider than the rectangle keeps a line of its own.
            size_t pos = 0;
            std::string cur;
            while (pos < para.size()) {
                size_t sp = para.find(' ', pos);
                if (sp == std::string::npos) sp = para.size();
                std::string word = para.substr(pos, sp - pos);
                std::string trial = cur.empty() ? word : cur + " " + word;
                if (!cur.empty() && TextWidth(face, trial.c_str(), int(trial.size())) > width) {
                    add(cur);
                    cur = word;
                } else {
                    cur = trial;
                }
                pos = sp + 1;
            }
            add(cur);
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" {

PAVO_WIN32_API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    Guard g(pavo::display::Lock());
    TextSetup t;
    Canvas cv;
    if (c < 0 || (!lpString && c > 0) || !Setup(hdc, &t) || !CanvasFor(t.dc, &cv)) return FALSE;
    DrawTextRun(cv, *t.face, *t.dc, x, y, lpString, c, t.dc->font->lf);
    t.dc->target->Drawn();
    return TRUE;
}

PAVO_WIN32_API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    Guard g(pavo::display::Lock());
    TextSetup t;
    if (c < 0 || !psizl || (!lpString && c > 0) || !Setup(hdc, &t)) return FALSE;
    psizl->cx = TextWidth(*t.face, lpString, c);
    psizl->cy = t.face->tm.height;
    return TRUE;
}

// Lays text out in a rectangle: one line (DT_SINGLELINE, which alone honours DT_VCENTER and
// DT_BOTTOM) or lines split at line feeds and, with DT_WORDBREAK, wrapped at spaces; each line
// placed left, centred (DT_CENTER) or right (DT_RIGHT), cut with "..." (DT_END_ELLIPSIS) and
// clipped to the rectangle unless DT_NOCLIP. Returns the text height, or with DT_VCENTER or
// DT_BOTTOM the offset from the rectangle's top to the bottom of the text.
PAVO_WIN32_API int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    Guard g(pavo::display::Lock());
    TextSetup t;
    if (!lprc || !lpchText || !Setup(hdc, &t)) return 0;
    int n = cchText < 0 ? int(std::strlen(lpchText)) : cchText;
    std::string text = (format & DT_NOPREFIX) ? std::string(lpchText, size_t(n)) : StripPrefixes(lpchText, n);
    FontFace& face = *t.face;
    const int lh = face.tm.height;
    RECT r = *lprc;
    int width = r.right - r.left;
    std::vector<Line> lines = LayOut(face, text, format, width);
    if (format & DT_END_ELLIPSIS)
        for (Line& l : lines) EndEllipsis(face, &l, width);
    int total = lh * int(lines.size());

    int top = r.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM) top = r.bottom - lh;
        else if (format & DT_VCENTER) top = r.top + (r.bottom - r.top - lh) / 2;
    }

    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines) widest = std::max(widest, l.width);
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + total;
        return total;
    }

    Canvas cv;
    if (!CanvasFor(t.dc, &cv)) return 0;
    if (!(format & DT_NOCLIP)) IntersectRc(&cv.clip, cv.clip, r);   // empty when they do not meet
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        int x = r.left;
        if (format & DT_CENTER) x = r.left + (width - l.width) / 2;
        else if (format & DT_RIGHT) x = r.right - l.width;
        DrawTextRun(cv, face, *t.dc, x, top + int(i) * lh, l.text.c_str(), int(l.text.size()), t.dc->font->lf);
    }
    t.dc->target->Drawn();
    if (format & (DT_VCENTER | DT_BOTTOM)) return top - r.top + total;
    return total;
}

}  // extern "C"
