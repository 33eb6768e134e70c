// GDI fonts and the WGL calls that turn them into OpenGL display lists.
//
// A font made by CreateFontA is resolved by fontconfig when it is created: the
// face name, weight, slant and pitch/family bits form the pattern, and
// fontconfig's own substitution picks the file (a face this machine lacks,
// such as "Verdana", falls back to what fontconfig prefers for it: DejaVu Sans
// on Debian). FreeType then renders the glyphs, as 1-bit bitmaps for
// wglUseFontBitmapsA and as outlines for wglUseFontOutlinesA.
//
// What the layer does not do: fonts are never drawn through GDI itself (there
// is no TextOut), escapement and orientation are kept but not applied (the
// lists always run left to right), and underline and strike-out are not drawn.
// Only fonts can be selected into a device context.
#pragma once

// HFONT, HGDIOBJ and GLYPHMETRICSFLOAT come with the engine records' types.
#include "platform/win32_record_types.h"
#include "platform/win32_types.h"

// Weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

// Character sets: the byte codes of the "A" calls are read in Windows-1252,
// except with SYMBOL_CHARSET, whose codes address a symbol font's own range.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255

// Output and clipping precision: accepted, without effect (every face is an
// outline face here).
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2

// Quality: display lists hold 1-bit bitmaps, so every quality renders alike.
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

// Pitch (low bits) and family (high nibble): they choose the generic
// fontconfig family tried after the face name.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// wglUseFontOutlinesA formats.
#define WGL_FONT_LINES 0
#define WGL_FONT_POLYGONS 1

// Height: negative is the character (em) height in pixels, positive the cell
// height (ascent + descent), 0 a default of 16 pixels; wglUseFontBitmapsA
// refuses an em larger than 4096 pixels. Width 0 keeps the face's
// proportions; otherwise it is the average character width. Returns null for
// a weight outside 0..1000 and, with a trace, when no font file at all can be
// found or opened.
QN_WIN32_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                      DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                      DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                      LPCSTR pszFaceName);

// Selects a font into a device context and returns the one it replaces (a
// device context starts with a built-in default font). Null for a bad device
// context or an object that is not a font.
QN_WIN32_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);

// Deletes a font. Fails (FALSE) for an unknown handle and, as on Windows, for
// a font still selected into a device context. Stock objects need no
// deleting: TRUE, and nothing happens.
QN_WIN32_API BOOL WINAPI DeleteObject(HGDIOBJ ho);

// Both compile into the current GL context's lists listBase .. listBase +
// count - 1, one per character code first .. first + count - 1, from the font
// selected into hdc. They need a current context and no list being compiled.
//
// Bitmap lists hold one glBitmap each; it advances the raster position by the
// glyph's advance, blank glyphs (space) included. Codes the face has no glyph
// for get the face's missing-glyph shape, as GDI draws them.
QN_WIN32_API BOOL WINAPI wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase);

// Outline lists hold the glyph in em units (the em square is 1 by 1, the
// origin on the baseline), its front face at z = 0 facing +z, and end with a
// translation by the glyph's advance. WGL_FONT_POLYGONS tessellates the faces
// and, for a non-zero extrusion, adds the back face at z = -extrusion and the
// side walls; WGL_FONT_LINES draws the contours (at both depths when
// extruded). A negative extrusion is refused. deviation is the largest
// chordal distance, in em units, allowed when curves become segments (0 or
// less: 1/256 em). lpgmf, when not null, receives count glyph metrics in em
// units.
QN_WIN32_API BOOL WINAPI wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                             FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT lpgmf);

// This layer's own: the font file a font was resolved to, for diagnostics.
// Returns the length of the path, copied with a terminating zero into path
// when it fits in size bytes; 0 for an unknown handle.
QN_WIN32_API int WINAPI qnPlatformGetFontFile(HFONT font, char* path, int size);
