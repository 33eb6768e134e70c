// Matrices: loading the engine's 4 x 4 matrices into GL's fixed-function
// stacks, the copies the render-state cache keeps, projections built with
// GLU, and projecting points between object and window coordinates.
//
// The engine computes its transforms itself; the renderer's part is to
// remember the camera's view matrix so that each object is drawn with
// loadModelMatrix as view x model, without the engine resending the view.
// That call sits on the per-object path and therefore does nothing beyond
// its three GL calls.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstring>

#include "qnRendererOpenGL.h"

namespace {

// Every attribute group, with the mask's OpenGL 1.1 value; newer headers set
// all 32 bits, which drivers accept as the same request.
constexpr GLbitfield kAllAttribBits = 0x000FFFFF;

using CachedMatrix = float (qnRendererCtx::*)[16];

// QN_MATRIX_MODE, indexed by value: the GL stack each mode selects. View,
// model and modelview all live on GL's modelview stack.
const GLenum kMatrixModeStacks[] = {GL_PROJECTION, GL_MODELVIEW, GL_MODELVIEW, GL_MODELVIEW, GL_TEXTURE};

// QN_MATRIX_TYPE, indexed by value (texture is 5 here, 4 in the mode codes).
enum class MatrixLoad { kNone, kLoad, kMultiply };
struct MatrixType {
  GLenum stack;         // selected by setMatrix
  MatrixLoad load;      // what setMatrix does with the matrix on that stack
  CachedMatrix cached;  // the copy setMatrix keeps
  GLenum query;         // what getMatrix reads from GL; 0: getMatrix answers the cached copy
};
const MatrixType kMatrixTypes[] = {
    {GL_PROJECTION, MatrixLoad::kLoad, &qnRendererCtx::m_projectionMatrix, GL_PROJECTION_MATRIX},
    {GL_MODELVIEW, MatrixLoad::kLoad, &qnRendererCtx::m_viewMatrix, 0},
    // A model matrix goes on top of whatever the stack holds, normally the view.
    {GL_MODELVIEW, MatrixLoad::kMultiply, &qnRendererCtx::m_modelMatrix, 0},
    {GL_MODELVIEW, MatrixLoad::kLoad, &qnRendererCtx::m_modelViewMatrix, GL_MODELVIEW_MATRIX},
    {0, MatrixLoad::kNone, nullptr, GL_TRANSPOSE_MODELVIEW_MATRIX},
    {GL_TEXTURE, MatrixLoad::kLoad, &qnRendererCtx::m_textureMatrix, GL_TEXTURE_MATRIX},
};
static_assert(sizeof(kMatrixTypes) / sizeof(kMatrixTypes[0]) == QN_MATRIX_TYPE_TEXTURE + 1,
              "kMatrixTypes holds one row per QN_MATRIX_TYPE value");

const MatrixType* _matrixType(QN_MATRIX_TYPE type) {
  const int count = static_cast<int>(sizeof(kMatrixTypes) / sizeof(kMatrixTypes[0]));
  return type >= 0 && type < count ? &kMatrixTypes[type] : nullptr;
}

void _copy(float out[16], const float in[16]) { std::memcpy(out, in, 16 * sizeof(float)); }

// What GLU needs to map between object and window coordinates: GL's
// current matrices, not the cache's copies, and its viewport.
struct Projection {
  GLint viewport[4] = {0, 0, 0, 0};
  GLdouble modelview[16] = {};
  GLdouble projection[16] = {};
};
Projection _currentProjection() {
  Projection p;
  glGetIntegerv(GL_VIEWPORT, p.viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, p.modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, p.projection);
  return p;
}

// Window coordinates are GL's, origin at the bottom left. A failed GLU call
// (a singular matrix) leaves the zeros the outputs start from.
void _project(double x, double y, double z, GLdouble window[3]) {
  const Projection p = _currentProjection();
  gluProject(x, y, z, p.modelview, p.projection, p.viewport, &window[0], &window[1], &window[2]);
}

// Unprojects onto the near plane (window depth 0).
void _unproject(double wx, double wy, GLdouble object[3]) {
  const Projection p = _currentProjection();
  gluUnProject(wx, wy, 0.0, p.modelview, p.projection, p.viewport, &object[0], &object[1], &object[2]);
}

}  // namespace

// --- the current stack ----------------------------------------------------------

void qnRendererOpenGL::setMatrixMode(QN_MATRIX_MODE mode) {
  const int count = static_cast<int>(sizeof(kMatrixModeStacks) / sizeof(kMatrixModeStacks[0]));
  if (mode >= 0 && mode < count) glMatrixMode(kMatrixModeStacks[mode]);
}

void qnRendererOpenGL::loadMatrix(const float m[16]) {
  if (m) glLoadMatrixf(m);
}

void qnRendererOpenGL::loadIdentity() { glLoadIdentity(); }

void qnRendererOpenGL::multMatrix(const float m[16]) {
  if (m) glMultMatrixf(m);
}

// --- matrices the cache keeps -------------------------------------------------------

void qnRendererOpenGL::setMatrix(QN_MATRIX_TYPE type, const float m[16]) {
  const MatrixType* t = _matrixType(type);
  if (!t || t->load == MatrixLoad::kNone || !m) return;
  glMatrixMode(t->stack);
  if (t->load == MatrixLoad::kLoad)
    glLoadMatrixf(m);
  else
    glMultMatrixf(m);
  if (m_pCurrentRendererCtx) _copy(m_pCurrentRendererCtx->*(t->cached), m);
}

// View and model come from the cache: GL only ever holds their product.
void qnRendererOpenGL::getMatrix(QN_MATRIX_TYPE type, float out[16]) {
  const MatrixType* t = _matrixType(type);
  if (!t || !out) return;
  if (t->query != 0) {
    glGetFloatv(t->query, out);
  } else if (m_pCurrentRendererCtx) {
    _copy(out, m_pCurrentRendererCtx->*(t->cached));
  }
}

void qnRendererOpenGL::setViewMatrix(const float m[16]) {
  if (!m) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
  if (m_pCurrentRendererCtx) _copy(m_pCurrentRendererCtx->m_viewMatrix, m);
}

void qnRendererOpenGL::loadViewMatrix() {
  const qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (!cache) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(cache->m_viewMatrix);
}

// Per object: GL multiplies, so the engine's model matrix is never combined
// with the view on the CPU, and nothing is cached.
void qnRendererOpenGL::loadModelMatrix(const float model[16]) {
  const qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (!cache || !model) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(cache->m_viewMatrix);
  glMultMatrixf(model);
}

// The view is whatever GLU built; GL computes it and the cache takes GL's copy.
void qnRendererOpenGL::lookAt(const float eye[3], const float centre[3], const float up[3]) {
  if (!eye || !centre || !up) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
  if (m_pCurrentRendererCtx) glGetFloatv(GL_MODELVIEW_MATRIX, m_pCurrentRendererCtx->m_viewMatrix);
}

void qnRendererOpenGL::resetTextureMatrix() {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (m_pCurrentRendererCtx) glGetFloatv(GL_TEXTURE_MATRIX, m_pCurrentRendererCtx->m_textureMatrix);
  glMatrixMode(GL_MODELVIEW);
}

// --- projections -------------------------------------------------------------------------

void qnRendererOpenGL::setOrthoProjection(float left, float right, float bottom, float top, float zNear, float zFar) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// One unit per pixel with the origin at the viewport's centre. The half
// sizes are whole pixels: an odd width or height loses its half pixel.
void qnRendererOpenGL::setPixelProjection() {
  const qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (!cache) return;
  const int halfWidth = cache->m_viewport.m_width / 2;
  const int halfHeight = cache->m_viewport.m_height / 2;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, -1.0, cache->m_viewport.m_maxZ);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// GL builds the matrix; the attribute stack gives back the matrix mode but
// not the projection, which is left equal to the result.
void qnRendererOpenGL::buildPerspectiveMatrix(float out[16], float fovy, float aspect, float zNear, float zFar) {
  if (!out) return;
  glPushAttrib(kAllAttribBits);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fovy, aspect, zNear, zFar);
  glGetFloatv(GL_PROJECTION_MATRIX, out);
  glPopAttrib();
}

void qnRendererOpenGL::buildOrthoMatrix(float out[16], float left, float right, float bottom, float top, float zNear,
                                        float zFar) {
  if (!out) return;
  glPushAttrib(kAllAttribBits);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, zNear, zFar);
  glGetFloatv(GL_PROJECTION_MATRIX, out);
  glPopAttrib();
}

// --- point projection ---------------------------------------------------------------------

void qnRendererOpenGL::project(const float p[3], float out[4]) {
  if (!p || !out) return;
  GLdouble window[3] = {0.0, 0.0, 0.0};
  _project(p[0], p[1], p[2], window);
  out[0] = static_cast<float>(window[0]);
  out[1] = static_cast<float>(window[1]);
  out[2] = static_cast<float>(window[2]);
  out[3] = 1.0f;
}

void qnRendererOpenGL::projectXY(float x, float y, float z, float* wx, float* wy) {
  GLdouble window[3] = {0.0, 0.0, 0.0};
  _project(x, y, z, window);
  if (wx) *wx = static_cast<float>(window[0]);
  if (wy) *wy = static_cast<float>(window[1]);
}

void qnRendererOpenGL::unproject(const float w[2], float out[4]) {
  if (!w || !out) return;
  GLdouble object[3] = {0.0, 0.0, 0.0};
  _unproject(w[0], w[1], object);
  out[0] = static_cast<float>(object[0]);
  out[1] = static_cast<float>(object[1]);
  out[2] = static_cast<float>(object[2]);
  out[3] = 1.0f;
}

void qnRendererOpenGL::unprojectXY(float wx, float wy, float* x, float* y, float* z) {
  GLdouble object[3] = {0.0, 0.0, 0.0};
  _unproject(wx, wy, object);
  if (x) *x = static_cast<float>(object[0]);
  if (y) *y = static_cast<float>(object[1]);
  if (z) *z = static_cast<float>(object[2]);
}

// Maps normalised device x = -1 to the viewport's width and +1 to 0, and
// likewise y.
float* qnRendererOpenGL::getViewportMatrix(float out[16]) {
  if (!out) return out;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float w = static_cast<float>(viewport[2]);
  const float h = static_cast<float>(viewport[3]);
  const float m[16] = {-w / 2, 0, 0, 0, 0, -h / 2, 0, 0, 0, 0, 1, 0, w / 2, h / 2, 0, 1};
  _copy(out, m);
  return out;
}
