// Texture objects and everything around their image: texture units, binding,
// filtering, anisotropy, wrapping, coordinate generation, the texture
// environment, deletion, frame-buffer copies, compressed read-back, the
// shadow-map comparison and the memory figure. The uploads themselves live
// in _texture_uploads.cpp.
//
// Parameter operations act on whatever is bound on the active unit, as GL
// does; none of them caches GL state beyond the active unit and the bound
// names of the render-state cache, so each call reaches GL.
#include "_textures.h"

namespace {

// Targets a unit reset unbinds, in this order, with the switch that goes off.
struct UnitTarget {
  GLenum target;
  QN_RENDERER_STATE state;
};
const UnitTarget kUnitTargets[] = {
    {GL_TEXTURE_1D, QN_RENDERER_STATE_TEXTURE_1D},
    {GL_TEXTURE_2D, QN_RENDERER_STATE_TEXTURE_2D},
    {GL_TEXTURE_RECTANGLE_ARB, QN_RENDERER_STATE_TEXTURE_RECTANGLE},
    {GL_TEXTURE_3D, QN_RENDERER_STATE_TEXTURE_3D},
    {GL_TEXTURE_CUBE_MAP, QN_RENDERER_STATE_TEXTURE_CUBE_MAP},
};

const GLenum kTexGenSwitches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
const GLenum kTexGenCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
const GLenum kWrapParams[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};

// QN_TFM with mipmaps: magnification / minification.
struct MipmapFilter {
  GLint mag;
  GLint min;
};
MipmapFilter _mipmapFilter(QN_TFM mode) {
  switch (mode) {
    case QN_TFM_NEAREST:
      return {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST};
    case QN_TFM_TRILINEAR:
      return {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    case QN_TFM_BILINEAR:
    default:
      return {GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR};
  }
}

GLint _wrapValue(QN_TEX_WRAP_MODE mode) {
  switch (mode) {
    case QN_TEX_WRAP_MODE_REPEAT:
      return GL_REPEAT;
    case QN_TEX_WRAP_MODE_MIRRORED_REPEAT:
      return GL_MIRRORED_REPEAT;
    default:
      return GL_CLAMP_TO_EDGE;  // 3 and above; 0 never gets here
  }
}

// QN_TEX_ENV_MODE as one row each: how the mode is set up and, for the
// combiner, its RGB function and sources (the alpha combiner is left alone).
enum EnvKind { kCombine, kBlend, kDecal };
struct EnvSource {
  GLint source;
  GLint operand;
};
struct EnvMode {
  EnvKind kind;
  bool constantColour;  // GL_TEXTURE_ENV_COLOR from the texture first
  GLint combineRGB;
  int numSources;
  EnvSource sources[3];
};

const EnvMode kModulate = {kCombine, false, GL_MODULATE, 2, {{GL_PREVIOUS, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_COLOR}}};

EnvMode _envMode(QN_TEX_ENV_MODE mode) {
  switch (mode) {
    case QN_TEX_ENV_MODE_REPLACE:
      return {kCombine, false, GL_REPLACE, 1, {{GL_TEXTURE, GL_SRC_COLOR}}};
    case QN_TEX_ENV_MODE_ADD: {
      EnvMode add = kModulate;
      add.combineRGB = GL_ADD;
      return add;
    }
    case QN_TEX_ENV_MODE_ADD_SIGNED: {
      EnvMode addSigned = kModulate;
      addSigned.combineRGB = GL_ADD_SIGNED;
      return addSigned;
    }
    case QN_TEX_ENV_MODE_SUBTRACT: {  // previous minus texture
      EnvMode subtract = kModulate;
      subtract.combineRGB = GL_SUBTRACT;
      return subtract;
    }
    case QN_TEX_ENV_MODE_BLEND:
      return {kBlend, true, 0, 0, {}};
    case QN_TEX_ENV_MODE_INTERPOLATE_TEXTURE_ALPHA:
      return {kCombine,
              false,
              GL_INTERPOLATE,
              3,
              {{GL_PREVIOUS, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_ALPHA}}};
    case QN_TEX_ENV_MODE_INTERPOLATE_CONSTANT:
      return {kCombine,
              true,
              GL_INTERPOLATE,
              3,
              {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}}};
    case QN_TEX_ENV_MODE_DECAL:
      return {kDecal, false, 0, 0, {}};
    case QN_TEX_ENV_MODE_MODULATE:
    default:
      return kModulate;  // 6..12 and above 15 as well
  }
}

const GLenum kEnvSourceParams[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
const GLenum kEnvOperandParams[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};

// The cache's record of a unit, or null when the unit lies beyond what the
// cache mirrors (or no render window is current).
qnTextureUnitState* _cachedUnit(qnRendererCtx* ctx, int unit) {
  if (!ctx || unit < 0 || unit >= QN_RENDERER_CTX_MAX_TEXTURE_UNITS) return nullptr;
  return &ctx->m_textureUnits[unit];
}

}  // namespace

// --- texture units ---------------------------------------------------------

void qnRendererOpenGL::setActiveTextureUnit(int unit) {
  if (_canCall(this, QN_GPU_CAP_MULTITEXTURING, m_gl.glActiveTexture)) {
    m_gl.glActiveTexture(GL_TEXTURE0 + unit);
  } else {
    unit = 0;  // a single-unit driver only has unit 0
  }
  if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_activeTextureUnit = unit;
}

void qnRendererOpenGL::resetTextureUnits(int first, int end) {
  // Resets the active unit: unbinds every target, switches texturing and
  // coordinate generation off, back to modulate and an identity texture matrix.
  auto resetActiveUnit = [this]() {
    if (m_pCurrentRendererCtx) {
      if (qnTextureUnitState* cached = _cachedUnit(m_pCurrentRendererCtx, m_pCurrentRendererCtx->m_activeTextureUnit))
        cached->m_boundTexture = 0;
    }
    for (const UnitTarget& t : kUnitTargets) {
      // The texture still bound there would otherwise keep its anisotropy.
      glTexParameterf(t.target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
      disableRenderingState(t.state);
      glBindTexture(t.target, 0);
    }
    for (GLenum texGen : kTexGenSwitches) glDisable(texGen);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    resetTextureMatrix();
  };

  if (!_canCall(this, QN_GPU_CAP_MULTITEXTURING, m_gl.glActiveTexture)) {
    if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_activeTextureUnit = 0;
    resetActiveUnit();
    return;
  }
  const int units = getNumTextureUnits();
  if (end == -1 || end > units) end = units;
  for (int unit = first < 0 ? 0 : first; unit < end; ++unit) {
    m_gl.glActiveTexture(GL_TEXTURE0 + unit);
    if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_activeTextureUnit = unit;
    resetActiveUnit();
  }
}

int qnRendererOpenGL::getNumTextureUnits() { return m_hardwareCaps.getNumTextureUnits(); }

// --- the texture object ------------------------------------------------------

void qnRendererOpenGL::bindTexture(qnTextureData* texture) {
  if (!texture) return;
  if (texture->m_glName == 0) glGenTextures(1, &texture->m_glName);
  glBindTexture(_textureTarget(texture->m_type), texture->m_glName);
  if (m_pCurrentRendererCtx) {
    if (qnTextureUnitState* cached = _cachedUnit(m_pCurrentRendererCtx, m_pCurrentRendererCtx->m_activeTextureUnit))
      cached->m_boundTexture = texture->m_glName;
  }
}

// The units' cached names are left as they are: GL rebinds 0 itself, and the
// next bind on a unit rewrites its entry.
void qnRendererOpenGL::deleteTexture(qnTextureData* texture) {
  if (!texture || texture->m_glName == 0) return;
  glDeleteTextures(1, &texture->m_glName);
  texture->m_glName = 0;
}

void qnRendererOpenGL::uploadTexture(qnTextureData* texture) {
  if (!texture) return;
  bindTexture(texture);
  switch (texture->m_type) {
    case QN_TEXTURE_TYPE_1D:
      loadTexture1D(texture);
      break;
    case QN_TEXTURE_TYPE_2D:
      loadTexture2D(texture);
      break;
    case QN_TEXTURE_TYPE_RECTANGLE:
      loadTextureRect2D(texture);
      break;
    case QN_TEXTURE_TYPE_CUBE_MAP:
      loadTextureCubeMap(texture);
      break;
    default:
      break;  // 3D and unknown types have no upload
  }
}

// --- sampling settings -------------------------------------------------------

void qnRendererOpenGL::updateTextureFiltering(qnTextureData* texture) {
  if (!texture) return;
  const GLenum target = _textureTarget(texture->m_type);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  if (texture->m_numMipmaps > 0) {
    const MipmapFilter filter = _mipmapFilter(texture->m_filteringMode);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter.mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter.min);
  } else {
    // Without mipmaps a mipmapped minification filter would leave the texture incomplete.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    const GLint filter = texture->m_filteringMode == QN_TFM_NEAREST ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  }
}

// Without the extension startup leaves the maximum at 1.0, so no flag test is needed.
void qnRendererOpenGL::updateTextureAnisotropy(qnTextureData* texture) {
  if (!texture) return;
  const float maximum = m_hardwareCaps.getMaxAnisotropy();
  const float anisotropy = maximum < texture->m_anisotropy ? maximum : texture->m_anisotropy;
  glTexParameterf(_textureTarget(texture->m_type), GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
}

void qnRendererOpenGL::updateTextureWrapping(qnTextureData* texture) {
  if (!texture) return;
  const GLenum target = _textureTarget(texture->m_type);
  for (int c = 0; c < 3; ++c) {
    if (texture->m_wrapModes[c] == QN_TEX_WRAP_MODE_DEFAULT) continue;  // leave GL's setting alone
    glTexParameteri(target, kWrapParams[c], _wrapValue(texture->m_wrapModes[c]));
  }
}

void qnRendererOpenGL::updateTextureGeneration(qnTextureData* texture) {
  if (!texture) return;
  for (int c = 0; c < 4; ++c) {
    const GLenum coord = kTexGenCoords[c];
    const float* plane = texture->m_texGenPlanes[c];
    switch (texture->m_texGenModes[c]) {
      case QN_TEXGEN_MODE_SPHERE_MAP:
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        break;
      case QN_TEXGEN_MODE_REFLECTION_MAP:
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        break;
      case QN_TEXGEN_MODE_NORMAL_MAP:
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
        break;
      case QN_TEXGEN_MODE_OBJECT_LINEAR:
        glTexGenfv(coord, GL_OBJECT_PLANE, plane);
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        break;
      case QN_TEXGEN_MODE_EYE_LINEAR:
        glTexGenfv(coord, GL_EYE_PLANE, plane);
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        break;
      default:
        glDisable(kTexGenSwitches[c]);
        continue;
    }
    glEnable(kTexGenSwitches[c]);
  }
}

void qnRendererOpenGL::updateTextureEnvironment(qnTextureData* texture) {
  if (!texture) return;
  const EnvMode mode = _envMode(texture->m_envMode);
  if (mode.constantColour) glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, texture->m_envColor);
  switch (mode.kind) {
    case kBlend:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
      return;
    case kDecal:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
      return;
    case kCombine:
      break;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, mode.combineRGB);
  for (int s = 0; s < mode.numSources; ++s) {
    glTexEnvi(GL_TEXTURE_ENV, kEnvSourceParams[s], mode.sources[s].source);
    glTexEnvi(GL_TEXTURE_ENV, kEnvOperandParams[s], mode.sources[s].operand);
  }
}

// --- copies and read-back ------------------------------------------------------

// Copies from the current read buffer into level 0 of the texture bound for
// the type; the caller binds it.
void qnRendererOpenGL::copyFrameBufferToTexture(qnTextureData* texture) {
  if (!texture) return;
  const GLsizei width = static_cast<GLsizei>(texture->m_gpuWidth);
  const GLsizei height = static_cast<GLsizei>(texture->m_gpuHeight);
  switch (texture->m_type) {
    case QN_TEXTURE_TYPE_1D:
      glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 0, 0, 0, width);
      break;
    case QN_TEXTURE_TYPE_2D:
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
      break;
    case QN_TEXTURE_TYPE_RECTANGLE:
      glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, width, height);
      break;
    case QN_TEXTURE_TYPE_CUBE_MAP:
      glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + texture->m_currentCubeFace, 0, 0, 0, 0, 0, width, height);
      break;
    default:
      break;
  }
}

// With a null destination only the size is answered, so the caller can
// allocate the buffer for a second call.
int qnRendererOpenGL::getCompressedTextureImage(qnTextureData* texture, void* dst, int level, QN_CUBE_MAP_FACE face) {
  if (!texture) return 0;
  GLenum target;
  if (texture->m_type == QN_TEXTURE_TYPE_2D) {
    bindTexture(texture);
    target = GL_TEXTURE_2D;
  } else if (texture->m_type == QN_TEXTURE_TYPE_CUBE_MAP) {
    bindTexture(texture);
    target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
  } else {
    return 0;
  }
  GLint compressed = 0;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_COMPRESSED_ARB, &compressed);
  if (compressed != 1) return 0;
  GLint size = 0;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
  if (dst && _canCall(this, QN_GPU_CAP_TEXTURE_COMPRESSION, m_gl.glGetCompressedTexImage))
    m_gl.glGetCompressedTexImage(target, level, dst);
  return size;
}

unsigned int qnRendererOpenGL::getTextureMemorySize(qnTextureData* texture) {
  return texture ? texture->getRendererMemorySizeOccupation() : 0;
}

// --- shadow maps ---------------------------------------------------------------

// Only the bound 2D texture's parameters change; the cache's shadow-compare
// switch is a separate render state.
void qnRendererOpenGL::enableShadowCompare(int /*unused*/) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
}

void qnRendererOpenGL::disableShadowCompare(int /*unused*/) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}
