// Text for overlays: a GDI font of the render window's device context turned
// into one display list per byte code, either bitmaps (placed in window pixels
// or at a 3D point) or extruded outline polygons (drawn with the caller's
// transforms). beginText / endText bracket the drawing with the state it needs
// and give the caller's state back through the attribute and matrix stacks.
//
// The font record carries everything: the lists, the GDI font and whatever the
// device context had selected before. Nothing here is cached or logged on the
// drawing path.
#include <GL/gl.h>

#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

namespace {

// Byte codes 0..254 get glyphs; the list of code 255 is reserved with the
// others but left empty, so that a stray 255 in a text draws nothing.
const int kGlyphLists = 255;
// Outline glyphs: the driver's own curve precision, a fifth of an em deep.
const float kOutlineDeviation = 0.0f;
const float kOutlineExtrusion = 0.2f;

// The window whose device context holds the font, or null (with a warning
// naming the operation) when no render window is current.
HDC _fontDC(qnRendererOpenGL* r, const char* operation) {
  if (r->m_pCurrentRenderWindow && r->m_pCurrentRenderWindow->m_hDC) return r->m_pCurrentRenderWindow->m_hDC;
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::%s(): no render window is current.",
                                      operation);
  return nullptr;
}

// Characters of the record's text to draw; a length the text array cannot
// hold is cut to it.
GLsizei _textLength(const qnFont* font) {
  if (font->m_length <= 0) return 0;
  return font->m_length < QN_FONT_TEXT_LENGTH ? font->m_length : QN_FONT_TEXT_LENGTH;
}

}  // namespace

QN_RETURN_CODE qnRendererOpenGL::createFont(qnFont* font) {
  if (!font) return QN_RETURN_CODE_ERROR;
  HDC dc = _fontDC(this, "createFont");
  if (!dc) return QN_RETURN_CODE_ERROR;

  font->m_listBase = glGenLists(QN_FONT_NUM_LISTS);
  font->m_hFont = CreateFontA(-font->m_height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                              CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, font->m_faceName);
  font->m_hPrevObject = SelectObject(dc, font->m_hFont);
  if (font->m_outlineFlag != 0) {
    wglUseFontOutlinesA(dc, 0, kGlyphLists, font->m_listBase, kOutlineDeviation, kOutlineExtrusion, WGL_FONT_POLYGONS,
                        font->m_glyphMetrics);
  } else {
    // Built twice with the same arguments, as the engine's text always has
    // been; the second set replaces the first and costs only start-up time.
    wglUseFontBitmapsA(dc, 0, kGlyphLists, font->m_listBase);
    wglUseFontBitmapsA(dc, 0, kGlyphLists, font->m_listBase);
  }
  return QN_RETURN_CODE_OK;
}

void qnRendererOpenGL::destroyFont(qnFont* font) {
  if (!font) return;
  HDC dc = _fontDC(this, "destroyFont");
  if (!dc) return;
  if (font->m_listBase != 0) glDeleteLists(font->m_listBase, QN_FONT_NUM_LISTS);
  font->m_listBase = 0;
  if (font->m_hPrevObject) SelectObject(dc, font->m_hPrevObject);
  // The GDI font goes with its lists; a record destroyed twice, or drawn
  // after, then finds nothing to use.
  if (font->m_hFont) DeleteObject(font->m_hFont);
  font->m_hFont = nullptr;
}

void qnRendererOpenGL::drawText(qnFont* font) {
  // Without lists, the text's bytes would call whatever lists own those names.
  if (!font || !font->m_hFont || font->m_listBase == 0 || !m_pCurrentRenderWindow) return;
  SelectObject(m_pCurrentRenderWindow->m_hDC, font->m_hFont);
  const GLsizei length = _textLength(font);

  if (font->m_outlineFlag != 0) {
    glListBase(font->m_listBase);
    glCallLists(length, GL_UNSIGNED_BYTE, font->m_text);
    return;
  }

  const qnVector4& colour = font->m_color;
  glColor4f(colour.m_x, colour.m_y, colour.m_z, colour.m_w);
  if (font->m_3DFlag != 0) {
    loadViewMatrix();
    // The raster colour is latched by glRasterPos from the current colour.
    glColor4f(colour.m_x, colour.m_y, colour.m_z, colour.m_w);
    glRasterPos4f(font->m_position3D.m_x, font->m_position3D.m_y, font->m_position3D.m_z, 1.0f);
  } else if (m_pCurrentRendererCtx) {
    // A zero-sized viewport whose corner is the text's baseline origin: with
    // the identity transforms of beginText the raster position lands on it.
    const qnViewport& v = m_pCurrentRendererCtx->m_viewport;
    glViewport(v.m_x + font->m_x - 1, v.m_y + v.m_height - font->m_y - font->m_height - 1, 0, 0);
    glRasterPos2f(0.0f, 0.0f);
  }
  glListBase(font->m_listBase);
  glCallLists(length, GL_UNSIGNED_BYTE, font->m_text);
}

void qnRendererOpenGL::beginText(int flag) {
  if (flag != 0) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  resetTextureUnits(0, -1);
  setActiveTextureUnit(0);
  glDisable(GL_MULTISAMPLE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -1.0f);
}

void qnRendererOpenGL::endText(int flag) {
  if (flag != 0) return;
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
