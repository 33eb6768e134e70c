// GDI fonts resolved by fontconfig, and their glyphs compiled into display
// lists on the real Mesa driver: bitmap lists drawn at the raster position,
// outline lists drawn as polygons seen from every side.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl_test_window.h"

using namespace qnPlatformTest;

namespace {

HFONT makeFont(const char* face, int height = -16, int weight = FW_BOLD, DWORD pitchAndFamily = 0) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                     ANTIALIASED_QUALITY, pitchAndFamily, face);
}

std::string fontFile(HFONT font) {
  char path[512] = {};
  const int length = qnPlatformGetFontFile(font, path, sizeof(path));
  if (length <= 0 || length >= static_cast<int>(sizeof(path))) return std::string();
  std::string s(path);
  return s.substr(s.find_last_of('/') + 1);
}

// Where something other than the clear colour was drawn.
struct Ink {
  int pixels = 0;
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  int height() const { return pixels ? maxY - minY + 1 : 0; }
  int width() const { return pixels ? maxX - minX + 1 : 0; }
};

Ink readInk(int width, int height) {
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Ink ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      ++ink.pixels;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
    }
  }
  return ink;
}

// A GL window with a font selected into its device context; window pixels
// map one to one onto the projection.
class FontWindow : public ::testing::Test {
 protected:
  static const int kWidth = 160;
  static const int kHeight = 96;

  void SetUp() override {
    ASSERT_TRUE(w.create(::testing::UnitTest::GetInstance()->current_test_info()->name(), kWidth, kHeight));
    ASSERT_TRUE(w.makeCurrent());
    glViewport(0, 0, kWidth, kHeight);
    pixelProjection();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
  }

  void TearDown() override {
    for (HFONT font : m_fonts) {
      SelectObject(w.dc, m_stock);
      DeleteObject(font);
    }
  }

  static void pixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // Selects a new font into the window's device context.
  HFONT use(const char* face, int height = -16, int weight = FW_BOLD) {
    HFONT font = makeFont(face, height, weight);
    EXPECT_NE(font, nullptr);
    HGDIOBJ previous = SelectObject(w.dc, font);
    if (!m_stock) m_stock = previous;
    m_fonts.push_back(font);
    return font;
  }

  GLuint bitmapLists(const char* face = "Verdana", int height = -16) {
    use(face, height);
    const GLuint base = glGenLists(256);
    EXPECT_TRUE(wglUseFontBitmapsA(w.dc, 0, 256, base));
    return base;
  }

  // Draws text through the lists at a raster position; returns how far the
  // raster position moved.
  static float drawBitmapText(GLuint base, const char* text, int x, int y) {
    glRasterPos2i(x, y);
    GLfloat before[4], after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    glListBase(base);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    return after[0] - before[0];
  }

  GLWindow w;
  HGDIOBJ m_stock = nullptr;
  std::vector<HFONT> m_fonts;
};

// --- fonts and device contexts -------------------------------------------------

TEST(GdiFonts, FontconfigResolvesFaceWeightAndPitch) {
  struct Case {
    const char* face;
    int weight;
    DWORD pitchAndFamily;
    const char* file;
  } cases[] = {
      {"Verdana", FW_BOLD, 0, "DejaVuSans-Bold.ttf"},  // missing on Linux: the metric-alike family
      {"Verdana", FW_NORMAL, 0, "DejaVuSans.ttf"},
      {"DejaVu Serif", FW_BOLD, 0, "DejaVuSerif-Bold.ttf"},
      {"", FW_NORMAL, FIXED_PITCH | FF_MODERN, "DejaVuSansMono.ttf"},
      {"No Such Face At All", FW_DONTCARE, 0, "DejaVuSans.ttf"},
  };
  for (const Case& c : cases) {
    HFONT font = makeFont(c.face, -16, c.weight, c.pitchAndFamily);
    ASSERT_NE(font, nullptr) << c.face;
    EXPECT_EQ(fontFile(font), c.file) << c.face << " weight " << c.weight;
    EXPECT_TRUE(DeleteObject(font));
  }
  EXPECT_EQ(CreateFontA(-16, 0, 0, 0, 1001, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GdiFonts, SelectionAndDeletionFollowGdiRules) {
  HWND hwnd = createTestWindow("FontSelection", 32, 32);
  ASSERT_NE(hwnd, nullptr);
  HDC dc = GetDC(hwnd);
  HFONT a = makeFont("Verdana");
  HFONT b = makeFont("Verdana", 20, FW_NORMAL);
  ASSERT_TRUE(a && b);

  // A device context starts with a font of its own, which can be selected back.
  HGDIOBJ stock = SelectObject(dc, a);
  ASSERT_NE(stock, nullptr);
  EXPECT_NE(stock, static_cast<HGDIOBJ>(a));
  EXPECT_EQ(SelectObject(dc, b), static_cast<HGDIOBJ>(a));
  // A selected font cannot go; once replaced it can, once.
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(SelectObject(dc, stock), static_cast<HGDIOBJ>(b));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The built-in font needs no deleting, and stays usable.
  EXPECT_TRUE(DeleteObject(stock));
  EXPECT_EQ(SelectObject(dc, a), stock);

  // Refusals: bad device context, objects that are not fonts.
  EXPECT_EQ(SelectObject(nullptr, a), nullptr);
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(0x1234), a), nullptr);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), nullptr);
  EXPECT_EQ(SelectObject(dc, b), nullptr);  // deleted
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(qnPlatformGetFontFile(b, nullptr, 0), 0);

  // The window's end releases what its device context held.
  EXPECT_FALSE(DeleteObject(a));
  DestroyWindow(hwnd);
  EXPECT_TRUE(DeleteObject(a));
}

// --- bitmap lists --------------------------------------------------------------

TEST_F(FontWindow, BitmapListsDrawOnTheBaselineAndAdvance) {
  const GLuint base = bitmapLists();
  glClear(GL_COLOR_BUFFER_BIT);
  const float advance = drawBitmapText(base, "HH", 10, 20);
  const Ink ink = readInk(kWidth, kHeight);
  // DejaVu Sans Bold: capitals stand 0.73 em tall on the baseline.
  EXPECT_EQ(ink.minY, 20);
  EXPECT_NEAR(ink.height(), 12, 1);
  EXPECT_NEAR(ink.minX, 11, 1);
  EXPECT_GT(advance, ink.width() - 3);
  EXPECT_LT(advance, ink.width() + 6);

  // Each glyph moves the raster position by its own advance, blank ones too.
  struct Case {
    const char* text;
    bool inked;
  } cases[] = {{"W", true}, {"i", true}, {" ", false}, {"\x80", true} /* the euro sign */};
  float widths[4] = {};
  for (int i = 0; i < 4; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    widths[i] = drawBitmapText(base, cases[i].text, 10, 20);
    EXPECT_GT(widths[i], 0.0f) << cases[i].text;
    EXPECT_EQ(readInk(kWidth, kHeight).pixels > 0, cases[i].inked) << cases[i].text;
  }
  EXPECT_GT(widths[0], 2 * widths[1]);
  EXPECT_FLOAT_EQ(drawBitmapText(base, "W W", 10, 20), 2 * widths[0] + widths[2]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontWindow, NegativeHeightIsTheEmAndPositiveTheCell) {
  const GLuint em = bitmapLists("Verdana", -32);
  const GLuint cell = bitmapLists("Verdana", 32);
  glClear(GL_COLOR_BUFFER_BIT);
  drawBitmapText(em, "H", 10, 10);
  const int emCap = readInk(kWidth, kHeight).height();
  glClear(GL_COLOR_BUFFER_BIT);
  drawBitmapText(cell, "H", 10, 10);
  const int cellCap = readInk(kWidth, kHeight).height();
  // 0.73 em; the cell of DejaVu Sans is 1.16 em.
  EXPECT_NEAR(emCap, 23, 1);
  EXPECT_NEAR(cellCap, 20, 1);
}

TEST_F(FontWindow, BitmapListsIgnoreTheCallersUnpackState) {
  const GLuint plain = bitmapLists();
  glClear(GL_COLOR_BUFFER_BIT);
  drawBitmapText(plain, "Ag", 10, 20);
  const Ink expected = readInk(kWidth, kHeight);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  const GLuint odd = glGenLists(256);
  ASSERT_TRUE(wglUseFontBitmapsA(w.dc, 0, 256, odd));
  GLint alignment = 0, lsbFirst = 0, skipRows = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsbFirst);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
  EXPECT_EQ(alignment, 8);
  EXPECT_EQ(lsbFirst, GL_TRUE);
  EXPECT_EQ(skipRows, 2);

  glClear(GL_COLOR_BUFFER_BIT);
  drawBitmapText(odd, "Ag", 10, 20);
  const Ink ink = readInk(kWidth, kHeight);
  EXPECT_EQ(ink.pixels, expected.pixels);
  EXPECT_EQ(ink.minX, expected.minX);
  EXPECT_EQ(ink.minY, expected.minY);
  EXPECT_EQ(ink.maxX, expected.maxX);
  EXPECT_EQ(ink.maxY, expected.maxY);
}

TEST_F(FontWindow, ListCompilationRefusesWhatWouldGoWrong) {
  use("Verdana");
  const GLuint base = glGenLists(4);
  // List 0 does not exist; the glyphs would be drawn instead of compiled.
  EXPECT_FALSE(wglUseFontBitmapsA(w.dc, 65, 1, 0));
  EXPECT_FALSE(wglUseFontOutlinesA(w.dc, 65, 1, 0, 0.0f, 0.0f, WGL_FONT_POLYGONS, nullptr));
  EXPECT_FALSE(wglUseFontBitmapsA(reinterpret_cast<HDC>(0x1234), 65, 1, base));
  EXPECT_FALSE(wglUseFontBitmapsA(w.dc, 0x10FFFF, 2, base));
  EXPECT_FALSE(wglUseFontOutlinesA(w.dc, 65, 1, base, 0.0f, 0.0f, 7, nullptr));
  EXPECT_FALSE(wglUseFontOutlinesA(w.dc, 65, 1, base, 0.0f, -0.5f, WGL_FONT_POLYGONS, nullptr));
  EXPECT_TRUE(wglUseFontBitmapsA(w.dc, 65, 0, base));

  // Inside another list's compilation the call fails and leaves that list alone.
  glNewList(base + 3, GL_COMPILE);
  EXPECT_FALSE(wglUseFontBitmapsA(w.dc, 65, 1, base));
  GLint compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  EXPECT_EQ(compiling, static_cast<GLint>(base + 3));
  glEndList();

  // Without a current context.
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_FALSE(wglUseFontBitmapsA(w.dc, 65, 1, base));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_OPERATION));
  ASSERT_TRUE(w.makeCurrent());

  // Sizes no text needs are refused rather than rendered.
  use("Verdana", -100000);
  EXPECT_FALSE(wglUseFontBitmapsA(w.dc, 65, 1, base));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- outline lists -------------------------------------------------------------

class OutlineWindow : public FontWindow {
 protected:
  GLuint outlineLists(float extrusion, int format = WGL_FONT_POLYGONS) {
    if (m_fonts.empty()) use("Verdana");
    const GLuint base = glGenLists(256);
    EXPECT_TRUE(wglUseFontOutlinesA(w.dc, 0, 256, base, 0.0f, extrusion, format, m_metrics));
    return base;
  }

  // Draws one glyph 64 pixels to the em, turned by yaw degrees about its
  // vertical axis through x = 0.3 em, with back faces culled.
  Ink drawTurned(GLuint base, char c, float yaw) {
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(80.0f, 20.0f, 0.0f);
    glScalef(64.0f, 64.0f, 64.0f);
    glRotatef(yaw, 0.0f, 1.0f, 0.0f);
    glTranslatef(-0.3f, 0.0f, 0.1f);
    glEnable(GL_CULL_FACE);
    glCallList(base + static_cast<unsigned char>(c));
    glDisable(GL_CULL_FACE);
    pixelProjection();
    return readInk(kWidth, kHeight);
  }

  GLYPHMETRICSFLOAT m_metrics[256] = {};
};

TEST_F(OutlineWindow, MetricsAreInEmUnitsAndTheListAdvancesByThem) {
  const GLuint base = outlineLists(0.2f);
  const GLYPHMETRICSFLOAT& h = m_metrics['H'];
  EXPECT_NEAR(h.gmfBlackBoxY, 0.729f, 0.01f);
  EXPECT_NEAR(h.gmfptGlyphOrigin.y, 0.729f, 0.01f);
  EXPECT_GT(h.gmfptGlyphOrigin.x, 0.0f);
  EXPECT_GT(h.gmfCellIncX, h.gmfBlackBoxX + h.gmfptGlyphOrigin.x);
  EXPECT_LT(h.gmfCellIncX, 1.0f);
  EXPECT_EQ(h.gmfCellIncY, 0.0f);
  const GLYPHMETRICSFLOAT& g = m_metrics['g'];
  EXPECT_LT(g.gmfptGlyphOrigin.y - g.gmfBlackBoxY, -0.1f);  // a descender
  const GLYPHMETRICSFLOAT& space = m_metrics[' '];
  EXPECT_EQ(space.gmfBlackBoxX, 0.0f);
  EXPECT_GT(space.gmfCellIncX, 0.2f);

  for (unsigned char c : {'H', ' '}) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glCallList(base + c);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], m_metrics[c].gmfCellIncX) << c;
    EXPECT_FLOAT_EQ(m[13], 0.0f) << c;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OutlineWindow, ExtrudedGlyphsAreClosedSolids) {
  const GLuint solid = outlineLists(0.2f);
  const GLuint flat = outlineLists(0.0f);
  struct Case {
    GLuint base;
    float yaw;
    bool inked;
  } cases[] = {
      {solid, 0.0f, true},    // front face towards the viewer
      {solid, 180.0f, true},  // back face
      {solid, 90.0f, true},   // side walls only
      {solid, -90.0f, true},
      {flat, 0.0f, true},
      {flat, 180.0f, false},  // a flat glyph has no back face
      {flat, 90.0f, false},
  };
  for (const Case& c : cases) {
    const Ink ink = drawTurned(c.base, 'H', c.yaw);
    EXPECT_EQ(ink.pixels > 0, c.inked) << (c.base == solid ? "solid" : "flat") << " at " << c.yaw;
  }
  // The front face covers the glyph's black box at 64 pixels to the em.
  const Ink front = drawTurned(solid, 'H', 0.0f);
  EXPECT_NEAR(front.height(), 64 * m_metrics['H'].gmfBlackBoxY, 1.5);
  EXPECT_NEAR(front.width(), 64 * m_metrics['H'].gmfBlackBoxX, 1.5);
  // Seen edge-on, the walls are as deep as the extrusion.
  EXPECT_NEAR(drawTurned(solid, 'H', 90.0f).width(), 64 * 0.2, 1.5);
}

TEST_F(OutlineWindow, CounterShapesStayOpen) {
  const GLuint base = outlineLists(0.0f);
  const Ink o = drawTurned(base, 'O', 0.0f);
  ASSERT_GT(o.pixels, 0);
  unsigned char centre[4] = {};
  glReadPixels((o.minX + o.maxX) / 2, (o.minY + o.maxY) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
  EXPECT_EQ(centre[0], 0) << "the hole of the O is filled";
  unsigned char ring[4] = {};
  glReadPixels(o.minX + 2, (o.minY + o.maxY) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, ring);
  EXPECT_EQ(ring[0], 255);
}

TEST_F(OutlineWindow, LineFormatDrawsContoursOnly) {
  const GLuint base = outlineLists(0.0f, WGL_FONT_LINES);
  GLfloat buffer[4096];
  glFeedbackBuffer(4096, GL_2D, buffer);
  glRenderMode(GL_FEEDBACK);
  glCallList(base + 'O');
  const GLint size = glRenderMode(GL_RENDER);
  ASSERT_GT(size, 0);
  int lines = 0, polygons = 0;
  for (GLint i = 0; i < size;) {
    const GLint token = static_cast<GLint>(buffer[i]);
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      ++lines;
      i += 5;
    } else if (token == GL_POLYGON_TOKEN) {
      ++polygons;
      i += 2 + 2 * static_cast<GLint>(buffer[i + 1]);
    } else {
      ++i;
    }
  }
  // Two closed contours of flattened curves.
  EXPECT_GT(lines, 16);
  EXPECT_EQ(polygons, 0);
}

}  // namespace
