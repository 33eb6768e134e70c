// wglUseFontOutlinesA over FreeType and GLU: each glyph outline of the font
// selected into the device context is flattened into polylines (within the
// caller's deviation) and compiled into a display list, as line loops or as
// triangles from GLU's tessellator, optionally extruded along -z, and ending
// with a move by the glyph's advance. The fonts themselves are gdi_fonts.cpp's.
#include <GL/gl.h>
#include <GL/glu.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "platform/gdi_fonts_internal.h"
#include "platform/platform_internal.h"

namespace qnPlatformInternal {

namespace {

// Curves are cut finer than this (em units) when the caller gives no deviation.
const double kDefaultDeviation = 1.0 / 256.0;

// The third coordinate is 0 for the points the flattener makes. It is kept because GLU's
// tessellator reads three doubles for each vertex, so the array's data can be handed to it
// directly.
typedef std::array<double, 3> Point;
typedef std::vector<Point> Contour;

// Turns a glyph outline into closed polylines in em units.
class OutlineFlattener {
 public:
  // The scale takes font units to em units, so the deviation must be in em units too. It must be
  // above zero, as segmentsFor divides by it.
  OutlineFlattener(double scale, double deviation) : m_scale(scale), m_deviation(deviation) {}

  // FreeType walks the outline and calls the four callbacks with this object as their user
  // pointer. Each move closes the contour before it; the last contour has no move after it and is
  // closed here. The vector should be empty on entry, because closeContour would take a leftover
  // last contour for its own.
  bool flatten(FT_Outline* outline, std::vector<Contour>* contours) {
    m_contours = contours;
    FT_Outline_Funcs funcs;
    funcs.move_to = &OutlineFlattener::moveTo;
    funcs.line_to = &OutlineFlattener::lineTo;
    funcs.conic_to = &OutlineFlattener::conicTo;
    funcs.cubic_to = &OutlineFlattener::cubicTo;
    // With shift and delta at zero the callbacks get the coordinates unchanged, which leaves at()
    // as the one place where they are scaled.
    funcs.shift = 0;
    funcs.delta = 0;
    const bool ok = FT_Outline_Decompose(outline, &funcs, this) == 0;
    closeContour();
    return ok;
  }

 private:
  static OutlineFlattener* self(void* user) { return static_cast<OutlineFlattener*>(user); }
  Point at(const FT_Vector* v) const { return Point{v->x * m_scale, v->y * m_scale, 0.0}; }

  // Skips a point equal to the one before it, so that no zero-length edge enters the contour. It
  // needs an open contour, which moveTo has made by the time a line or curve arrives.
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
    // Fewer than three distinct points enclose no area, so the contour is dropped, for line output
    // as well as for polygons.
    if (c.size() < 3) m_contours->pop_back();
  }

  // Segments needed so that no chord strays further than the deviation from
  // a curve whose second difference is |d|: the chord error of a quadratic
  // piece of parameter length h is h^2 |d| / 4 (a cubic's is bounded by 3/4).
  int segmentsFor(double dx, double dy, double factor) const {
    // With a second difference of 0.25 em, factor 0.25 and a deviation of 1/256, this is sqrt(16)
    // = 4 segments. A curve that is really an evenly divided straight line gives 0, which the
    // clamp raises to 1 so that its end point is still added. The cap of 64 can leave a very small
    // deviation unmet.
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
    // Counting starts at 1 because the start point is already in the contour. At i = n, t is
    // exactly 1 and u exactly 0, so the last point equals the scaled end point bit for bit; the ==
    // tests in add and closeContour depend on that.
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
    // A cubic's second derivative runs linearly between its two second differences. Taking the
    // larger of them for x and for y separately gives a bound for the whole curve, at the price of
    // a few segments too many at times.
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
  // Borrowed from the caller of flatten, which must keep the vector alive until the walk is over.
  std::vector<Contour>* m_contours = nullptr;
  // The pen position. FreeType passes a curve's control and end points but not its start, so each
  // callback leaves its end point here for the next one.
  Point m_current{0.0, 0.0, 0.0};
};

// Triangulates the filled area of a set of contours (non-zero winding, as
// TrueType and CFF outlines are both filled) with GLU's tessellator.
class Triangulator {
 public:
  // Creates the tessellator and registers the callbacks once; run then reuses them for glyph after
  // glyph. When GLU returns none, the object stays empty and ready() tells the caller not to call
  // run.
  Triangulator() : m_tess(gluNewTess()) {
    if (!m_tess) return;
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // Giving the plane's normal spares GLU from working it out from the points, where the sign
    // could differ from glyph to glyph.
    gluTessNormal(m_tess, 0.0, 0.0, 1.0);
    // The _DATA forms of the callbacks also receive the pointer given to gluTessBeginPolygon,
    // which is how the static functions reach their object.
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
  // A copy would delete the same tessellator a second time.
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
      // The point is passed twice: as the coordinates to tessellate and as the data that the
      // vertex callback gets back. GLU keeps the second pointer until the polygon ends, so the
      // contours must not change before gluTessEndPolygon.
      for (Point& p : contour) gluTessVertex(m_tess, p.data(), p.data());
      gluTessEndContour(m_tess);
    }
    gluTessEndPolygon(m_tess);
    if (m_failed) return false;
    for (size_t i = 0; i + 2 < m_triangles.size(); i += 3) {
      const Point &a = m_triangles[i], &b = m_triangles[i + 1], &c = m_triangles[i + 2];
      // Twice the signed area. For (0,0), (0,1), (1,0) it is 0 * 0 - 1 * 1 = -1, so the last two
      // corners are swapped and the triangle turns counter-clockwise.
      const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
      if (area < 0.0) std::swap(m_triangles[i + 1], m_triangles[i + 2]);
    }
    *triangles = m_triangles;
    return true;
  }

 private:
  // The mode can be ignored, since the edge-flag callback restricts GLU to separate triangles and
  // every three vertices form one.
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
    // GLU keeps the address of this new vertex and passes it to the vertex callback later. A
    // deque's push_back leaves existing elements where they are, whereas a growing vector would
    // move them.
    self->m_extra.push_back(Point{coords[0], coords[1], coords[2]});
    *out = self->m_extra.back().data();
  }
  // GLU reports errors from inside its own calls, so the callback just sets a flag, which run
  // reads once the polygon has ended.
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

// Fills the metrics before flattening and tessellating, so a failure in those later steps still
// leaves a valid advance in out. The face must be scalable, because units_per_EM is the divisor of
// the scale. The triangulator is used only when polygons is set.
bool loadOutline(const FontRecord& f, DWORD code, double deviation, bool polygons, Triangulator* triangulator,
                 GlyphOutline* out) {
  FT_Face face = f.face;
  FT_GlyphSlot slot = face->glyph;
  // FT_LOAD_NO_SCALE delivers the outline and metrics in font units, independent of the pixel size
  // the face is set to.
  if (FT_Load_Glyph(face, glyphIndexOf(f, code), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return false;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

  FT_Outline* outline = &slot->outline;
  FT_Vector advance{slot->metrics.horiAdvance, 0};
  if (f.embolden) {
    // The same strength FreeType gives a synthetic bold, in font units.
    const FT_Pos strength = face->units_per_EM / 24;
    FT_Outline_EmboldenXY(outline, strength, strength);
    // The emboldened outline is wider by the strength, so the advance grows with it: 2048 units
    // per em give 2048 / 24 = 85 units.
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
  // A blank glyph such as a space has no points. Its box and origin stay zero, and its advance is
  // set all the same.
  if (outline->n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_BBox(outline, &box);
    m.gmfBlackBoxX = static_cast<float>((box.xMax - box.xMin) * scale);
    m.gmfBlackBoxY = static_cast<float>((box.yMax - box.yMin) * scale);
    m.gmfptGlyphOrigin.x = static_cast<float>(box.xMin * scale);
    m.gmfptGlyphOrigin.y = static_cast<float>(box.yMax * scale);
  }
  // Asked after the matrix has been applied, since a mirroring transform would reverse the
  // direction of the contours.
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

// Builds one wall quad for each contour edge, from z = 0 back to -depth. The contours of holes run
// the other way round, so the same side rule makes their walls face into the hole.
void emitSides(const GlyphOutline& g, double depth) {
  glBegin(GL_QUADS);
  for (const Contour& c : g.contours) {
    for (size_t i = 0; i < c.size(); ++i) {
      const Point& a = c[i];
      // The modulo joins the last point to the first, because closeContour removed the repeated
      // start point.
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

// Checks the arguments first, then compiles one list for each code. A glyph that fails does not
// stop the loop: its list holds the move alone, and the call returns FALSE at the end with the
// other lists usable.
BOOL WINAPI wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation, FLOAT extrusion,
                                int format, LPGLYPHMETRICSFLOAT lpgmf) {
  static const char* const kCall = "wglUseFontOutlinesA";
  // Held for the whole call, because every glyph is loaded into the one slot of the font's face
  // and each load overwrites the last.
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
      // An outline may have been flattened before the triangulation failed. Clearing it keeps
      // emitSides from drawing walls without faces.
      glyph.contours.clear();
      glyph.triangles.clear();
    }
    // The list is opened only after the glyph's work is done, so no failure can leave one open.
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
    // Written for failed glyphs too: zeros when the glyph did not load, otherwise the metrics
    // found before the failure.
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
