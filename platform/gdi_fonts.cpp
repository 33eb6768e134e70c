// GDI fonts over fontconfig and FreeType, and the WGL calls that compile a
// font's glyphs into OpenGL display lists (win32_fonts.h says what is and is
// not supported).
//
// Fonts and device-context selections live in tables of their own, under a
// lock of their own: font work never waits on the window tables except for
// the short look-up that validates a device context (always taken second).
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_SYNTHESIS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/platform_internal.h"

namespace qnPlatformInternal {

namespace {

// The size a font gets when it asks for height 0.
const int kDefaultCellHeight = 16;
// Curves are cut finer than this (em units) when the caller gives no deviation.
const double kDefaultDeviation = 1.0 / 256.0;
// Highest code point plus one that a glyph range may reach.
const DWORD kCodeLimit = 0x110000;
// Largest em, in pixels, a bitmap font is rendered at: far beyond any text,
// and well inside what FreeType and glBitmap take.
const double kMaxPixelSize = 4096.0;

struct FontRecord {
  HFONT handle = nullptr;
  bool stock = false;
  // What CreateFontA was given.
  int height = 0;
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = 0;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  DWORD charSet = ANSI_CHARSET;
  DWORD quality = DEFAULT_QUALITY;
  DWORD pitchAndFamily = DEFAULT_PITCH;
  std::string faceName;
  // What fontconfig chose for it.
  std::string file;
  int faceIndex = 0;
  bool embolden = false;   // fontconfig synthesises a bold the face lacks
  bool hasMatrix = false;  // ... and an oblique, as a shear
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  FT_Face face = nullptr;
};

std::mutex& fontLock() {
  static std::mutex lock;
  return lock;
}
typedef std::lock_guard<std::mutex> FontGuard;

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

FontRecord* findFont(HGDIOBJ h) {
  auto it = fonts().find(static_cast<HFONT>(h));
  return it == fonts().end() ? nullptr : it->second.get();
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

// --- character codes -------------------------------------------------------

// Windows-1252 from 0x80 to 0x9F; 0 where the code page leaves a hole.
const unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The face's glyph for a character code of the "A" calls; 0, the face's
// missing-glyph shape, when it has none.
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

// --- GL state around list compilation ----------------------------------------

// Checks what list compilation needs from the calling thread; false with the
// error set and a trace naming the call otherwise.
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

// glBitmap reads client memory with the unpack state in force, or from a
// bound pixel-unpack buffer: both are set to plain memory while lists compile.
class BitmapUnpackScope {
 public:
  BitmapUnpackScope() {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint buffer = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    if (buffer != 0) {
      m_bindBuffer = reinterpret_cast<BindBuffer>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glBindBuffer")));
      if (m_bindBuffer) {
        m_buffer = static_cast<GLuint>(buffer);
        m_bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      }
    }
  }
  ~BitmapUnpackScope() {
    if (m_buffer) m_bindBuffer(GL_PIXEL_UNPACK_BUFFER, m_buffer);
    glPopClientAttrib();
  }
  BitmapUnpackScope(const BitmapUnpackScope&) = delete;
  BitmapUnpackScope& operator=(const BitmapUnpackScope&) = delete;

 private:
  typedef void (*BindBuffer)(GLenum, GLuint);
  BindBuffer m_bindBuffer = nullptr;
  GLuint m_buffer = 0;
};

// --- bitmaps -------------------------------------------------------------------

bool setPixelSize(const FontRecord& f) {
  FT_Face face = f.face;
  if (!FT_IS_SCALABLE(face)) return face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0;
  const double unitsPerEm = face->units_per_EM;
  double em = 0.0;
  if (f.height < 0) {
    em = -static_cast<double>(f.height);
  } else {
    // A cell height covers the ascent and descent Windows uses for the face.
    const int cell = f.height > 0 ? f.height : kDefaultCellHeight;
    double ascent = face->ascender, descent = -face->descender;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    em = ascent + descent > 0 ? cell * unitsPerEm / (ascent + descent) : cell;
  }
  double emWide = em;
  if (f.width > 0) {
    // The width asked for is the face's average character width.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) emWide = f.width * unitsPerEm / os2->xAvgCharWidth;
  }
  if (em > kMaxPixelSize || emWide > kMaxPixelSize) return false;
  FT_Size_RequestRec request;
  request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.width = std::max<FT_Long>(64, std::lround(emWide * 64.0));
  request.height = std::max<FT_Long>(64, std::lround(em * 64.0));
  request.horiResolution = 0;
  request.vertResolution = 0;
  return FT_Request_Size(face, &request) == 0;
}

// One glyph as glBitmap takes it: rows bottom-up, one bit a pixel, MSB first.
struct GlyphBitmap {
  int width = 0, height = 0;
  float xorig = 0.0f, yorig = 0.0f;
  float xmove = 0.0f, ymove = 0.0f;
  std::vector<GLubyte> bits;
};

bool renderBitmap(const FontRecord& f, DWORD code, GlyphBitmap* out) {
  FT_Face face = f.face;
  FT_GlyphSlot slot = face->glyph;
  if (FT_Load_Glyph(face, glyphIndexOf(f, code), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (f.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;

  const FT_Bitmap& bitmap = slot->bitmap;
  out->xmove = static_cast<float>((slot->advance.x + 32) >> 6);
  out->ymove = static_cast<float>((slot->advance.y + 32) >> 6);
  const int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
  if (width == 0 || height == 0 || !bitmap.buffer) {
    // A blank glyph still has to move the raster position, and a bitmap of
    // no pixels in a display list may not (it is dropped as empty): one
    // clear pixel carries the advance instead.
    out->width = out->height = 1;
    out->bits.assign(1, 0);
    return true;
  }
  const int stride = (width + 7) / 8;
  out->width = width;
  out->height = height;
  out->xorig = static_cast<float>(-slot->bitmap_left);
  out->yorig = static_cast<float>(height - slot->bitmap_top);
  out->bits.assign(static_cast<size_t>(stride) * height, 0);
  for (int row = 0; row < height; ++row) {
    const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    GLubyte* dst = &out->bits[static_cast<size_t>(height - 1 - row) * stride];
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      std::memcpy(dst, src, static_cast<size_t>(stride));
      continue;
    }
    // Strikes of bitmap-only faces may be grey or colour: half coverage is ink.
    for (int x = 0; x < width; ++x) {
      unsigned value = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        value = src[x];
      else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
        value = src[x * 4 + 3];
      if (value >= 128) dst[x / 8] |= static_cast<GLubyte>(0x80 >> (x % 8));
    }
  }
  return true;
}

// --- outlines ------------------------------------------------------------------

typedef std::array<double, 3> Point;
typedef std::vector<Point> Contour;

// Turns a glyph outline into closed polylines in em units.
class OutlineFlattener {
 public:
  OutlineFlattener(double scale, double deviation) : m_scale(scale), m_deviation(deviation) {}

  bool flatten(FT_Outline* outline, std::vector<Contour>* contours) {
    m_contours = contours;
    FT_Outline_Funcs funcs;
    funcs.move_to = &OutlineFlattener::moveTo;
    funcs.line_to = &OutlineFlattener::lineTo;
    funcs.conic_to = &OutlineFlattener::conicTo;
    funcs.cubic_to = &OutlineFlattener::cubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    const bool ok = FT_Outline_Decompose(outline, &funcs, this) == 0;
    closeContour();
    return ok;
  }

 private:
  static OutlineFlattener* self(void* user) { return static_cast<OutlineFlattener*>(user); }
  Point at(const FT_Vector* v) const { return Point{v->x * m_scale, v->y * m_scale, 0.0}; }

  void add(const Point& p) {
    Contour& c = m_contours->back();
    if (!c.empty() && c.back()[0] == p[0] && c.back()[1] == p[1]) return;
    c.push_back(p);
  }

  void closeContour() {
    if (m_contours->empty()) return;
    Contour& c = m_contours->back();
    // The outline repeats its start point to close the contour.
    while (c.size() > 1 && c.back()[0] == c.front()[0] && c.back()[1] == c.front()[1]) c.pop_back();
    if (c.size() < 3) m_contours->pop_back();
  }

  // Segments needed so that no chord strays further than the deviation from
  // a curve whose second difference is |d|: the chord error of a quadratic
  // piece of parameter length h is h^2 |d| / 4 (a cubic's is bounded by 3/4).
  int segmentsFor(double dx, double dy, double factor) const {
    const double n = std::ceil(std::sqrt(factor * std::hypot(dx, dy) / m_deviation));
    return std::clamp(static_cast<int>(n), 1, 64);
  }

  static int moveTo(const FT_Vector* to, void* user) {
    OutlineFlattener* s = self(user);
    s->closeContour();
    s->m_contours->emplace_back();
    s->m_current = s->at(to);
    s->add(s->m_current);
    return 0;
  }

  static int lineTo(const FT_Vector* to, void* user) {
    OutlineFlattener* s = self(user);
    s->m_current = s->at(to);
    s->add(s->m_current);
    return 0;
  }

  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineFlattener* s = self(user);
    const Point p0 = s->m_current, p1 = s->at(control), p2 = s->at(to);
    const int n = s->segmentsFor(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1], 0.25);
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1.0 - t;
      s->add(Point{u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1],
                   0.0});
    }
    s->m_current = p2;
    return 0;
  }

  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineFlattener* s = self(user);
    const Point p0 = s->m_current, p1 = s->at(c1), p2 = s->at(c2), p3 = s->at(to);
    const double dx = std::max(std::fabs(p0[0] - 2 * p1[0] + p2[0]), std::fabs(p1[0] - 2 * p2[0] + p3[0]));
    const double dy = std::max(std::fabs(p0[1] - 2 * p1[1] + p2[1]), std::fabs(p1[1] - 2 * p2[1] + p3[1]));
    const int n = s->segmentsFor(dx, dy, 0.75);
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1.0 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      s->add(Point{a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1], 0.0});
    }
    s->m_current = p3;
    return 0;
  }

  double m_scale;
  double m_deviation;
  std::vector<Contour>* m_contours = nullptr;
  Point m_current{0.0, 0.0, 0.0};
};

// Triangulates the filled area of a set of contours (non-zero winding, as
// TrueType and CFF outlines are both filled) with GLU's tessellator.
class Triangulator {
 public:
  Triangulator() : m_tess(gluNewTess()) {
    if (!m_tess) return;
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(m_tess, 0.0, 0.0, 1.0);
    gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Triangulator::begin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Triangulator::vertex));
    gluTessCallback(m_tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Triangulator::end));
    gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Triangulator::combine));
    gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Triangulator::error));
    // With an edge-flag callback the tessellator hands out separate
    // triangles only, never fans or strips.
    gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&Triangulator::edgeFlag));
  }
  ~Triangulator() {
    if (m_tess) gluDeleteTess(m_tess);
  }
  Triangulator(const Triangulator&) = delete;
  Triangulator& operator=(const Triangulator&) = delete;

  bool ready() const { return m_tess != nullptr; }

  // Every triangle counter-clockwise seen from +z; false on a GLU error.
  bool run(std::vector<Contour>& contours, std::vector<Point>* triangles) {
    m_triangles.clear();
    m_extra.clear();
    m_failed = false;
    gluTessBeginPolygon(m_tess, this);
    for (Contour& contour : contours) {
      gluTessBeginContour(m_tess);
      for (Point& p : contour) gluTessVertex(m_tess, p.data(), p.data());
      gluTessEndContour(m_tess);
    }
    gluTessEndPolygon(m_tess);
    if (m_failed) return false;
    for (size_t i = 0; i + 2 < m_triangles.size(); i += 3) {
      const Point &a = m_triangles[i], &b = m_triangles[i + 1], &c = m_triangles[i + 2];
      const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
      if (area < 0.0) std::swap(m_triangles[i + 1], m_triangles[i + 2]);
    }
    *triangles = m_triangles;
    return true;
  }

 private:
  static void APIENTRY begin(GLenum, void*) {}
  static void APIENTRY end(void*) {}
  static void APIENTRY edgeFlag(GLboolean, void*) {}
  static void APIENTRY vertex(void* data, void* user) {
    const double* v = static_cast<const double*>(data);
    static_cast<Triangulator*>(user)->m_triangles.push_back(Point{v[0], v[1], v[2]});
  }
  static void APIENTRY combine(GLdouble coords[3], void* /*vertexData*/[4], GLfloat /*weight*/[4], void** out,
                               void* user) {
    Triangulator* self = static_cast<Triangulator*>(user);
    self->m_extra.push_back(Point{coords[0], coords[1], coords[2]});
    *out = self->m_extra.back().data();
  }
  static void APIENTRY error(GLenum, void* user) { static_cast<Triangulator*>(user)->m_failed = true; }

  GLUtesselator* m_tess;
  std::vector<Point> m_triangles;
  std::deque<Point> m_extra;  // vertices made at intersections; must not move
  bool m_failed = false;
};

struct GlyphOutline {
  std::vector<Contour> contours;
  std::vector<Point> triangles;
  bool fillOnRight = true;  // TrueType contours keep the filled area on their right
  GLYPHMETRICSFLOAT metrics{};
};

bool loadOutline(const FontRecord& f, DWORD code, double deviation, bool polygons, Triangulator* triangulator,
                 GlyphOutline* out) {
  FT_Face face = f.face;
  FT_GlyphSlot slot = face->glyph;
  if (FT_Load_Glyph(face, glyphIndexOf(f, code), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return false;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

  FT_Outline* outline = &slot->outline;
  FT_Vector advance{slot->metrics.horiAdvance, 0};
  if (f.embolden) {
    // The same strength FreeType gives a synthetic bold, in font units.
    const FT_Pos strength = face->units_per_EM / 24;
    FT_Outline_EmboldenXY(outline, strength, strength);
    advance.x += strength;
  }
  if (f.hasMatrix) {
    FT_Outline_Transform(outline, &f.matrix);
    FT_Vector_Transform(&advance, &f.matrix);
  }
  const double scale = 1.0 / face->units_per_EM;

  GLYPHMETRICSFLOAT& m = out->metrics;
  m.gmfCellIncX = static_cast<float>(advance.x * scale);
  m.gmfCellIncY = static_cast<float>(advance.y * scale);
  if (outline->n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_BBox(outline, &box);
    m.gmfBlackBoxX = static_cast<float>((box.xMax - box.xMin) * scale);
    m.gmfBlackBoxY = static_cast<float>((box.yMax - box.yMin) * scale);
    m.gmfptGlyphOrigin.x = static_cast<float>(box.xMin * scale);
    m.gmfptGlyphOrigin.y = static_cast<float>(box.yMax * scale);
  }
  out->fillOnRight = FT_Outline_Get_Orientation(outline) != FT_ORIENTATION_POSTSCRIPT;

  OutlineFlattener flattener(scale, deviation);
  if (!flattener.flatten(outline, &out->contours)) return false;
  if (polygons && !out->contours.empty()) return triangulator->run(out->contours, &out->triangles);
  return true;
}

void emitTriangles(const std::vector<Point>& triangles, double z, bool back) {
  glNormal3f(0.0f, 0.0f, back ? -1.0f : 1.0f);
  glBegin(GL_TRIANGLES);
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    // Seen from behind, the back face turns the other way round.
    const Point& a = triangles[i];
    const Point& b = triangles[back ? i + 2 : i + 1];
    const Point& c = triangles[back ? i + 1 : i + 2];
    glVertex3d(a[0], a[1], z);
    glVertex3d(b[0], b[1], z);
    glVertex3d(c[0], c[1], z);
  }
  glEnd();
}

void emitSides(const GlyphOutline& g, double depth) {
  glBegin(GL_QUADS);
  for (const Contour& c : g.contours) {
    for (size_t i = 0; i < c.size(); ++i) {
      const Point& a = c[i];
      const Point& b = c[(i + 1) % c.size()];
      const double dx = b[0] - a[0], dy = b[1] - a[1];
      const double length = std::hypot(dx, dy);
      if (length == 0.0) continue;
      // Outward is away from the filled side; the quad turns
      // counter-clockwise when seen from there.
      const double nx = (g.fillOnRight ? -dy : dy) / length, ny = (g.fillOnRight ? dx : -dx) / length;
      glNormal3d(nx, ny, 0.0);
      if (g.fillOnRight) {
        glVertex3d(a[0], a[1], 0.0);
        glVertex3d(b[0], b[1], 0.0);
        glVertex3d(b[0], b[1], -depth);
        glVertex3d(a[0], a[1], -depth);
      } else {
        glVertex3d(a[0], a[1], 0.0);
        glVertex3d(a[0], a[1], -depth);
        glVertex3d(b[0], b[1], -depth);
        glVertex3d(b[0], b[1], 0.0);
      }
    }
  }
  glEnd();
}

void emitContours(const GlyphOutline& g, double z) {
  for (const Contour& c : g.contours) {
    glBegin(GL_LINE_LOOP);
    for (const Point& p : c) glVertex3d(p[0], p[1], z);
    glEnd();
  }
}

}  // namespace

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

BOOL WINAPI wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase) {
  static const char* const kCall = "wglUseFontBitmapsA";
  FontGuard guard(fontLock());
  FontRecord* font = selectedFont(hdc);
  if (!font) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: %p is not a device context.", kCall, static_cast<void*>(hdc));
    return FALSE;
  }
  if (!validRange(kCall, first, count) || !readyToCompile(kCall, count, listBase)) return FALSE;
  if (count == 0) return TRUE;
  if (!setPixelSize(*font)) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: \"%s\" cannot be scaled to height %d.", kCall, font->file.c_str(),
          font->height);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FT_Set_Transform(font->face, font->hasMatrix ? &font->matrix : nullptr, nullptr);

  int failures = 0;
  {
    BitmapUnpackScope unpack;
    GlyphBitmap glyph;
    for (DWORD i = 0; i < count; ++i) {
      if (!renderBitmap(*font, first + i, &glyph)) {
        // The list still exists, and still takes its place in a string.
        ++failures;
        glyph = GlyphBitmap();
        glyph.width = glyph.height = 1;
        glyph.bits.assign(1, 0);
      }
      glNewList(listBase + i, GL_COMPILE);
      glBitmap(glyph.width, glyph.height, glyph.xorig, glyph.yorig, glyph.xmove, glyph.ymove, glyph.bits.data());
      glEndList();
    }
  }
  FT_Set_Transform(font->face, nullptr, nullptr);
  if (failures > 0) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: FreeType could not render %d of %u glyphs of \"%s\".", kCall,
          failures, count, font->file.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation, FLOAT extrusion,
                                int format, LPGLYPHMETRICSFLOAT lpgmf) {
  static const char* const kCall = "wglUseFontOutlinesA";
  FontGuard guard(fontLock());
  FontRecord* font = selectedFont(hdc);
  if (!font) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: %p is not a device context.", kCall, static_cast<void*>(hdc));
    return FALSE;
  }
  if (format != WGL_FONT_LINES && format != WGL_FONT_POLYGONS) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: unknown format %d.", kCall, format);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!std::isfinite(deviation) || !std::isfinite(extrusion) || extrusion < 0.0f) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: deviation %g and extrusion %g are not usable.", kCall,
          static_cast<double>(deviation), static_cast<double>(extrusion));
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!validRange(kCall, first, count) || !readyToCompile(kCall, count, listBase)) return FALSE;
  if (count == 0) return TRUE;
  if (!FT_IS_SCALABLE(font->face)) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: \"%s\" has no outlines.", kCall, font->file.c_str());
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool polygons = format == WGL_FONT_POLYGONS;
  Triangulator triangulator;
  if (polygons && !triangulator.ready()) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: GLU has no tessellator to give.", kCall);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const double maxDeviation = deviation > 0.0f ? deviation : kDefaultDeviation;
  const double depth = extrusion;

  int failures = 0;
  for (DWORD i = 0; i < count; ++i) {
    GlyphOutline glyph;
    if (!loadOutline(*font, first + i, maxDeviation, polygons, &triangulator, &glyph)) {
      // Keep the advance when the glyph loaded but could not be triangulated.
      ++failures;
      glyph.contours.clear();
      glyph.triangles.clear();
    }
    glNewList(listBase + i, GL_COMPILE);
    if (polygons) {
      if (!glyph.triangles.empty()) {
        emitTriangles(glyph.triangles, 0.0, false);
        if (depth != 0.0) emitTriangles(glyph.triangles, -depth, true);
      }
      if (depth != 0.0 && !glyph.contours.empty()) emitSides(glyph, depth);
    } else {
      emitContours(glyph, 0.0);
      if (depth != 0.0) emitContours(glyph, -depth);
    }
    glTranslatef(glyph.metrics.gmfCellIncX, glyph.metrics.gmfCellIncY, 0.0f);
    glEndList();
    if (lpgmf) lpgmf[i] = glyph.metrics;
  }
  if (failures > 0) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: %s: %d of %u glyphs of \"%s\" have no usable outline.", kCall,
          failures, count, font->file.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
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
