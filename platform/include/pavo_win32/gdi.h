/*
 * GDI for the Linux build: device contexts on DirectDraw surfaces (IDirectDrawSurface7::GetDC),
 * fonts through FreeType and fontconfig, pens, brushes (solid and hatched), text, lines,
 * polylines and polygons. Drawing works on 8-, 16-, 24- and 32-bit surfaces.
 */
#ifndef PAVO_WIN32_GDI_H
#define PAVO_WIN32_GDI_H

#include <pavo_win32/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LF_FACESIZE 32

/* The fields follow the same order as the parameters of CreateFontA, so a LOGFONTA is the
   single-argument form passed to CreateFontIndirectA. The face name is a fixed array inside the
   structure, so copying the structure copies the name with it. */
typedef struct tagLOGFONTA {
    LONG lfHeight;       /* >0: cell height in pixels; <0: character (em) height; 0: default */
    LONG lfWidth;        /* accepted; glyphs keep the face's own aspect */
    LONG lfEscapement;   /* accepted; text is drawn horizontally */
    LONG lfOrientation;
    LONG lfWeight;       /* FW_*; 600 and above selects the bold face */
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;      /* glyphs are always drawn without antialiasing */
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

typedef struct tagLOGPEN {
    UINT     lopnStyle;
    POINT    lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
    UINT      lbStyle;
    COLORREF  lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

/* Font weights, qualities, character sets, precisions, pitch and family. */
#define FW_DONTCARE   0
#define FW_THIN       100
#define FW_EXTRALIGHT 200
#define FW_LIGHT      300
#define FW_NORMAL     400
#define FW_REGULAR    400
#define FW_MEDIUM     500
/* Under the bold rule on lfWeight, FW_SEMIBOLD (600) and every heavier weight select the bold
   face, while FW_MEDIUM (500) keeps the regular one. */
#define FW_SEMIBOLD   600
#define FW_BOLD       700
#define FW_EXTRABOLD  800
#define FW_HEAVY      900
#define DEFAULT_QUALITY        0
#define DRAFT_QUALITY          1
#define PROOF_QUALITY          2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY    4
#define CLEARTYPE_QUALITY      5
#define ANSI_CHARSET    0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET  2
#define OEM_CHARSET     255
#define OUT_DEFAULT_PRECIS  0
#define OUT_STRING_PRECIS   1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS   3
#define OUT_TT_PRECIS       4
#define OUT_DEVICE_PRECIS   5
#define OUT_RASTER_PRECIS   6
#define OUT_TT_ONLY_PRECIS  7
#define OUT_OUTLINE_PRECIS  8
#define CLIP_DEFAULT_PRECIS   0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS    2
#define DEFAULT_PITCH  0
#define FIXED_PITCH    1
#define VARIABLE_PITCH 2
/* Families sit in the high nibble and pitches in the low bits, so both combine with OR in
   lfPitchAndFamily. For example, FF_SWISS | VARIABLE_PITCH is 32 | 2, which is 0x22. */
#define FF_DONTCARE   (0 << 4)
#define FF_ROMAN      (1 << 4)
#define FF_SWISS      (2 << 4)
#define FF_MODERN     (3 << 4)
#define FF_SCRIPT     (4 << 4)
#define FF_DECORATIVE (5 << 4)

/* Pens, brushes, hatches, background modes. */
#define PS_SOLID       0
#define PS_DASH        1
#define PS_DOT         2
#define PS_DASHDOT     3
#define PS_DASHDOTDOT  4
#define PS_NULL        5
#define PS_INSIDEFRAME 6
#define BS_SOLID   0
#define BS_NULL    1
/* BS_HOLLOW has the same value as BS_NULL, so a switch cannot hold separate cases for both. */
#define BS_HOLLOW  BS_NULL
#define BS_HATCHED 2
#define HS_HORIZONTAL 0
#define HS_VERTICAL   1
#define HS_FDIAGONAL  2
#define HS_BDIAGONAL  3
#define HS_CROSS      4
#define HS_DIAGCROSS  5
/* These are the modes SetBkMode takes. TRANSPARENT leaves the pixels behind text as they are,
   while OPAQUE fills them with the SetBkColor colour. */
#define TRANSPARENT 1
#define OPAQUE      2

#define OBJ_PEN   1
#define OBJ_BRUSH 2
#define OBJ_DC    3
#define OBJ_FONT  6

/* A COLORREF colour is 0x00bbggrr with a zero high byte, so no real colour equals CLR_INVALID. */
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR   (0xFFFFFFFFL)
/* This is -1 cast to a handle, not null, so a caller that only checks SelectObject's result
   against null misses this failure. */
#define HGDI_ERROR  ((HGDIOBJ)(LONG_PTR)-1)
/* This raster operation copies source pixels to the destination unchanged. */
#define SRCCOPY     ((DWORD)0x00CC0020)

/* The parameters are the LOGFONTA fields in declaration order, ending with the face name. */
PAVO_WIN32_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                        int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                        DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                        DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
PAVO_WIN32_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
PAVO_WIN32_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
PAVO_WIN32_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
PAVO_WIN32_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
PAVO_WIN32_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
/* Returns the object of the same kind that was selected before, which the caller can select back
   later. */
PAVO_WIN32_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
PAVO_WIN32_API BOOL WINAPI DeleteObject(HGDIOBJ ho);

PAVO_WIN32_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
PAVO_WIN32_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
PAVO_WIN32_API int WINAPI SetBkMode(HDC hdc, int mode);

/* c counts the characters to draw, so lpString needs no terminating zero. */
PAVO_WIN32_API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
PAVO_WIN32_API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
/* Sets the current position that LineTo draws from; lppt, when given, receives the previous
   position. */
PAVO_WIN32_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
/* Draws with the selected pen from the current position, which then moves to x, y. */
PAVO_WIN32_API BOOL WINAPI LineTo(HDC hdc, int x, int y);
/* Draws cpt - 1 segments and leaves the shape open: three points give two lines. */
PAVO_WIN32_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
/* Joins the last point back to the first, so three points give a triangle, and fills the inside
   with the selected brush. */
PAVO_WIN32_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);

/* The generic names of an ANSI (non-UNICODE) Windows build. */
typedef LOGFONTA LOGFONT;
typedef PLOGFONTA PLOGFONT;
typedef LPLOGFONTA LPLOGFONT;
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define GetObject GetObjectA
#define TextOut TextOutA
#define GetTextExtentPoint32 GetTextExtentPoint32A

#ifdef __cplusplus
}
#endif

#endif /* PAVO_WIN32_GDI_H */
