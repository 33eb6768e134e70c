// The render-state switches, the reset to the engine's defaults and the
// application of a material's state groups.
//
// The renderer keeps no render state of its own: the current window's
// qnRendererCtx is the cache, and it must say what GL holds, because the
// guarded switches skip their GL call when the cache already has the
// requested side and applyRendererCtx only switches what differs. Every
// switch therefore goes through _switchState, which compares, calls GL and
// records in that one place; what each state means to GL is one row of
// kStateSwitches.
#include <GL/gl.h>
#include <GL/glext.h>

#include "qnRendererOpenGL.h"

namespace {

// How a switch reaches GL.
enum class SwitchCall {
  kNone,           // engine-side or cache-only: no GL call and no flag written
  kCapability,     // glEnable / glDisable(gl)
  kLightModel,     // glLightModeli(gl, on / off)
  kTextureTarget,  // glEnable / glDisable(gl); the active unit's record takes the change, not the flag
  kShadowCompare,  // glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, on / off)
  kDepthMask,      // glDepthMask(on / off)
  kStencilMask,    // glStencilMask(on / off)
  kColorMask,      // glColorMask with on / off for all four channels
  kSwapInterval,   // wglSwapIntervalEXT(on / off), only when the driver exported it
};

// No capability flag stands in front of the switch.
constexpr QN_GPU_CAP kUngated = QN_GPU_CAP_COUNT;

struct StateSwitch {
  int state;  // the row's own QN_RENDERER_STATE value, checked against its index below
  SwitchCall call;
  GLenum gl;
  GLint on;
  GLint off;
  bool guarded;  // consult the cache first: enable only from exactly false, disable only from exactly true
  QN_GPU_CAP gate;
  QN_TEXTURE_TYPE targetKind;  // texture targets only
};

constexpr StateSwitch _nothing(int state) {
  return {state, SwitchCall::kNone, 0, 0, 0, false, kUngated, QN_TEXTURE_TYPE_NONE};
}
constexpr StateSwitch _capability(int state, GLenum cap, bool guarded, QN_GPU_CAP gate = kUngated) {
  return {state, SwitchCall::kCapability, cap, 1, 0, guarded, gate, QN_TEXTURE_TYPE_NONE};
}
constexpr StateSwitch _lightModel(int state, GLenum pname, GLint on, GLint off) {
  return {state, SwitchCall::kLightModel, pname, on, off, true, kUngated, QN_TEXTURE_TYPE_NONE};
}
constexpr StateSwitch _textureTarget(int state, GLenum target, QN_TEXTURE_TYPE kind) {
  return {state, SwitchCall::kTextureTarget, target, 1, 0, false, kUngated, kind};
}
constexpr StateSwitch _special(int state, SwitchCall call, GLint on, GLint off) {
  return {state, call, 0, on, off, false, kUngated, QN_TEXTURE_TYPE_NONE};
}

// QN_RENDERER_STATE, indexed by value.
constexpr StateSwitch kStateSwitches[QN_RENDERER_STATE_COUNT] = {
    _nothing(0),
    _special(QN_RENDERER_STATE_VSYNC, SwitchCall::kSwapInterval, 1, 0),
    _capability(QN_RENDERER_STATE_LIGHTING, GL_LIGHTING, true),
    _lightModel(QN_RENDERER_STATE_TWO_SIDED_LIGHTING, GL_LIGHT_MODEL_TWO_SIDE, 1, 0),
    _lightModel(QN_RENDERER_STATE_LOCAL_VIEWER, GL_LIGHT_MODEL_LOCAL_VIEWER, 1, 0),
    _lightModel(QN_RENDERER_STATE_SEPARATE_SPECULAR, GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR,
                GL_SINGLE_COLOR),
    _capability(QN_RENDERER_STATE_NORMALIZE, GL_NORMALIZE, true),
    _capability(QN_RENDERER_STATE_COLOR_MATERIAL, GL_COLOR_MATERIAL, true),
    _nothing(QN_RENDERER_STATE_ENGINE_8),
    _textureTarget(QN_RENDERER_STATE_TEXTURE_1D, GL_TEXTURE_1D, QN_TEXTURE_TYPE_1D),
    _textureTarget(QN_RENDERER_STATE_TEXTURE_2D, GL_TEXTURE_2D, QN_TEXTURE_TYPE_2D),
    _textureTarget(QN_RENDERER_STATE_TEXTURE_RECTANGLE, GL_TEXTURE_RECTANGLE_ARB, QN_TEXTURE_TYPE_RECTANGLE),
    _textureTarget(QN_RENDERER_STATE_TEXTURE_3D, GL_TEXTURE_3D, QN_TEXTURE_TYPE_3D),
    _textureTarget(QN_RENDERER_STATE_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP, QN_TEXTURE_TYPE_CUBE_MAP),
    _nothing(QN_RENDERER_STATE_ENGINE_14),
    _nothing(QN_RENDERER_STATE_ENGINE_15),
    _special(QN_RENDERER_STATE_SHADOW_COMPARE, SwitchCall::kShadowCompare, GL_COMPARE_R_TO_TEXTURE, GL_NONE),
    _capability(QN_RENDERER_STATE_CULL_FACE, GL_CULL_FACE, true),
    _capability(QN_RENDERER_STATE_DEPTH_TEST, GL_DEPTH_TEST, false),
    _special(QN_RENDERER_STATE_DEPTH_WRITE, SwitchCall::kDepthMask, GL_TRUE, GL_FALSE),
    _capability(QN_RENDERER_STATE_DEPTH_CLAMP, GL_DEPTH_CLAMP_NV, false, QN_GPU_CAP_DEPTH_CLAMP),
    _capability(QN_RENDERER_STATE_BLENDING, GL_BLEND, true),
    _capability(QN_RENDERER_STATE_STENCIL_TEST, GL_STENCIL_TEST, false),
    _special(QN_RENDERER_STATE_STENCIL_WRITE, SwitchCall::kStencilMask, 0xFF, 0),
    _capability(QN_RENDERER_STATE_TWO_SIDED_STENCIL, GL_STENCIL_TEST_TWO_SIDE_EXT, false, QN_GPU_CAP_STENCIL_TWO_SIDE),
    _special(QN_RENDERER_STATE_COLOR_WRITE, SwitchCall::kColorMask, GL_TRUE, GL_FALSE),
    // The channel flags only feed the reset's glColorMask.
    _nothing(QN_RENDERER_STATE_COLOR_WRITE_RED),
    _nothing(QN_RENDERER_STATE_COLOR_WRITE_GREEN),
    _nothing(QN_RENDERER_STATE_COLOR_WRITE_BLUE),
    _nothing(QN_RENDERER_STATE_COLOR_WRITE_ALPHA),
    _capability(QN_RENDERER_STATE_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_FILL, false),
    _capability(QN_RENDERER_STATE_SCISSOR_TEST, GL_SCISSOR_TEST, true),
    _capability(QN_RENDERER_STATE_CLIP_PLANE0, GL_CLIP_PLANE0, false),
    _capability(QN_RENDERER_STATE_CLIP_PLANE1, GL_CLIP_PLANE0 + 1, false),
    _capability(QN_RENDERER_STATE_CLIP_PLANE2, GL_CLIP_PLANE0 + 2, false),
    _capability(QN_RENDERER_STATE_CLIP_PLANE3, GL_CLIP_PLANE0 + 3, false),
    _capability(QN_RENDERER_STATE_CLIP_PLANE4, GL_CLIP_PLANE0 + 4, false),
    _capability(QN_RENDERER_STATE_CLIP_PLANE5, GL_CLIP_PLANE0 + 5, false),
    _capability(QN_RENDERER_STATE_FOG, GL_FOG, true),
    _capability(QN_RENDERER_STATE_ALPHA_TEST, GL_ALPHA_TEST, true),
    _capability(QN_RENDERER_STATE_MULTISAMPLE, GL_MULTISAMPLE, false, QN_GPU_CAP_MULTISAMPLE),
    _capability(QN_RENDERER_STATE_POINT_SPRITE, GL_POINT_SPRITE, false, QN_GPU_CAP_POINT_SPRITE),
    _capability(QN_RENDERER_STATE_LINE_STIPPLE, GL_LINE_STIPPLE, true),
};

constexpr bool _rowsMatchTheirIndex() {
  for (int i = 0; i < QN_RENDERER_STATE_COUNT; ++i)
    if (kStateSwitches[i].state != i) return false;
  return true;
}
static_assert(_rowsMatchTheirIndex(), "kStateSwitches must hold one row per QN_RENDERER_STATE value, in order");

void _callGL(qnRendererOpenGL* r, const StateSwitch& s, bool on) {
  const GLint value = on ? s.on : s.off;
  switch (s.call) {
    case SwitchCall::kCapability:
    case SwitchCall::kTextureTarget:
      if (on)
        glEnable(s.gl);
      else
        glDisable(s.gl);
      break;
    case SwitchCall::kLightModel:
      glLightModeli(s.gl, value);
      break;
    case SwitchCall::kShadowCompare:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, value);
      break;
    case SwitchCall::kDepthMask:
      glDepthMask(static_cast<GLboolean>(value));
      break;
    case SwitchCall::kStencilMask:
      glStencilMask(static_cast<GLuint>(value));
      break;
    case SwitchCall::kColorMask: {
      const GLboolean channel = static_cast<GLboolean>(value);
      glColorMask(channel, channel, channel, channel);
      break;
    }
    case SwitchCall::kSwapInterval:
      r->m_gl.wglSwapIntervalEXT(value);
      break;
    case SwitchCall::kNone:
      break;
  }
}

// The one place where a switch compares with the cache, calls GL and records.
void _switchState(qnRendererOpenGL* r, QN_RENDERER_STATE state, bool on) {
  qnRendererCtx* cache = r->m_pCurrentRendererCtx;
  if (!cache || !qnRendererCtx::isValidState(state)) return;
  const StateSwitch& s = kStateSwitches[state];
  if (s.call == SwitchCall::kNone) return;

  if (s.guarded) {
    const QN_BOOLEAN flag = cache->getRenderingState(state);
    if (on ? flag != QN_FALSE : flag != QN_TRUE) return;
  }
  if (s.gate != kUngated && r->getHardwareCaps()->getGPUCap(s.gate) != QN_TRUE) return;
  if (s.call == SwitchCall::kSwapInterval && !r->m_gl.wglSwapIntervalEXT) return;

  _callGL(r, s, on);

  if (s.call == SwitchCall::kTextureTarget) {
    // Texturing is per unit: the unit keeps the kind it last enabled even
    // once switched off, so the engine knows which target it had bound.
    const int unit = cache->m_activeTextureUnit;
    if (unit < 0 || unit >= QN_RENDERER_CTX_MAX_TEXTURE_UNITS) return;
    qnTextureUnitState& record = cache->m_textureUnits[unit];
    record.m_enabled = on ? 1 : 0;
    if (on) record.m_targetKind = s.targetKind;
    return;
  }
  cache->setRenderingState(state, on ? QN_TRUE : QN_FALSE);
}

// The defaults the reset gives every GL light, in the order it sends them.
struct LightDefault {
  QN_LIGHT_PARAM param;
  GLenum pname;
  bool vector;  // glLightfv; otherwise glLightf with the x component
  float value[4];
};
const LightDefault kLightDefaults[] = {
    {QN_LIGHT_PARAM_AMBIENT, GL_AMBIENT, true, {0.2f, 0.2f, 0.2f, 1.0f}},
    {QN_LIGHT_PARAM_DIFFUSE, GL_DIFFUSE, true, {0.8f, 0.8f, 0.8f, 1.0f}},
    {QN_LIGHT_PARAM_SPECULAR, GL_SPECULAR, true, {0.6f, 0.6f, 0.6f, 1.0f}},
    {QN_LIGHT_PARAM_CONSTANT_ATTENUATION, GL_CONSTANT_ATTENUATION, false, {1.0f, 0.0f, 0.0f, 0.0f}},
    {QN_LIGHT_PARAM_LINEAR_ATTENUATION, GL_LINEAR_ATTENUATION, false, {0.0f, 0.0f, 0.0f, 0.0f}},
    {QN_LIGHT_PARAM_QUADRATIC_ATTENUATION, GL_QUADRATIC_ATTENUATION, false, {0.0f, 0.0f, 0.0f, 0.0f}},
    {QN_LIGHT_PARAM_DIRECTION, GL_SPOT_DIRECTION, true, {0.0f, 0.0f, -1.0f, 0.0f}},
    // Directional, from far above: w = 0.
    {QN_LIGHT_PARAM_POSITION, GL_POSITION, true, {0.0f, 0.0f, 100.0f, 0.0f}},
    {QN_LIGHT_PARAM_SPOT_CUTOFF, GL_SPOT_CUTOFF, false, {180.0f, 0.0f, 0.0f, 0.0f}},
    {QN_LIGHT_PARAM_SPOT_EXPONENT, GL_SPOT_EXPONENT, false, {0.0f, 0.0f, 0.0f, 0.0f}},
};

// The material the reset gives both faces, each value back face first.
struct MaterialDefault {
  QN_MATERIAL_PARAM param;
  GLenum pname;
  bool vector;  // glMaterialfv; otherwise glMaterialf with the x component
  float value[4];
};
const MaterialDefault kMaterialDefaults[] = {
    {QN_MATERIAL_PARAM_AMBIENT, GL_AMBIENT, true, {0.6f, 0.6f, 0.6f, 1.0f}},
    {QN_MATERIAL_PARAM_DIFFUSE, GL_DIFFUSE, true, {0.8f, 0.8f, 0.8f, 1.0f}},
    {QN_MATERIAL_PARAM_SPECULAR, GL_SPECULAR, true, {0.4f, 0.4f, 0.4f, 1.0f}},
    {QN_MATERIAL_PARAM_EMISSION, GL_EMISSION, true, {0.0f, 0.0f, 0.0f, 1.0f}},
    {QN_MATERIAL_PARAM_SHININESS, GL_SHININESS, false, {24.0f, 0.0f, 0.0f, 0.0f}},
};

void _setVector(qnVector4* v, const float (&value)[4]) { v->set(value[0], value[1], value[2], value[3]); }

int _clamp(int value, int limit) { return value < 0 ? 0 : (value > limit ? limit : value); }

// Bits of the mask applyRendererCtx takes, one per group of the context.
constexpr int kApplyNothing = 0;
constexpr int kApplyCulling = 1;
constexpr int kApplyPolygonModes = 3;
constexpr int kApplyLighting = 4;
constexpr int kApplyBlending = 6;
constexpr int kApplyBlendingFactors = 7;
constexpr int kApplyAlphaTest = 10;
constexpr int kApplyPointAndLine = 11;
constexpr int kApplyTextureUnits = 12;

}  // namespace

void qnRendererOpenGL::enableRenderingState(QN_RENDERER_STATE state) { _switchState(this, state, true); }

void qnRendererOpenGL::disableRenderingState(QN_RENDERER_STATE state) { _switchState(this, state, false); }

QN_BOOLEAN qnRendererOpenGL::getRenderingState(QN_RENDERER_STATE state) {
  return m_pCurrentRendererCtx ? m_pCurrentRendererCtx->getRenderingState(state) : QN_FALSE;
}

// Writes GL's state and the cache's together, so that afterwards they agree
// and the guarded switches can trust the cache. The order is the engine's:
// some steps (the light positions, the texture matrices) depend on the
// matrix mode and unit the steps before them left selected.
void qnRendererOpenGL::resetRenderingStates() {
  qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (!cache) return;
  const qnHardwareCaps& caps = m_hardwareCaps;
  auto hasCap = [&caps](QN_GPU_CAP cap) { return caps.getGPUCap(cap) == QN_TRUE; };
  auto flag = [cache](QN_RENDERER_STATE state, QN_BOOLEAN value) { cache->setRenderingState(state, value); };

  // Rasterizer.
  flag(QN_RENDERER_STATE_CULL_FACE, QN_TRUE);
  glEnable(GL_CULL_FACE);
  cache->m_cullFace = QN_FACE_TYPE_BACK;
  glCullFace(GL_BACK);
  cache->m_backPolygonMode = QN_POLYGON_MODE_FILL;
  cache->m_frontPolygonMode = QN_POLYGON_MODE_FILL;
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  cache->m_shadeModel = 1;
  glShadeModel(GL_SMOOTH);
  cache->m_frontFace = 0;
  glFrontFace(GL_CCW);
  flag(QN_RENDERER_STATE_SCISSOR_TEST, QN_FALSE);
  glDisable(GL_SCISSOR_TEST);
  flag(QN_RENDERER_STATE_POLYGON_OFFSET_FILL, QN_FALSE);
  glDisable(GL_POLYGON_OFFSET_POINT);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  cache->m_polygonOffset[0] = 1.0f;
  cache->m_polygonOffset[1] = 1.0f;
  cache->m_polygonOffset[2] = 0.0f;
  cache->m_polygonOffset[3] = 0.0f;
  glPolygonOffset(1.0f, 1.0f);
  cache->m_lineWidth = 1.0f;
  glLineWidth(1.0f);
  cache->m_pointSize = 1.0f;
  glPointSize(1.0f);
  for (float& channel : cache->m_currentColor) channel = 1.0f;
  glColor4fv(cache->m_currentColor);
  glDisable(GL_LINE_STIPPLE);
  flag(QN_RENDERER_STATE_LINE_STIPPLE, QN_FALSE);
  glLineStipple(1, 0xAAAA);
  cache->m_lineStippleFactor = 1;
  cache->m_lineStipplePattern = 0xAAAA;

  // Depth and stencil.
  flag(QN_RENDERER_STATE_DEPTH_TEST, QN_TRUE);
  glEnable(GL_DEPTH_TEST);
  flag(QN_RENDERER_STATE_DEPTH_WRITE, QN_TRUE);
  glDepthMask(GL_TRUE);
  cache->m_depthFunc = QN_COMPARE_FUNC_LESS;
  glDepthFunc(GL_LESS);
  flag(QN_RENDERER_STATE_DEPTH_CLAMP, QN_FALSE);
  if (hasCap(QN_GPU_CAP_DEPTH_CLAMP)) glDisable(GL_DEPTH_CLAMP_NV);
  flag(QN_RENDERER_STATE_STENCIL_TEST, QN_FALSE);
  glDisable(GL_STENCIL_TEST);
  flag(QN_RENDERER_STATE_STENCIL_WRITE, QN_TRUE);
  glStencilMask(0xFF);
  cache->m_stencilFunc = QN_COMPARE_FUNC_ALWAYS;
  cache->m_stencilRef = 0;
  cache->m_stencilMask = 0xFFFFFFFFu;
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  flag(QN_RENDERER_STATE_TWO_SIDED_STENCIL, QN_FALSE);
  if (hasCap(QN_GPU_CAP_STENCIL_TWO_SIDE)) glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
  // The stencil face is left as the last separate operation set it.
  cache->m_stencilFailOp = QN_STENCIL_OP_KEEP;
  cache->m_stencilDepthFailOp = QN_STENCIL_OP_KEEP;
  cache->m_stencilDepthPassOp = QN_STENCIL_OP_KEEP;
  for (int& value : cache->m_stencilEngineValues) value = 0;
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

  // Blending.
  flag(QN_RENDERER_STATE_BLENDING, QN_FALSE);
  glDisable(GL_BLEND);
  cache->m_srcBlendingFactor = QN_BLENDING_FACTOR_ONE;
  cache->m_dstBlendingFactor = QN_BLENDING_FACTOR_ONE;
  glBlendFunc(GL_ONE, GL_ONE);

  // Lighting.
  flag(QN_RENDERER_STATE_LIGHTING, QN_FALSE);
  glDisable(GL_LIGHTING);
  flag(QN_RENDERER_STATE_TWO_SIDED_LIGHTING, QN_FALSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  flag(QN_RENDERER_STATE_LOCAL_VIEWER, QN_TRUE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  cache->m_lightModelAmbient[0] = 0.2f;
  cache->m_lightModelAmbient[1] = 0.2f;
  cache->m_lightModelAmbient[2] = 0.2f;
  cache->m_lightModelAmbient[3] = 1.0f;
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, cache->m_lightModelAmbient);
  flag(QN_RENDERER_STATE_SEPARATE_SPECULAR, QN_TRUE);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

  // Only the lights GL has, and no more than the cache mirrors; the
  // renderer's table of lights it enabled is the lighting code's business.
  const int lights = _clamp(caps.getMaxLights(), QN_RENDERER_CTX_MAX_LIGHTS);
  for (int i = 0; i < lights; ++i) {
    const GLenum light = GL_LIGHT0 + i;
    glDisable(light);
    for (const LightDefault& d : kLightDefaults) {
      qnVector4& cached = cache->m_lights[i].m_params[d.param];
      _setVector(&cached, d.value);
      if (d.vector)
        glLightfv(light, d.pname, cached.ptr());
      else
        glLightf(light, d.pname, cached.m_x);
    }
  }
  glDisable(GL_COLOR_MATERIAL);
  for (const MaterialDefault& d : kMaterialDefaults) {
    qnMaterialFaceParam& cached = cache->m_materialParams[d.param];
    _setVector(&cached.m_back, d.value);
    _setVector(&cached.m_front, d.value);
    if (d.vector) {
      glMaterialfv(GL_BACK, d.pname, cached.m_back.ptr());
      glMaterialfv(GL_FRONT, d.pname, cached.m_front.ptr());
    } else {
      glMaterialf(GL_BACK, d.pname, cached.m_back.m_x);
      glMaterialf(GL_FRONT, d.pname, cached.m_front.m_x);
    }
  }

  // Texture units: each gets an identity texture matrix, modulation and no
  // texturing or coordinate generation. Units beyond what the cache mirrors
  // are left alone.
  setMatrixMode(QN_MATRIX_MODE_TEXTURE);
  const int units = _clamp(caps.getNumTextureUnits(), QN_RENDERER_CTX_MAX_TEXTURE_UNITS);
  for (int u = 0; u < units; ++u) {
    setActiveTextureUnit(u);
    loadIdentity();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    cache->m_textureUnits[u] = qnTextureUnitState();
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_3D);
    if (hasCap(QN_GPU_CAP_TEXTURE_RECTANGLE)) glDisable(GL_TEXTURE_RECTANGLE_ARB);
  }
  flag(QN_RENDERER_STATE_ENGINE_14, QN_TRUE);
  setActiveTextureUnit(0);
  cache->m_activeTextureUnit = 0;
  setMatrixMode(QN_MATRIX_MODE_MODELVIEW);
  flag(QN_RENDERER_STATE_ENGINE_15, QN_FALSE);

  for (int n = 0; n < 6; ++n) {
    flag(static_cast<QN_RENDERER_STATE>(QN_RENDERER_STATE_CLIP_PLANE0 + n), QN_FALSE);
    glDisable(GL_CLIP_PLANE0 + n);
  }

  flag(QN_RENDERER_STATE_COLOR_WRITE_RED, QN_TRUE);
  flag(QN_RENDERER_STATE_COLOR_WRITE_GREEN, QN_TRUE);
  flag(QN_RENDERER_STATE_COLOR_WRITE_BLUE, QN_TRUE);
  flag(QN_RENDERER_STATE_COLOR_WRITE_ALPHA, QN_TRUE);
  flag(QN_RENDERER_STATE_COLOR_WRITE, QN_TRUE);
  auto channel = [cache](QN_RENDERER_STATE state) -> GLboolean {
    return cache->getRenderingState(state) == QN_TRUE ? GL_TRUE : GL_FALSE;
  };
  glColorMask(channel(QN_RENDERER_STATE_COLOR_WRITE_RED), channel(QN_RENDERER_STATE_COLOR_WRITE_GREEN),
              channel(QN_RENDERER_STATE_COLOR_WRITE_BLUE), channel(QN_RENDERER_STATE_COLOR_WRITE_ALPHA));

  flag(QN_RENDERER_STATE_FOG, QN_FALSE);
  glDisable(GL_FOG);
  flag(QN_RENDERER_STATE_ALPHA_TEST, QN_FALSE);
  glDisable(GL_ALPHA_TEST);
  cache->m_alphaFunc = QN_COMPARE_FUNC_GREATER;
  cache->m_alphaRef = 0.5f;
  glAlphaFunc(GL_GREATER, 0.5f);

  // The flag says what the engine asked for even where the driver cannot
  // change the swap interval.
  flag(QN_RENDERER_STATE_VSYNC, QN_TRUE);
  if (m_gl.wglSwapIntervalEXT) m_gl.wglSwapIntervalEXT(1);
  flag(QN_RENDERER_STATE_POINT_SPRITE, QN_FALSE);
  if (hasCap(QN_GPU_CAP_POINT_SPRITE)) glDisable(GL_POINT_SPRITE);

  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glDisable(GL_NORMALIZE);
  glDisable(GL_DITHER);
  if (hasCap(QN_GPU_CAP_MULTISAMPLE)) {
    glDisable(GL_MULTISAMPLE);
    flag(QN_RENDERER_STATE_MULTISAMPLE, QN_FALSE);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glDisable(GL_LOGIC_OP);
}

// Applies the groups of a material's context that the mask selects. A state
// is switched only where the material's flag differs from the current
// cache's, so a run of materials with the same switches costs no GL call;
// the setters of the other groups are called as they are.
void qnRendererOpenGL::applyRendererCtx(qnRendererCtx* ctx, qnBitset32 mask) {
  qnRendererCtx* cache = m_pCurrentRendererCtx;
  if (!ctx || !cache || mask.test(kApplyNothing)) return;

  auto switchFrom = [this, ctx, cache](QN_RENDERER_STATE state) {
    const QN_BOOLEAN wanted = ctx->m_renderingStates[state];
    if (wanted == cache->m_renderingStates[state]) return;
    if (wanted == QN_TRUE)
      enableRenderingState(state);
    else
      disableRenderingState(state);
  };

  if (mask.test(kApplyLighting)) {
    switchFrom(QN_RENDERER_STATE_LIGHTING);
    // The lighting model means nothing to an unlit material.
    if (ctx->getRenderingState(QN_RENDERER_STATE_LIGHTING) == QN_TRUE) {
      switchFrom(QN_RENDERER_STATE_TWO_SIDED_LIGHTING);
      switchFrom(QN_RENDERER_STATE_LOCAL_VIEWER);
      switchFrom(QN_RENDERER_STATE_NORMALIZE);
    }
  }
  if (mask.test(kApplyPolygonModes)) {
    setPolygonMode(ctx->m_frontPolygonMode, QN_FACE_TYPE_FRONT);
    setPolygonMode(ctx->m_backPolygonMode, QN_FACE_TYPE_BACK);
    setShadeModel(ctx->m_shadeModel);
  }
  if (mask.test(kApplyCulling)) {
    switchFrom(QN_RENDERER_STATE_CULL_FACE);
    setCullFace(ctx->m_cullFace);
  }
  if (mask.test(kApplyPointAndLine)) {
    setPointSize(ctx->m_pointSize);
    setLineWidth(ctx->m_lineWidth);
  }
  if (mask.test(kApplyBlending)) switchFrom(QN_RENDERER_STATE_BLENDING);
  if (mask.test(kApplyBlendingFactors)) setBlendingFactors(ctx->m_srcBlendingFactor, ctx->m_dstBlendingFactor);
  if (mask.test(kApplyAlphaTest)) {
    switchFrom(QN_RENDERER_STATE_ALPHA_TEST);
    setAlphaFunc(ctx->m_alphaFunc, ctx->m_alphaRef);
  }
  if (mask.test(kApplyTextureUnits) && ctx->m_renderingStates[QN_RENDERER_STATE_ENGINE_14] == QN_TRUE)
    resetTextureUnits(0, -1);
}
