// Text on Mesa through the plug-in: fonts made from the render window's device
// context, bitmap text placed in viewport pixels or at a 3D point, outline
// text drawn with the caller's transforms, and the begin/end bracket that
// sets up and gives back the GL state around them.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "gl_call_recorder.h"
#include "qnPluginLibrary.h"
#include "qnRendererOpenGL.h"
#include "renderer_test_window.h"
#include "trace_capture.h"

namespace {

// Only for names that yield a single value, since GL writes straight into one int. If GL rejects
// the name, the result stays 0.
GLint integer(GLenum pname) {
  GLint value = 0;
  glGetIntegerv(pname, &value);
  return value;
}

// The members must stay four adjacent GLints in this order, because viewport() has GL write all
// four through the address of x.
struct Viewport {
  GLint x, y, width, height;
};
Viewport viewport() {
  Viewport v{};
  glGetIntegerv(GL_VIEWPORT, &v.x);
  return v;
}

// The result is column-major, as GL stores it, so the x, y and z of a translation are elements 12,
// 13 and 14.
std::vector<float> matrix(GLenum pname) {
  std::vector<float> m(16);
  glGetFloatv(pname, m.data());
  return m;
}

std::vector<float> rasterPosition() {
  std::vector<float> p(4);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, p.data());
  return p;
}

// Column-major like matrix(), so the two can be compared with ==. Such comparisons are exact,
// which suits values a float holds exactly, such as 0.25 or -1.
std::vector<float> translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// What was drawn on a black frame: where, and in which colours.
struct Ink {
  int pixels = 0;
  int otherColour = 0;  // pixels neither black nor the expected colour
  // The limits start beyond any real pixel, so the first one found replaces them all. On an empty
  // frame they keep these values, so check pixels before relying on them.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  int height() const { return pixels ? maxY - minY + 1 : 0; }
};

// Rows come bottom first, as in GL window coordinates, so y grows upwards and maxY is the top of
// the text. Four bytes per pixel keep rows free of padding under GL's default pack alignment of 4.
Ink readInk(int width, int height, unsigned expectedRGB = 0xFFFFFF) {
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Ink ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      const unsigned rgb = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
      // Black counts as background, so the frame has to be cleared beforehand and black text would
      // go unnoticed.
      if (rgb == 0) continue;
      ++ink.pixels;
      ink.otherColour += rgb != expectedRGB;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
    }
  }
  return ink;
}

// A started renderer with a shown window, its viewport set to kWidth x
// kHeight at the window's corner.
class TextOnMesa : public ::testing::Test {
 protected:
  static const int kWidth = 256;
  static const int kHeight = 64;

  void SetUp() override {
    ASSERT_EQ(QN_RETURN_CODE_OK, m_library.load("qnRendererOpenGL.qnp"));
    r = static_cast<qnRenderer*>(m_library.getPlugin());
    m_renderer = static_cast<qnRendererOpenGL*>(r);
    ASSERT_NE(nullptr, m_window.handle()) << "no X display (run under scripts/with-display.sh)";
    ShowWindow(m_window.handle(), SW_SHOW);
    rendererTest::describe(&m_ctx, m_window.handle());
    ASSERT_EQ(QN_RETURN_CODE_OK, r->renderWindowCreate(&m_ctx));
    ASSERT_EQ(QN_RETURN_CODE_OK, r->startup());
    wrapEntryPoints(&m_renderer->m_gl);
    r->setViewport(0, 0, kWidth, kHeight);
    clear();
  }

  // Undoes SetUp in reverse: fonts go while the renderer still runs, and the window goes last.
  // googletest also calls this after a failed SetUp, where r is still null if the plug-in did not
  // load.
  void TearDown() override {
    if (!r) return;
    // A test may already have destroyed its font, which is then destroyed a second time here;
    // destroyFont has to go on tolerating that.
    for (qnFont* font : m_fonts) r->destroyFont(font);
    r->shutdown();
    r->renderWindowDestroy(&m_ctx);
  }

  static void clear() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // A font record that outlives the test's body, so that TearDown can still
  // destroy what make() created in it.
  qnFont& newFont() { return m_fontRecords.emplace_back(); }

  // A font as the engine fills it, created; destroyed at the test's end.
  void make(qnFont* font, const char* text, int x = 10, int y = 20, int height = 16, int outline = 0) {
    font->setFaceName("Verdana");
    font->m_height = height;
    font->setPosition(x, y);
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    font->setText("%s", text);
    font->m_outlineFlag = outline;
    // A failed ASSERT leaves only make(), not the calling test, and the font is then not listed
    // for TearDown.
    ASSERT_EQ(QN_RETURN_CODE_OK, r->createFont(font));
    ASSERT_NE(font->m_listBase, 0u);
    ASSERT_NE(font->m_hFont, nullptr);
    m_fonts.push_back(font);
  }

  // Flag 0 is the value that makes the bracket act; the first bracket test shows that a non-zero
  // flag leaves the state alone.
  void drawBracketed(qnFont* font) {
    r->beginText(0);
    r->drawText(font);
    r->endText(0);
  }

  qnRenderer* r = nullptr;
  qnRendererOpenGL* m_renderer = nullptr;
  qnRenderWindowCtx m_ctx;
  std::vector<qnFont*> m_fonts;
  // A deque, because adding a record at its end leaves the earlier ones in place; m_fonts and the
  // tests hold pointers and references to them.
  std::deque<qnFont> m_fontRecords;

 private:
  qnPluginLibrary m_library;
  // Larger than the kWidth x kHeight area that most tests draw in, so readInk stays inside the
  // window.
  rendererTest::Window m_window{320, 160};
};

// --- the bracket ---------------------------------------------------------------

TEST_F(TextOnMesa, BracketWithANonZeroFlagTouchesNothing) {
  // Not the mode beginText(0) leaves behind, so a bracket that wrongly took effect would show in
  // the matrix mode.
  glMatrixMode(GL_PROJECTION);
  const GLint depths[3] = {integer(GL_ATTRIB_STACK_DEPTH), integer(GL_PROJECTION_STACK_DEPTH),
                           integer(GL_MODELVIEW_STACK_DEPTH)};
  // Records what the renderer calls through its wrapped entry points. The glGetIntegerv calls the
  // test makes itself do not appear, otherwise the log could not be expected to be empty.
  GLCallLog log;
  r->beginText(1);
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depths[0]);
  EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), depths[1]);
  EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), depths[2]);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_PROJECTION);
  r->endText(1);
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depths[0]);
  EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), depths[2]);
  EXPECT_TRUE(log.calls().empty()) << log.calls().front();
}

TEST_F(TextOnMesa, BracketSetsUpTextStateAndGivesTheCallersBack) {
  // The two matrices differ from each other and from what the bracket loads, so a missing or
  // swapped restore is noticed.
  const std::vector<float> projection = translation(0.5f, 0.25f, 0.0f);
  const std::vector<float> modelview = translation(3.0f, 4.0f, 5.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview.data());
  const bool multitexture = integer(GL_MAX_TEXTURE_UNITS) > 1;
  if (multitexture) {
    // Switched through the renderer so that its own record of the active unit agrees with GL. The
    // texture switch belongs to the active unit, so this one turns on texturing for unit 1 alone.
    r->setActiveTextureUnit(1);
    glEnable(GL_TEXTURE_2D);
  }
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glEnable(GL_MULTISAMPLE);
  glMatrixMode(GL_PROJECTION);
  const GLint attribDepth = integer(GL_ATTRIB_STACK_DEPTH);

  {
    GLCallLog log;
    r->beginText(0);
    // The switches go off last, in this order, after the texture units' reset.
    const std::vector<GLCall> disables = log.named("glDisable");
    // Has to be an ASSERT: with fewer than four entries, end() - 4 would point before the start of
    // the vector.
    ASSERT_GE(disables.size(), 4u);
    const std::vector<GLCall> last(disables.end() - 4, disables.end());
    EXPECT_EQ(last, (std::vector<GLCall>{GLCall("glDisable", {GL_MULTISAMPLE}), GLCall("glDisable", {GL_TEXTURE_2D}),
                                         GLCall("glDisable", {GL_LIGHTING}), GLCall("glDisable", {GL_BLEND})}));
  }
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), attribDepth + 1);
  // A matrix stack holding only its base matrix has depth 1, so 2 means exactly one push.
  EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), 2);
  EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 2);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), translation(0, 0, 0));
  EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translation(0, 0, -1));
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  // The renderer's record must follow GL back to unit 0, or a later switch could be judged against
  // the wrong unit.
  EXPECT_EQ(m_ctx.m_rendererCtx.m_activeTextureUnit, 0);
  for (GLenum cap : {GL_LIGHTING, GL_BLEND, GL_MULTISAMPLE, GL_TEXTURE_2D}) EXPECT_FALSE(glIsEnabled(cap)) << cap;
  if (multitexture) {
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit 1 keeps texturing";
    // Back to unit 0, so that endText meets the state beginText left.
    glActiveTexture(GL_TEXTURE0);
  }

  r->endText(0);
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), attribDepth);
  EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), 1);
  EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_PROJECTION);
  EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
  EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
  for (GLenum cap : {GL_LIGHTING, GL_BLEND, GL_MULTISAMPLE}) EXPECT_TRUE(glIsEnabled(cap)) << cap;
  if (multitexture) {
    // The caller's unit 1 is active again, so the query below reads that unit's switch.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- bitmap text -----------------------------------------------------------------

TEST_F(TextOnMesa, TextIsPlacedFromTheViewportsTopLeftCorner) {
  qnFont& font = newFont();
  // Empty text draws no glyphs that would move the raster position on, so it can be read as the
  // starting point.
  make(&font, "");
  struct Case {
    Viewport viewport;
    int x, y, height;
    // Expected x is viewport.x + x - 1, and y is viewport.y + viewport height - y - font height -
    // 1. First case: 0 + 10 - 1 = 9 and 0 + 1024 - 20 - 16 - 1 = 987. Second: 100 + 0 - 1 = 99 and
    // 50 + 300 - 0 - 10 - 1 = 339.
    GLint windowX, windowY;
  } cases[] = {
      {{0, 0, 1280, 1024}, 10, 20, 16, 9, 987},
      {{100, 50, 400, 300}, 0, 0, 10, 99, 339},
      {{0, 0, kWidth, kHeight}, 5, 40, 8, 4, 15},
  };
  for (const Case& c : cases) {
    r->setViewport(c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height);
    font.setPosition(c.x, c.y);
    // Changed without creating the font again: drawText places the text by the record's current
    // height, while the glyph lists stay as made.
    font.m_height = c.height;
    r->beginText(0);
    r->drawText(&font);
    // Nothing drawn yet: the raster position is still where the text starts.
    const Viewport v = viewport();
    EXPECT_EQ(v.x, c.windowX);
    EXPECT_EQ(v.y, c.windowY);
    // In a viewport of no size every point maps to its origin, so the origin alone sets the raster
    // position, even left of or below the visible area.
    EXPECT_EQ(v.width, 0);
    EXPECT_EQ(v.height, 0);
    EXPECT_EQ(integer(GL_CURRENT_RASTER_POSITION_VALID), GL_TRUE);
    const std::vector<float> p = rasterPosition();
    EXPECT_FLOAT_EQ(p[0], static_cast<float>(c.windowX));
    EXPECT_FLOAT_EQ(p[1], static_cast<float>(c.windowY));
    r->endText(0);
    const Viewport after = viewport();
    EXPECT_EQ(after.x, c.viewport.x);
    EXPECT_EQ(after.width, c.viewport.width);
    EXPECT_EQ(after.height, c.viewport.height);
  }
}

TEST_F(TextOnMesa, ALineOfTextIsVisibleInItsColour) {
  qnFont& font = newFont();
  make(&font, "Quarnel 2024 fps");
  font.m_color = qnVector4(0.0f, 1.0f, 0.0f, 1.0f);
  drawBracketed(&font);
  const Ink ink = readInk(kWidth, kHeight, 0x00FF00);
  ASSERT_GT(ink.pixels, 150);
  // Every lit pixel has exactly the font's colour, so the glyph edges are not smoothed into
  // shades.
  EXPECT_EQ(ink.otherColour, 0);
  // Baseline at 64 - 20 - 16 - 1 = 27, capitals 12 pixels above it, the
  // tail of the Q below; the line starts at x = 10.
  EXPECT_NEAR(ink.minX, 10, 1);
  // Twelve rows counted from the baseline row 27 end at row 38.
  EXPECT_NEAR(ink.maxY, 27 + 11, 1);
  EXPECT_GE(ink.minY, 27 - 4);
  EXPECT_LE(ink.minY, 27);
  EXPECT_GT(ink.maxX, 100);
  EXPECT_LT(ink.maxX, kWidth - 40);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextOnMesa, ByteCode255HasAnEmptyList) {
  qnFont& font = newFont();
  make(&font, "\xff");
  EXPECT_TRUE(glIsList(font.m_listBase + 254));
  r->beginText(0);
  r->drawText(&font);
  // The line starts at x - 1 = 9, and an unchanged value means that the code has no advance.
  EXPECT_FLOAT_EQ(rasterPosition()[0], 9.0f) << "code 255 moved the raster position";
  font.setText("\xfe");  // thorn, the last glyph
  r->drawText(&font);
  EXPECT_GT(rasterPosition()[0], 12.0f);
  r->endText(0);
  const Ink ink = readInk(kWidth, kHeight);
  EXPECT_GT(ink.pixels, 0);
  EXPECT_LE(ink.maxX, 9 + 16);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextOnMesa, TextAtA3DPointGoesThroughTheCachedView) {
  qnFont& font = newFont();
  make(&font, "");
  font.m_3DFlag = 1;
  // The w of 7 must be ignored. If it reached GL, y would become 0.5 / 7 after the divide instead
  // of 0.5.
  font.m_position3D = qnVector4(0.25f, 0.5f, 0.0f, 7.0f);
  font.m_color = qnVector4(1.0f, 0.0f, 0.0f, 1.0f);
  const std::vector<float> view = translation(-0.5f, 0.0f, 0.0f);
  r->setViewMatrix(view.data());

  r->beginText(0);
  r->drawText(&font);
  // Identity projection: view x position lands at NDC (-0.25, 0.5).
  EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), view);
  EXPECT_EQ(integer(GL_CURRENT_RASTER_POSITION_VALID), GL_TRUE);
  const std::vector<float> p = rasterPosition();
  // From NDC to pixels: (-0.25 + 1) / 2 = 0.375 of 256 is 96, and (0.5 + 1) / 2 = 0.75 of 64 is
  // 48.
  EXPECT_FLOAT_EQ(p[0], 0.375f * kWidth);
  EXPECT_FLOAT_EQ(p[1], 0.75f * kHeight);
  GLfloat colour[4];
  // GL latches this colour when the raster position is set, and bitmaps are drawn in it, so the
  // font's colour has to be set before the position.
  glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 0, 0, 1}));
  font.setText("%s", "3D");
  r->drawText(&font);
  r->endText(0);

  const Ink ink = readInk(kWidth, kHeight, 0xFF0000);
  ASSERT_GT(ink.pixels, 0);
  EXPECT_EQ(ink.otherColour, 0);
  EXPECT_NEAR(ink.minX, 0.375 * kWidth, 2);
  // Neither character reaches below the baseline, so the lowest lit row is the raster position's
  // own row 48.
  EXPECT_EQ(ink.minY, 48);
}

// --- outline text ----------------------------------------------------------------

TEST_F(TextOnMesa, OutlineTextIsPolygonsDrawnWithTheCallersTransforms) {
  qnFont& font = newFont();
  make(&font, "HI", 0, 0, 16, 1);
  const GLYPHMETRICSFLOAT& h = font.m_glyphMetrics['H'];
  // Outline metrics are in fractions of the em, not pixels: a capital H is about 0.73 high
  // whatever height was asked for.
  EXPECT_NEAR(h.gmfBlackBoxY, 0.73f, 0.01f);
  EXPECT_GT(h.gmfCellIncX, h.gmfBlackBoxX);
  EXPECT_EQ(font.m_glyphMetrics[255].gmfCellIncX, 0.0f) << "255 glyphs are made, not 256";

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel here, so a glyph coordinate g ends up at 10 + 32 * g after the scale and
  // translation below.
  glOrtho(0, kWidth, 0, kHeight, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(10.0f, 10.0f, 0.0f);
  glScalef(32.0f, 32.0f, 32.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // Drawn without the bracket, which would replace these matrices with its own.
  r->drawText(&font);
  // Each glyph's list moves on by its advance.
  const float advance = h.gmfCellIncX + font.m_glyphMetrics['I'].gmfCellIncX;
  // Element 12 is the x translation. drawText leaves the matrix moved on, so a second call
  // continues after the first text.
  EXPECT_NEAR(matrix(GL_MODELVIEW_MATRIX)[12], 10.0f + 32.0f * advance, 1e-3);

  const Ink ink = readInk(kWidth, kHeight);
  EXPECT_NEAR(ink.height(), 32 * h.gmfBlackBoxY, 1.5);
  EXPECT_NEAR(ink.minX, 10 + 32 * h.gmfptGlyphOrigin.x, 1.5);

  GLfloat feedback[8192];
  glFeedbackBuffer(8192, GL_2D, feedback);
  // In feedback mode GL writes the primitives to the buffer instead of drawing pixels, which shows
  // whether the glyphs are filled polygons.
  glRenderMode(GL_FEEDBACK);
  r->drawText(&font);
  // Returns the number of floats written, or a negative number if the buffer overflowed; the loop
  // then does not run and the polygon count fails the test.
  const GLint size = glRenderMode(GL_RENDER);
  int polygons = 0;
  for (GLint i = 0; i < size;) {
    if (static_cast<GLint>(feedback[i]) != GL_POLYGON_TOKEN) break;
    ++polygons;
    // A polygon record is the token, the vertex count n, then n pairs of x and y. A triangle
    // therefore takes 2 + 2 * 3 = 8 floats.
    i += 2 + 2 * static_cast<GLint>(feedback[i + 1]);
  }
  EXPECT_GT(polygons, 8);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- records and their lifetime ----------------------------------------------------

TEST_F(TextOnMesa, NullFontsAndHandlesDrawNothing) {
  EXPECT_EQ(r->createFont(nullptr), QN_RETURN_CODE_ERROR);
  r->destroyFont(nullptr);
  r->drawText(nullptr);

  qnFont& font = newFont();
  make(&font, "Hidden");
  HFONT handle = font.m_hFont;
  // The lists and the text are still there, so the null handle alone has to stop the drawing. It
  // is put back afterwards so that TearDown can release the real font.
  font.m_hFont = nullptr;
  drawBracketed(&font);
  font.m_hFont = handle;
  EXPECT_EQ(readInk(kWidth, kHeight).pixels, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextOnMesa, DestroyFontReleasesListsAndFontAndRestoresTheSelection) {
  qnFont& font = newFont();
  make(&font, "A");
  // Copied first, because destroyFont clears the list base and the font handle in the record.
  const GLuint base = font.m_listBase;
  HFONT handle = font.m_hFont;
  HGDIOBJ previous = font.m_hPrevObject;
  ASSERT_NE(previous, nullptr);
  ASSERT_TRUE(glIsList(base + 'A'));

  r->destroyFont(&font);
  EXPECT_FALSE(glIsList(base + 'A'));
  EXPECT_EQ(font.m_listBase, 0u);
  EXPECT_EQ(font.m_hFont, nullptr);
  EXPECT_EQ(qnPlatformGetFontFile(handle, nullptr, 0), 0) << "the GDI font is still alive";
  // What the device context had before is selected again.
  EXPECT_EQ(SelectObject(m_ctx.m_hDC, previous), previous);

  // Destroyed twice, or drawn afterwards: nothing happens.
  r->destroyFont(&font);
  drawBracketed(&font);
  EXPECT_EQ(readInk(kWidth, kHeight).pixels, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextOnMesa, CreateFontNeedsACurrentRenderWindow) {
  r->renderWindowMakeCurrent(nullptr);
  // A local record is enough here: the creation fails, so nothing is left for TearDown to destroy.
  qnFont font;
  font.setFaceName("Verdana");
  TraceCapture trace;
  EXPECT_EQ(r->createFont(&font), QN_RETURN_CODE_ERROR);
  EXPECT_TRUE(trace.contains("qnRendererOpenGL::createFont(): no render window is current."));
  EXPECT_EQ(font.m_hFont, nullptr);
  EXPECT_EQ(font.m_listBase, 0u);
  // TearDown still shuts the renderer down, so the window is made current again first.
  r->renderWindowMakeCurrent(&m_ctx);
}

}  // namespace
