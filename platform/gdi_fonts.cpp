// GDI fonts over fontconfig and FreeType (win32_fonts.h says what is and is
// not supported): CreateFontA asks fontconfig for the file that best matches
// the face name, weight, slant and pitch, and opens it with FreeType; fonts
// are selected into device contexts and deleted here too. Also here, what the
// two display-list builders share (wgl_font_bitmaps.cpp for
// wglUseFontBitmapsA, wgl_font_outlines.cpp for wglUseFontOutlinesA).
//
// Fonts and device-context selections live in tables of their own, under a
// lock of their own (gdi_fonts_internal.h).
#include <GL/gl.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "platform/gdi_fonts_internal.h"
#include "platform/platform_internal.h"

namespace qnPlatformInternal {

namespace {

// Highest code point plus one that a glyph range may reach.
const DWORD kCodeLimit = 0x110000;

// --- the font and selection tables, fontconfig matching ------------------------

std::map<HFONT, std::unique_ptr<FontRecord>>& fonts() {
  static std::map<HFONT, std::unique_ptr<FontRecord>> table;
  return table;
}

// The font each device context has selected; a context missing here still
// has the stock font.
std::map<HDC, HFONT>& selections() {
  static std::map<HDC, HFONT> table;
  return table;
}

HFONT g_stockFont = nullptr;

FT_Library freetype() {
  static FT_Library library = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      trace(QN_PLATFORM_TRACE_ERROR, "qnPlatform: fonts: FreeType could not be initialised.");
    }
  }
  return library;
}

bool fontconfigReady() {
  static bool ready = false;
  static bool tried = false;
  if (!tried) {
    tried = true;
    ready = FcInit() == FcTrue;
    if (!ready) trace(QN_PLATFORM_TRACE_ERROR, "qnPlatform: fonts: fontconfig could not be initialised.");
  }
  return ready;
}

// A generic fontconfig family for the pitch and family bits, tried after the
// face name; null leaves the choice to fontconfig's own rules.
const char* genericFamily(DWORD pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN:
      return "serif";
    case FF_SWISS:
      return "sans-serif";
    case FF_MODERN:
      return "monospace";
    case FF_SCRIPT:
      return "cursive";
    case FF_DECORATIVE:
      return "fantasy";
    default:
      return (pitchAndFamily & 0x03) == FIXED_PITCH ? "monospace" : nullptr;
  }
}

bool resolveFile(FontRecord* f) {
  if (!fontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!f->faceName.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f->faceName.c_str()));
  if (const char* generic = genericFamily(f->pitchAndFamily))
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(f->weight > 0 ? f->weight : FW_NORMAL));
  FcPatternAddInteger(pattern, FC_SLANT, f->italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if ((f->pitchAndFamily & 0x03) == FIXED_PITCH) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  // Outline lists need outlines: prefer scalable faces over bitmap strikes.
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;

  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    f->file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) f->faceIndex = index;
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) f->embolden = embolden == FcTrue;
    FcMatrix* m = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &m) == FcResultMatch && m) {
      f->matrix.xx = static_cast<FT_Fixed>(std::lround(m->xx * 65536.0));
      f->matrix.xy = static_cast<FT_Fixed>(std::lround(m->xy * 65536.0));
      f->matrix.yx = static_cast<FT_Fixed>(std::lround(m->yx * 65536.0));
      f->matrix.yy = static_cast<FT_Fixed>(std::lround(m->yy * 65536.0));
      f->hasMatrix = m->xx != 1.0 || m->xy != 0.0 || m->yx != 0.0 || m->yy != 1.0;
    }
  }
  FcPatternDestroy(match);
  return found;
}

// Resolves and opens the face; false (with a trace) when neither works.
bool openFace(FontRecord* f) {
  FT_Library library = freetype();
  if (!library) return false;
  if (!resolveFile(f)) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: CreateFontA: fontconfig found no font file for \"%s\".",
          f->faceName.c_str());
    return false;
  }
  if (FT_New_Face(library, f->file.c_str(), f->faceIndex, &f->face) != 0) {
    f->face = nullptr;
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: CreateFontA: FreeType could not open \"%s\" for \"%s\".",
          f->file.c_str(), f->faceName.c_str());
    return false;
  }
  if (f->charSet == SYMBOL_CHARSET) FT_Select_Charmap(f->face, FT_ENCODING_MS_SYMBOL);
  return true;
}

void closeFace(FontRecord* f) {
  if (f->face) FT_Done_Face(f->face);
  f->face = nullptr;
}

// The font a device context starts with, made on first use.
FontRecord* stockFont() {
  if (FontRecord* f = findFont(g_stockFont)) return f;
  auto f = std::make_unique<FontRecord>();
  f->stock = true;
  f->height = kDefaultCellHeight;
  f->weight = FW_BOLD;
  f->pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  if (!openFace(f.get())) return nullptr;
  f->handle = reinterpret_cast<HFONT>(newHandleValue());
  g_stockFont = f->handle;
  FontRecord* raw = f.get();
  fonts()[f->handle] = std::move(f);
  return raw;
}

bool validDC(HDC hdc) {
  TableGuard guard(tableLock());
  return hdc && findDC(hdc) != nullptr;
}

bool selectedAnywhere(HFONT font) {
  for (auto it = selections().begin(); it != selections().end();) {
    // Contexts of destroyed windows hold nothing any more.
    if (!validDC(it->first)) {
      it = selections().erase(it);
      continue;
    }
    if (it->second == font) return true;
    ++it;
  }
  return false;
}

bool isStockBrush(HGDIOBJ h) {
  for (int object = WHITE_BRUSH; object <= NULL_BRUSH; ++object)
    if (h == GetStockObject(object)) return true;
  return false;
}

// Windows-1252 from 0x80 to 0x9F; 0 where the code page leaves a hole.
const unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::mutex& fontLock() {
  static std::mutex lock;
  return lock;
}

FontRecord* findFont(HGDIOBJ h) {
  auto it = fonts().find(static_cast<HFONT>(h));
  return it == fonts().end() ? nullptr : it->second.get();
}

// The font selected into hdc; null (with the error set) for a bad context.
FontRecord* selectedFont(HDC hdc) {
  if (!validDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = selections().find(hdc);
  FontRecord* f = it == selections().end() ? stockFont() : findFont(it->second);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// --- character codes -------------------------------------------------------

FT_UInt glyphIndexOf(const FontRecord& f, DWORD code) {
  if (f.charSet == SYMBOL_CHARSET && code < 256) {
    // Symbol fonts map their byte codes into the private-use page.
    if (FT_UInt index = FT_Get_Char_Index(f.face, 0xF000 + code)) return index;
    return FT_Get_Char_Index(f.face, code);
  }
  FT_ULong codePoint = code;
  if (code >= 0x80 && code < 0xA0) codePoint = kCp1252High[code - 0x80];
  return codePoint ? FT_Get_Char_Index(f.face, codePoint) : 0;
}

// --- checks before list compilation -----------------------------------------

bool readyToCompile(const char* call, DWORD count, DWORD listBase) {
  if (!wglGetCurrentContext()) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: no rendering context is current on this thread.", call);
    SetLastError(ERROR_INVALID_OPERATION);
    return false;
  }
  if (count == 0) return true;
  // List 0 does not exist: glNewList would fail and every glyph command would
  // then be executed instead of compiled.
  if (listBase == 0 || listBase > 0xFFFFFFFFu - count) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: display lists %u + %u do not exist.", call, listBase, count);
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  GLint compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  if (compiling != 0) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: called while display list %d is being compiled.", call,
          compiling);
    SetLastError(ERROR_INVALID_OPERATION);
    return false;
  }
  return true;
}

bool validRange(const char* call, DWORD first, DWORD count) {
  if (first >= kCodeLimit || count > kCodeLimit - first) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: character codes %u + %u are out of range.", call, first, count);
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                         DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
  (void)iOutPrecision;
  (void)iClipPrecision;
  if (cWeight < 0 || cWeight > 1000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_unique<FontRecord>();
  f->height = cHeight;
  f->width = cWidth < 0 ? (cWidth == INT_MIN ? INT_MAX : -cWidth) : cWidth;
  f->escapement = cEscapement;
  f->orientation = cOrientation;
  f->weight = cWeight;
  f->italic = bItalic != 0;
  f->underline = bUnderline != 0;
  f->strikeOut = bStrikeOut != 0;
  f->charSet = iCharSet;
  f->quality = iQuality;
  f->pitchAndFamily = iPitchAndFamily;
  // Face names hold at most 31 characters, as a LOGFONT's.
  if (pszFaceName) f->faceName.assign(pszFaceName, strnlen(pszFaceName, 31));

  FontGuard guard(fontLock());
  if (!openFace(f.get())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  f->handle = reinterpret_cast<HFONT>(newHandleValue());
  HFONT handle = f->handle;
  fonts()[handle] = std::move(f);
  return handle;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  FontGuard guard(fontLock());
  if (!validDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FontRecord* font = findFont(h);
  if (!font) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: SelectObject: %p is not a font; only fonts can be selected.", h);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  auto it = selections().find(hdc);
  if (it != selections().end()) {
    previous = it->second;
  } else if (FontRecord* stock = stockFont()) {
    previous = stock->handle;
  }
  selections()[hdc] = font->handle;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  FontGuard guard(fontLock());
  if (isStockBrush(ho)) return TRUE;
  FontRecord* font = findFont(ho);
  if (!font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (font->stock) return TRUE;
  if (selectedAnywhere(font->handle)) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: DeleteObject: font %p is still selected into a device context.", ho);
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  closeFace(font);
  fonts().erase(font->handle);
  return TRUE;
}

int WINAPI qnPlatformGetFontFile(HFONT font, char* path, int size) {
  FontGuard guard(fontLock());
  FontRecord* f = findFont(font);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const int length = static_cast<int>(f->file.size());
  if (path && size > length) std::memcpy(path, f->file.c_str(), f->file.size() + 1);
  return length;
}
