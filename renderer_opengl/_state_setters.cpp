// Fixed-function state setters and frame-level GL calls: clearing, viewport,
// rasterizer, per-fragment tests, blending, fog, clip planes, point sprites
// and frame-buffer read-back.
//
// Each engine enumeration reaches GL through one fixed table below, with the
// fallback the engine expects for a value outside it. The setters that the
// render-state cache mirrors write the current cache (when a window is
// current) right after their GL call; the others (depth function, blending
// factors, alpha function, polygon offset) leave it to the reset. Only
// setPointSize consults the cache to skip a redundant call: the other
// setters always reach GL.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstddef>

#include "qnRendererOpenGL.h"

namespace {

// Looks an engine value up in its table; values outside it take the fallback.
template <std::size_t N>
GLenum _translate(const GLenum (&table)[N], int value, GLenum fallback) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? table[value] : fallback;
}

// QN_COMPARE_FUNC, shared by the depth, alpha and stencil functions.
const GLenum kCompareFuncs[] = {GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
GLenum _compareFunc(QN_COMPARE_FUNC func) { return _translate(kCompareFuncs, func, GL_LESS); }

// QN_BLENDING_FACTOR, for source and destination alike.
const GLenum kBlendingFactors[] = {
    GL_ZERO,      GL_ONE,      GL_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_COLOR, GL_DST_ALPHA};
GLenum _blendingFactor(QN_BLENDING_FACTOR factor) { return _translate(kBlendingFactors, factor, GL_ONE); }

// QN_FACE_TYPE.
const GLenum kFaces[] = {GL_BACK, GL_FRONT_AND_BACK, GL_FRONT};
GLenum _face(QN_FACE_TYPE face) { return _translate(kFaces, face, GL_FRONT); }

// QN_POLYGON_MODE.
const GLenum kPolygonModes[] = {GL_POINT, GL_LINE, GL_FILL};
GLenum _polygonMode(QN_POLYGON_MODE mode) { return _translate(kPolygonModes, mode, GL_FILL); }

// QN_STENCIL_OP.
const GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
GLenum _stencilOp(QN_STENCIL_OP op) { return _translate(kStencilOps, op, GL_KEEP); }

// The fog mode is a plain int: 0, the usual value, and anything unknown are linear.
const GLenum kFogModes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
GLenum _fogMode(int mode) { return _translate(kFogModes, mode, GL_LINEAR); }

// Every attribute group, with the mask's OpenGL 1.1 value; newer headers set
// all 32 bits, which drivers accept as the same request.
constexpr GLbitfield kAllAttribBits = 0x000FFFFF;

bool _hasCap(qnRendererOpenGL* r, QN_GPU_CAP cap) { return r->getHardwareCaps()->getGPUCap(cap) == QN_TRUE; }

// An optional entry point is used when startup set its capability and the
// driver exported the name.
template <typename EntryPoint>
bool _found(qnRendererOpenGL* r, QN_GPU_CAP cap, EntryPoint entryPoint) {
  return _hasCap(r, cap) && entryPoint != nullptr;
}

bool _pointParameters(qnRendererOpenGL* r) {
  return _found(r, QN_GPU_CAP_POINT_SPRITE, r->m_gl.glPointParameterf) && r->m_gl.glPointParameterfv;
}

struct ViewportRect {
  GLint x, y, width, height;
};
ViewportRect _glViewport() {
  ViewportRect v = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, &v.x);
  return v;
}

}  // namespace

// --- clearing and viewport ----------------------------------------------------

void qnRendererOpenGL::setClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }

void qnRendererOpenGL::clearColorBuffer() { glClear(GL_COLOR_BUFFER_BIT); }

void qnRendererOpenGL::setClearDepth(float depth) { glClearDepth(depth); }

void qnRendererOpenGL::clearDepthStencilBuffers() { glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

void qnRendererOpenGL::setViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
  if (qnRendererCtx* cache = m_pCurrentRendererCtx) {
    cache->m_viewport.m_x = x;
    cache->m_viewport.m_y = y;
    cache->m_viewport.m_width = width;
    cache->m_viewport.m_height = height;
  }
}

// The depth range is always reported as GL's default: the renderer never changes it.
void qnRendererOpenGL::getViewport(qnViewport* out) {
  const qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (!out || !cache) return;
  const qnViewport& v = cache->m_viewport;
  out->set(v.m_x, v.m_y, v.m_width, v.m_height, 0.0f, 1.0f);
}

void qnRendererOpenGL::setScissor(int x, int y, int width, int height) { glScissor(x, y, width, height); }

// --- rasterizer -------------------------------------------------------------------

void qnRendererOpenGL::setCullFace(QN_FACE_TYPE face) {
  glCullFace(_face(face));
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_cullFace = face;
}

void qnRendererOpenGL::setPolygonMode(QN_POLYGON_MODE mode, QN_FACE_TYPE face) {
  qnRendererCtx* cache = m_pCurrentRendererCtx;
  switch (face) {
    case QN_FACE_TYPE_BACK:
      glPolygonMode(GL_BACK, _polygonMode(mode));
      if (cache) cache->m_backPolygonMode = mode;
      break;
    case QN_FACE_TYPE_FRONT:
      glPolygonMode(GL_FRONT, _polygonMode(mode));
      if (cache) cache->m_frontPolygonMode = mode;
      break;
    default:
      // Both faces, and whatever face the table maps an unknown value to:
      // the cache records the mode for both either way.
      glPolygonMode(_face(face), _polygonMode(mode));
      if (cache) {
        cache->m_backPolygonMode = mode;
        cache->m_frontPolygonMode = mode;
      }
      break;
  }
}

void qnRendererOpenGL::setShadeModel(int smooth) {
  glShadeModel(smooth != 0 ? GL_SMOOTH : GL_FLAT);
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_shadeModel = smooth;
}

void qnRendererOpenGL::setFrontFace(int clockwise) {
  glFrontFace(clockwise == 1 ? GL_CW : GL_CCW);
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_frontFace = clockwise;
}

void qnRendererOpenGL::setPolygonOffset(float factor, float units) { glPolygonOffset(factor, units); }

// The engine's second name for the offset; it goes through the interface
// like any other caller would.
void qnRendererOpenGL::applyPolygonOffset(float factor, float units) { setPolygonOffset(factor, units); }

void qnRendererOpenGL::setLineWidth(float width) {
  glLineWidth(width);
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_lineWidth = width;
}

void qnRendererOpenGL::setLineStipple(int factor, unsigned short pattern) {
  glLineStipple(factor, pattern);
  if (qnRendererCtx* cache = m_pCurrentRendererCtx) {
    cache->m_lineStippleFactor = factor;
    cache->m_lineStipplePattern = pattern;
  }
}

// applyRendererCtx sets the point size of every material it applies, and
// most materials keep the same size: this setter alone skips the call when
// the cache already holds the size. A NaN never compares equal and so
// always reaches GL.
void qnRendererOpenGL::setPointSize(float size) {
  qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (cache && cache->m_pointSize == size) return;
  glPointSize(size);
  if (cache) cache->m_pointSize = size;
}

// --- per-fragment tests and blending -------------------------------------------------

void qnRendererOpenGL::setDepthFunc(QN_COMPARE_FUNC func) { glDepthFunc(_compareFunc(func)); }

void qnRendererOpenGL::setAlphaFunc(QN_COMPARE_FUNC func, float ref) { glAlphaFunc(_compareFunc(func), ref); }

void qnRendererOpenGL::setBlendingFactors(QN_BLENDING_FACTOR src, QN_BLENDING_FACTOR dst) {
  glBlendFunc(_blendingFactor(src), _blendingFactor(dst));
}

// The write mask shares its cache field with the stencil function's mask.
void qnRendererOpenGL::setStencilMask(unsigned int mask) {
  glStencilMask(mask);
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_stencilMask = mask;
}

// Where ATI's separate stencil exists, the function is given to both faces
// through it, so that the two faces never test differently.
void qnRendererOpenGL::setStencilFunc(QN_COMPARE_FUNC func, int ref, unsigned int mask) {
  const GLenum glFunc = _compareFunc(func);
  if (_found(this, QN_GPU_CAP_ATI_SEPARATE_STENCIL, m_gl.glStencilFuncSeparateATI))
    m_gl.glStencilFuncSeparateATI(glFunc, glFunc, ref, mask);
  else
    glStencilFunc(glFunc, ref, mask);
  if (qnRendererCtx* cache = m_pCurrentRendererCtx) {
    cache->m_stencilFunc = func;
    cache->m_stencilRef = ref;
    cache->m_stencilMask = mask;
  }
}

void qnRendererOpenGL::setStencilOp(QN_STENCIL_OP fail, QN_STENCIL_OP zfail, QN_STENCIL_OP zpass) {
  glStencilOp(_stencilOp(fail), _stencilOp(zfail), _stencilOp(zpass));
  if (qnRendererCtx* cache = m_pCurrentRendererCtx) {
    cache->m_stencilFailOp = fail;
    cache->m_stencilDepthFailOp = zfail;
    cache->m_stencilDepthPassOp = zpass;
  }
}

// EXT's two-sided stencil selects the face and then takes the ordinary call;
// ATI's takes the face in the call. Without either there is no per-face
// stencil at all, and the cache keeps what GL still has.
void qnRendererOpenGL::setStencilOpSeparate(QN_FACE_TYPE face, QN_STENCIL_OP fail, QN_STENCIL_OP zfail,
                                            QN_STENCIL_OP zpass) {
  if (_found(this, QN_GPU_CAP_STENCIL_TWO_SIDE, m_gl.glActiveStencilFaceEXT)) {
    m_gl.glActiveStencilFaceEXT(_face(face));
    setStencilOp(fail, zfail, zpass);
  } else if (_found(this, QN_GPU_CAP_ATI_SEPARATE_STENCIL, m_gl.glStencilOpSeparateATI)) {
    m_gl.glStencilOpSeparateATI(_face(face), _stencilOp(fail), _stencilOp(zfail), _stencilOp(zpass));
    if (qnRendererCtx* cache = m_pCurrentRendererCtx) {
      cache->m_stencilFailOp = fail;
      cache->m_stencilDepthFailOp = zfail;
      cache->m_stencilDepthPassOp = zpass;
    }
  } else {
    return;
  }
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_stencilFace = face;
}

// --- fog, clip planes, points ---------------------------------------------------------

void qnRendererOpenGL::setFog(int mode, float start, float end, float density, const float colour[4]) {
  glFogi(GL_FOG_MODE, static_cast<GLint>(_fogMode(mode)));
  // Without a colour the fog keeps the one it has.
  if (colour) glFogfv(GL_FOG_COLOR, colour);
  glFogf(GL_FOG_DENSITY, density);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  glHint(GL_FOG_HINT, GL_NICEST);
}

// A null plane clears the plane's equation, which clips nothing.
void qnRendererOpenGL::setClipPlane(int index, const float plane[4]) {
  GLdouble equation[4] = {0.0, 0.0, 0.0, 0.0};
  if (plane)
    for (int i = 0; i < 4; ++i) equation[i] = plane[i];
  glClipPlane(GL_CLIP_PLANE0 + index, equation);
}

// Point parameters come with point sprites; without them the attenuation
// and the sprites are not available and these calls do nothing.
void qnRendererOpenGL::setPointDistanceAttenuation(float a, float b, float c) {
  if (!_pointParameters(this)) return;
  const GLfloat coefficients[3] = {a, b, c};
  m_gl.glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, coefficients);
}

// Sprites are drawn as large as the driver allows and sized by the vertex
// program; the cached point size is left alone, since GL's returns to it
// with the next setPointSize that differs from the cache.
void qnRendererOpenGL::beginPointSprites(int unit) {
  if (!_pointParameters(this)) return;
  const float maxSize = m_hardwareCaps.getMaxPointSize();
  glPointSize(maxSize);
  m_gl.glPointParameterf(GL_POINT_SIZE_MIN, 1.0f);
  m_gl.glPointParameterf(GL_POINT_SIZE_MAX, maxSize);
  m_gl.glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 2.0f);
  setActiveTextureUnit(unit);
  glTexEnvf(GL_POINT_SPRITE, GL_COORD_REPLACE, 1.0f);
  glEnable(GL_POINT_SPRITE);
  glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

void qnRendererOpenGL::endPointSprites() {
  glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  glDisable(GL_POINT_SPRITE);
}

// --- frame buffer and synchronisation ----------------------------------------------------

// Rows of BGR pixels padded to 4 bytes, the pack alignment the reset leaves.
void qnRendererOpenGL::getFrameBufferImageSize(int* size, int* width, int* height) {
  const ViewportRect v = _glViewport();
  if (width) *width = v.width;
  if (height) *height = v.height;
  if (size) *size = ((v.width * 3 + 3) & ~3) * v.height;
}

// Reads from window pixel (0, 0) whatever the viewport's origin, so that the
// image is the one getFrameBufferImageSize sized.
void qnRendererOpenGL::readFrameBuffer(void* dst) {
  if (!dst) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const ViewportRect v = _glViewport();
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, v.width, v.height, GL_BGR, GL_UNSIGNED_BYTE, dst);
  glFlush();
}

// Only 2 asks for a full pipeline drain; other values are the engine's own.
void qnRendererOpenGL::finish(int flag) {
  if (flag == 2) glFinish();
}

void qnRendererOpenGL::flush() { glFlush(); }

int qnRendererOpenGL::getNumSamples() {
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  return samples;
}

// Shows a texture (a render target, typically) over the given viewport. All
// GL state comes back with the attribute stack; the matrices do not, and the
// caller sets its own again.
void qnRendererOpenGL::drawFullScreenTexture(qnTextureData* texture, const int rect[4]) {
  if (!texture || !rect) return;
  glPushAttrib(kAllAttribBits);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glViewport(rect[0], rect[1], rect[2], rect[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-1.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  resetTextureUnits(0, -1);
  setActiveTextureUnit(0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->m_glName);
  // A shadow map shows its depths rather than comparison results.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  glColor3f(1.0f, 1.0f, 1.0f);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
  glPopAttrib();
}
