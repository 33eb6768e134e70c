// Materials: colours, their own render state and textures, applied to the
// renderer group by group; the manager orders them opaque first.
#include "qnMaterial.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Quarnel.h"
#include "qnError.h"
#include "qnGpuShader.h"
#include "qnRenderer.h"
#include "qnTexture.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Null means the engine cannot render at the moment. The apply methods below test for it first and
// return without a message, so they may be called before a renderer is ready.
qnRenderer* _renderer() {
  return Quarnel::getInstance()->canRender() ? Quarnel::getInstance()->getRenderer() : nullptr;
}

// The groups of the render state a material owns (the renderer's
// applyRendererCtx bits): cull, polygon modes, lighting, blending switch and
// factors, alpha test, point size and line width.
qnBitset32 _materialGroups() {
  qnBitset32 mask;
  for (int bit : {1, 3, 4, 6, 7, 10, 11}) mask.set(bit);
  return mask;
}

}  // namespace

// ---------------------------------------------------------------------------
// qnMaterialRenderState

void qnMaterialRenderState::setPolygonMode(QN_POLYGON_MODE mode, QN_FACE_TYPE face) {
  // QN_FACE_TYPE_FRONT_AND_BACK passes both tests and so sets both modes; a value that is none of
  // the three leaves both as they were.
  if (face == QN_FACE_TYPE_FRONT || face == QN_FACE_TYPE_FRONT_AND_BACK) m_frontPolygonMode = mode;
  if (face == QN_FACE_TYPE_BACK || face == QN_FACE_TYPE_FRONT_AND_BACK) m_backPolygonMode = mode;
}

void qnMaterialRenderState::setBlendingFactors(QN_BLENDING_FACTOR src, QN_BLENDING_FACTOR dst) {
  m_srcBlendingFactor = src;
  m_dstBlendingFactor = dst;
}

// ---------------------------------------------------------------------------
// qnMaterial

qnMaterial::qnMaterial(const char* name) : m_name(name ? name : ""), m_pGpuShader(nullptr), m_transparent(false) {
  // A null pointer is what marks a unit as free for addTexture, getNumTextures and
  // applyTexturesToRenderer, so no slot may start with garbage.
  for (qnTexture*& texture : m_textures) texture = nullptr;
  // Materials are depth tested unless they say otherwise.
  m_renderState.setRenderingState(QN_RENDERER_STATE_ENGINE_8, QN_TRUE);
}

qnMaterial::~qnMaterial() {}

void qnMaterial::setAmbient(float r, float g, float b, float a) {
  m_colors.m_params[QN_MATERIAL_PARAM_AMBIENT].set(r, g, b, a);
}
void qnMaterial::setDiffuse(float r, float g, float b, float a) {
  m_colors.m_params[QN_MATERIAL_PARAM_DIFFUSE].set(r, g, b, a);
}
void qnMaterial::setSpecular(float r, float g, float b, float a) {
  m_colors.m_params[QN_MATERIAL_PARAM_SPECULAR].set(r, g, b, a);
}
void qnMaterial::setEmission(float r, float g, float b, float a) {
  m_colors.m_params[QN_MATERIAL_PARAM_EMISSION].set(r, g, b, a);
}
void qnMaterial::setShininess(float shininess) {
  // Shininess is one number kept in the x of a vector slot, so it can share the parameter array
  // with the colours; applyMaterialColorsToRenderer reads back m_x alone.
  m_colors.m_params[QN_MATERIAL_PARAM_SHININESS].set(shininess, 0.0f, 0.0f, 0.0f);
}

// Puts a texture on a unit and returns that unit, or -1 when refused. Unit -1 asks for the lowest
// free one, while an explicit unit replaces whatever is there. The pointer is borrowed: the
// destructor deletes no textures, so a texture must outlive its use by the material.
int qnMaterial::addTexture(qnTexture* texture, int unit) {
  if (!texture) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMaterial::addTexture(): [%s] null texture.", m_name.c_str());
    return -1;
  }
  if (unit == -1) {
    // The loop ends as soon as unit stops being -1. With units 0 and 1 taken it yields 2; with all
    // of them taken unit stays -1 and the range check below refuses it.
    for (int u = 0; u < MAX_TEXTURES && unit == -1; ++u)
      if (!m_textures[u]) unit = u;
  }
  if (unit < 0 || unit >= MAX_TEXTURES) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMaterial::addTexture(): [%s] no texture unit left for [%s].",
                       m_name.c_str(), texture->getName());
    return -1;
  }
  m_textures[unit] = texture;
  return unit;
}

qnTexture* qnMaterial::getTexture(int unit) const {
  return unit >= 0 && unit < MAX_TEXTURES ? m_textures[unit] : nullptr;
}

int qnMaterial::getNumTextures() const {
  int count = 0;
  // Counts filled slots, not the highest unit: textures on units 0 and 3 give 2, so the result is
  // no upper bound for a loop over units.
  for (qnTexture* texture : m_textures) count += texture != nullptr;
  return count;
}

// MAIN_PASS is the one pass a material has. Callers hand in their own method name so that the
// warning points at the call that was refused.
bool qnMaterial::_checkPass(const char* method, int pass) const {
  if (pass == MAIN_PASS) return true;
  _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMaterial::%s(): [%s] no render pass %d.", method, m_name.c_str(), pass);
  return false;
}

void qnMaterial::setGpuShader(qnGpuShader* shader, int pass) {
  if (_checkPass("setGpuShader", pass)) m_pGpuShader = shader;
}

// Unlike the setter, this answers an unknown pass with null and no warning.
qnGpuShader* qnMaterial::getGpuShader(int pass) const { return pass == MAIN_PASS ? m_pGpuShader : nullptr; }

void qnMaterial::applyRasterizerStateToRenderer(int pass) {
  qnRenderer* renderer = _renderer();
  if (!renderer || !_checkPass("applyRasterizerStateToRenderer", pass)) return;
  // The mask limits the call to the groups a material owns, so the renderer's other groups are not
  // asked to change.
  renderer->applyRendererCtx(&m_renderState, _materialGroups());
  // The depth test is not among the groups of the mask. The material keeps its choice in a flag of
  // its own state, set to QN_TRUE by the constructor, and it is translated here into the
  // renderer's depth test switch.
  if (m_renderState.getRenderingState(QN_RENDERER_STATE_ENGINE_8) == QN_TRUE)
    renderer->enableRenderingState(QN_RENDERER_STATE_DEPTH_TEST);
  else
    renderer->disableRenderingState(QN_RENDERER_STATE_DEPTH_TEST);
}

void qnMaterial::applyMaterialColorsToRenderer(int pass) {
  qnRenderer* renderer = _renderer();
  if (!renderer || !_checkPass("applyMaterialColorsToRenderer", pass)) return;
  const QN_FACE_TYPE faces = QN_FACE_TYPE_FRONT_AND_BACK;
  renderer->setMaterialAmbient(m_colors.m_params[QN_MATERIAL_PARAM_AMBIENT].ptr(), faces);
  renderer->setMaterialDiffuse(m_colors.m_params[QN_MATERIAL_PARAM_DIFFUSE].ptr(), faces);
  renderer->setMaterialSpecular(m_colors.m_params[QN_MATERIAL_PARAM_SPECULAR].ptr(), faces);
  renderer->setMaterialEmission(m_colors.m_params[QN_MATERIAL_PARAM_EMISSION].ptr(), faces);
  renderer->setMaterialShininess(m_colors.m_params[QN_MATERIAL_PARAM_SHININESS].m_x, faces);
}

// Binds this material's textures and switches off the units the previous material left on. The
// manager carries the count of units in use from one material to the next. If the last one used
// units 0 to 2 and this one has a texture on unit 0 alone, unit 0 is bound, 1 and 2 are disabled,
// the rest are skipped, and the new count is 1.
void qnMaterial::applyTexturesToRenderer(int pass) {
  qnRenderer* renderer = _renderer();
  if (!renderer || !_checkPass("applyTexturesToRenderer", pass)) return;
  qnMaterialMgr* manager = qnMaterialMgr::getInstance();
  const int available = std::min(renderer->getNumTextureUnits(), static_cast<int>(MAX_TEXTURES));
  const int previous = std::min(manager->_getUnitsInUse(), available);
  int used = 0;
  for (int unit = 0; unit < available; ++unit) {
    qnTexture* texture = m_textures[unit];
    // GL name 0 is no texture object, so such a texture is handled like an empty slot.
    const bool bind = texture && texture->getTextureData()->m_glName != 0;
    if (!bind && unit >= previous) continue;
    renderer->setActiveTextureUnit(unit);
    if (bind) {
      renderer->enableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
      renderer->bindTexture(texture->getTextureData());
      // One past the highest bound unit, holes included: textures on units 0 and 2 give 3, so the
      // next material also visits unit 1.
      used = unit + 1;
    } else {
      renderer->disableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
    }
  }
  // Later texture calls that do not choose a unit act on the active one, so unit 0 is made active
  // again whatever the loop did.
  renderer->setActiveTextureUnit(0);
  manager->_setUnitsInUse(used);
}

void qnMaterial::applyGpuShaderToRenderer(int pass) {
  if (!_renderer() || !_checkPass("applyGpuShaderToRenderer", pass)) return;
  if (m_pGpuShader) {
    m_pGpuShader->activate();
  } else if (qnGpuShader* active = qnGPUShaderMgr::getInstance()->getActiveGpuShader()) {
    active->deactivate();
  }
}

// ---------------------------------------------------------------------------
// qnMaterialMgr

qnMaterialMgr::qnMaterialMgr() : m_unitsInUse(0) {}

qnMaterialMgr::~qnMaterialMgr() { destroyAllMaterials(); }

qnMaterialMgr* qnMaterialMgr::getInstance() {
  // The instance is built on the first call and this function leaves it on the heap, so static
  // destruction at program exit does not take it away.
  static qnMaterialMgr* const instance = new qnMaterialMgr();
  return instance;
}

qnMaterial* qnMaterialMgr::createMaterial(const char* name) {
  if (!m_materials.admits("createMaterial", name)) return nullptr;
  // The non-throwing new gives null when memory runs out, and that null is passed to keep() like
  // any other result.
  return m_materials.keep("createMaterial", name, new (std::nothrow) qnMaterial(name));
}

qnMaterial* qnMaterialMgr::getMaterial(const char* name) const { return m_materials.get(name); }

qnMaterial* qnMaterialMgr::getMaterial(int index) const { return m_materials.at(index); }

// Marks each material by its blending switch, moves the blending ones behind the others and
// returns how many there are. The partition is stable: opaque A, blending B, opaque C become A, C,
// B, and the result is 1. The registry's own list is reordered, and the mark is a copy of the
// switch at this moment.
int qnMaterialMgr::classifyMaterials() {
  int transparent = 0;
  std::vector<qnMaterial*>& materials = m_materials.items();
  for (qnMaterial* material : materials) {
    const bool blends = material->getRendererCtx()->getRenderingState(QN_RENDERER_STATE_BLENDING) == QN_TRUE;
    material->_setTransparent(blends);
    transparent += blends;
  }
  std::stable_partition(materials.begin(), materials.end(),
                        [](const qnMaterial* material) { return !material->isTransparent(); });
  return transparent;
}

QN_RETURN_CODE qnMaterialMgr::destroyMaterial(qnMaterial* material) {
  return m_materials.destroy("destroyMaterial", material);
}

void qnMaterialMgr::destroyAllMaterials() {
  m_materials.destroyAll();
  m_unitsInUse = 0;
}

}  // namespace Quarnel_nsp
