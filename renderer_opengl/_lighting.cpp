// Lights and materials: the engine's light and material records sent to the
// fixed-function lights and material (which GLSL reads as gl_LightSource,
// gl_FrontMaterial and gl_BackMaterial), mirrored in the render-state cache,
// plus the renderer's own table of the GL lights it has enabled.
//
// The per-face material setters compare with the cache so that a material
// applied every frame costs no GL call while its colours stay the same;
// applyLight and applyMaterial always reach GL. The lighting switches
// themselves belong to the state switches, not here.
#include <GL/gl.h>

#include "qnRendererOpenGL.h"

namespace {

// A face the material setters understand, as GL names it; false for any
// other value, which the setters ignore.
bool _materialFace(QN_FACE_TYPE face, GLenum* glFace) {
  switch (face) {
    case QN_FACE_TYPE_BACK:
      *glFace = GL_BACK;
      return true;
    case QN_FACE_TYPE_FRONT:
      *glFace = GL_FRONT;
      return true;
    case QN_FACE_TYPE_FRONT_AND_BACK:
      *glFace = GL_FRONT_AND_BACK;
      return true;
    default:
      return false;
  }
}

// Alpha is deliberately left out: materials differ in colour, and a fade of
// alpha alone is not worth a GL call.
bool _colourDiffers(const qnVector4& cached, const float v[4]) {
  return cached.m_x != v[0] || cached.m_y != v[1] || cached.m_z != v[2];
}

void _store(qnVector4* cached, const float v[4]) { cached->set(v[0], v[1], v[2], v[3]); }

// Sends one material colour for the face unless the cache already holds it
// there. Without a current cache there is nothing to compare with, so the
// colour is sent.
void _setMaterialColour(qnRendererCtx* ctx, QN_MATERIAL_PARAM param, GLenum glParam, const float v[4],
                        QN_FACE_TYPE face) {
  GLenum glFace;
  if (!v || !_materialFace(face, &glFace)) return;
  if (!ctx) {
    glMaterialfv(glFace, glParam, v);
    return;
  }
  qnMaterialFaceParam& cached = ctx->m_materialParams[param];
  const bool back = face != QN_FACE_TYPE_FRONT;
  const bool front = face != QN_FACE_TYPE_BACK;
  if ((back && _colourDiffers(cached.m_back, v)) || (front && _colourDiffers(cached.m_front, v))) {
    glMaterialfv(glFace, glParam, v);
    if (back) _store(&cached.m_back, v);
    if (front) _store(&cached.m_front, v);
  }
}

// A light the driver has, and that the table (made at startup) can mark.
bool _validLight(qnRendererOpenGL* r, const qnLightData* light) {
  return light && r->m_pLightTable && light->m_lightIndex >= 0 &&
         light->m_lightIndex < r->getHardwareCaps()->getMaxLights();
}

}  // namespace

// --- light model -------------------------------------------------------------

void qnRendererOpenGL::setLightModelAmbient(float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  this->setLightModelAmbientv(v);
}

void qnRendererOpenGL::setLightModelAmbientv(const float v[4]) {
  if (v) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
}

// --- lights ------------------------------------------------------------------

void qnRendererOpenGL::enableLight(qnLightData* light) {
  if (!_validLight(this, light)) return;
  const int i = light->m_lightIndex;
  m_pLightTable[i] = 1;
  glEnable(GL_LIGHT0 + i);
  light->m_enabled = 1;
}

// The record gives its GL light back: a later enableLight on it does nothing
// until the engine assigns an index again.
void qnRendererOpenGL::disableLight(qnLightData* light) {
  if (!_validLight(this, light)) return;
  const int i = light->m_lightIndex;
  glDisable(GL_LIGHT0 + i);
  m_pLightTable[i] = 0;
  light->m_lightIndex = -1;
  light->m_enabled = 0;
}

// Only the lights this renderer enabled: lights switched on behind its back
// stay as they are, and so do the engine's records.
void qnRendererOpenGL::disableAllLights() {
  if (!m_pLightTable) return;
  const int count = m_hardwareCaps.getMaxLights();
  for (int i = 0; i < count; ++i) {
    if (m_pLightTable[i] == 0) continue;
    m_pLightTable[i] = 0;
    glDisable(GL_LIGHT0 + i);
  }
}

// GL transforms the position by the modelview matrix current at this call,
// so the engine loads the view matrix first. The light is not enabled here.
void qnRendererOpenGL::applyLight(qnLightData* light) {
  if (!_validLight(this, light)) return;
  const int i = light->m_lightIndex;
  const GLenum L = GL_LIGHT0 + i;
  // A driver may offer more lights than the cache mirrors; those are sent
  // but not cached.
  qnLightState* cached =
      (m_pCurrentRendererCtx && i < QN_RENDERER_CTX_MAX_LIGHTS) ? &m_pCurrentRendererCtx->m_lights[i] : nullptr;
  auto param = [light](QN_LIGHT_PARAM p) -> const qnVector4& { return light->m_params[p]; };
  auto cacheVector = [cached](QN_LIGHT_PARAM p, const qnVector4& v) {
    if (cached) cached->m_params[p] = v;
  };
  auto cacheScalar = [cached](QN_LIGHT_PARAM p, float x) {
    if (cached) cached->m_params[p].m_x = x;
  };

  static const struct {
    QN_LIGHT_PARAM param;
    GLenum glParam;
  } kColours[] = {
      {QN_LIGHT_PARAM_AMBIENT, GL_AMBIENT},
      {QN_LIGHT_PARAM_DIFFUSE, GL_DIFFUSE},
      {QN_LIGHT_PARAM_SPECULAR, GL_SPECULAR},
  };
  for (const auto& colour : kColours) {
    glLightfv(L, colour.glParam, param(colour.param).ptr());
    cacheVector(colour.param, param(colour.param));
  }

  qnVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
  if (light->m_lightType == QN_LIGHT_TYPE_DIRECTIONAL) {
    // w = 0 makes GL treat it as a direction; attenuation and spot mean nothing there.
    const qnVector4& direction = param(QN_LIGHT_PARAM_DIRECTION);
    position.set(direction.m_x, direction.m_y, direction.m_z, 0.0f);
  } else {
    position = param(QN_LIGHT_PARAM_POSITION);
    static const struct {
      QN_LIGHT_PARAM param;
      GLenum glParam;
    } kAttenuations[] = {
        {QN_LIGHT_PARAM_CONSTANT_ATTENUATION, GL_CONSTANT_ATTENUATION},
        {QN_LIGHT_PARAM_LINEAR_ATTENUATION, GL_LINEAR_ATTENUATION},
        {QN_LIGHT_PARAM_QUADRATIC_ATTENUATION, GL_QUADRATIC_ATTENUATION},
    };
    for (const auto& attenuation : kAttenuations) {
      const float x = param(attenuation.param).m_x;
      glLightf(L, attenuation.glParam, x);
      cacheScalar(attenuation.param, x);
    }
    if (light->m_lightType == QN_LIGHT_TYPE_SPOT) {
      glLightfv(L, GL_SPOT_DIRECTION, param(QN_LIGHT_PARAM_DIRECTION).ptr());
      cacheVector(QN_LIGHT_PARAM_DIRECTION, param(QN_LIGHT_PARAM_DIRECTION));
      const float exponent = param(QN_LIGHT_PARAM_SPOT_EXPONENT).m_x;
      glLightf(L, GL_SPOT_EXPONENT, exponent);
      cacheScalar(QN_LIGHT_PARAM_SPOT_EXPONENT, exponent);
    }
  }
  glLightfv(L, GL_POSITION, position.ptr());
  cacheVector(QN_LIGHT_PARAM_POSITION, position);

  // Every type gets the cutoff, so a light that was a spot before stops being one.
  const float cutoff = param(QN_LIGHT_PARAM_SPOT_CUTOFF).m_x;
  glLightf(L, GL_SPOT_CUTOFF, cutoff);
  cacheScalar(QN_LIGHT_PARAM_SPOT_CUTOFF, cutoff);
}

// --- material ----------------------------------------------------------------

// Both faces at once, always sent; the cache is left as it was, so the next
// per-face setter still compares with what it last sent itself.
void qnRendererOpenGL::applyMaterial(qnMaterialData* material) {
  if (!material) return;
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material->m_params[QN_MATERIAL_PARAM_AMBIENT].ptr());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material->m_params[QN_MATERIAL_PARAM_DIFFUSE].ptr());
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, material->m_params[QN_MATERIAL_PARAM_EMISSION].ptr());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material->m_params[QN_MATERIAL_PARAM_SPECULAR].ptr());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material->m_params[QN_MATERIAL_PARAM_SHININESS].m_x);
}

void qnRendererOpenGL::setMaterialAmbient(const float v[4], QN_FACE_TYPE face) {
  _setMaterialColour(m_pCurrentRendererCtx, QN_MATERIAL_PARAM_AMBIENT, GL_AMBIENT, v, face);
}

void qnRendererOpenGL::setMaterialDiffuse(const float v[4], QN_FACE_TYPE face) {
  _setMaterialColour(m_pCurrentRendererCtx, QN_MATERIAL_PARAM_DIFFUSE, GL_DIFFUSE, v, face);
}

void qnRendererOpenGL::setMaterialSpecular(const float v[4], QN_FACE_TYPE face) {
  _setMaterialColour(m_pCurrentRendererCtx, QN_MATERIAL_PARAM_SPECULAR, GL_SPECULAR, v, face);
}

void qnRendererOpenGL::setMaterialEmission(const float v[4], QN_FACE_TYPE face) {
  _setMaterialColour(m_pCurrentRendererCtx, QN_MATERIAL_PARAM_EMISSION, GL_EMISSION, v, face);
}

void qnRendererOpenGL::setMaterialShininess(float shininess, QN_FACE_TYPE face) {
  GLenum glFace;
  if (!_materialFace(face, &glFace)) return;
  if (!m_pCurrentRendererCtx) {
    glMaterialf(glFace, GL_SHININESS, shininess);
    return;
  }
  qnMaterialFaceParam& cached = m_pCurrentRendererCtx->m_materialParams[QN_MATERIAL_PARAM_SHININESS];
  const bool back = face != QN_FACE_TYPE_FRONT;
  const bool front = face != QN_FACE_TYPE_BACK;
  if ((back && cached.m_back.m_x != shininess) || (front && cached.m_front.m_x != shininess)) {
    glMaterialf(glFace, GL_SHININESS, shininess);
    if (back) cached.m_back.m_x = shininess;
    if (front) cached.m_front.m_x = shininess;
  }
}
