// The skybox: six textured squares drawn around the tripod's position, and
// the reference grid.
#include "qnSkybox.h"

#include "Quarnel.h"
#include "qnGpuShader.h"
#include "qnGrid.h"
#include "qnMaterial.h"
#include "qnRenderer.h"
#include "qnTexture.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Folds the tests for a usable context and a renderer into one pointer, so the draw methods below
// need a single null check.
qnRenderer* _renderer() {
  return Quarnel::getInstance()->canRender() ? Quarnel::getInstance()->getRenderer() : nullptr;
}

// Corners of each face on the unit cube in corner order (lower left, lower
// right, upper left, upper right, seen from the centre), indexed by
// QN_CUBE_MAP_FACE.
const float kFaceCorners[QN_CUBE_MAP_FACE_COUNT][4][3] = {
    {{1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}},      // +x: right is +z
    {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}},  // -x: right is -z
    {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},      // +y: up is -z, right is -x
    {{1, -1, -1}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},  // -y: up is +z, right is -x
    {{1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      // +z: right is -x
    {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},  // -z: right is +x
};
}  // namespace

// ---------------------------------------------------------------------------
// qnSkybox

qnSkybox::qnSkybox(const char* name) : qnSceneObject(name), m_halfSize(10.0f) {
  // Faces start without a texture and are skipped in _draw() until loadFace() fills them. The
  // texture corners follow the same order as kFaceCorners: lower left, lower right, upper left,
  // upper right. Changing one order without the other would mirror or turn the images.
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
    m_faces[face] = nullptr;
    m_texCoords[face].m_corners[0].set(0.0f, 0.0f, 0.0f, 1.0f);
    m_texCoords[face].m_corners[1].set(1.0f, 0.0f, 0.0f, 1.0f);
    m_texCoords[face].m_corners[2].set(0.0f, 1.0f, 0.0f, 1.0f);
    m_texCoords[face].m_corners[3].set(1.0f, 1.0f, 0.0f, 1.0f);
  }
}

qnSkybox::~qnSkybox() {}

// The texture comes from the texture manager and stays registered there; the skybox just holds a
// pointer to it. On failure m_faces is not touched, so a texture loaded earlier for that face
// stays in use.
QN_RETURN_CODE qnSkybox::loadFace(const char* path, QN_CUBE_MAP_FACE face) {
  if (face < 0 || face >= QN_CUBE_MAP_FACE_COUNT) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnSkybox::loadFace(): [%s] unknown face %d.", m_name.c_str(),
                       static_cast<int>(face));
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  qnTexture* texture = qnTextureMgr::getInstance()->createTexture2D(path);
  if (!texture) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnSkybox::loadFace(): [%s] face %d stays empty.", m_name.c_str(),
                       static_cast<int>(face));
    return QN_RETURN_CODE_ERROR;
  }
  // With repeat, bilinear filtering at the border would mix in texels from the opposite edge and
  // show the cube's edges as seams. Both settings are made before the upload, which is where they
  // reach the renderer. The texture is shared by path, so other users of the same file get them
  // too.
  texture->setWrapMode(QN_TEX_WRAP_MODE_CLAMP_TO_EDGE, QN_TEX_WRAP_MODE_CLAMP_TO_EDGE);
  texture->setFilteringMode(QN_TFM_BILINEAR);
  m_faces[face] = texture;
  // Uploaded now when a window is current, otherwise at the first draw.
  if (Quarnel::getInstance()->canRender()) texture->upload(0);
  return QN_RETURN_CODE_OK;
}

// An index out of range gives null, as does a face without a texture, so callers cannot tell the
// two apart.
qnTexture* qnSkybox::getFaceTexture(QN_CUBE_MAP_FACE face) const {
  return face >= 0 && face < QN_CUBE_MAP_FACE_COUNT ? m_faces[face] : nullptr;
}

// Hands out the stored coordinates themselves, so changes through the pointer show from the next
// draw on, for instance to cut a border off an image.
qnSkyboxTexCoords* qnSkybox::getTexCoords(QN_CUBE_MAP_FACE face) {
  return face >= 0 && face < QN_CUBE_MAP_FACE_COUNT ? &m_texCoords[face] : nullptr;
}

void qnSkybox::setSize(float halfSize) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(halfSize > 0.0f)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnSkybox::setSize(): [%s] size %g refused.", m_name.c_str(), halfSize);
    return;
  }
  m_halfSize = halfSize;
}

// Draws the cube wherever the tripod stands and does not look at the camera. Depth is not touched
// here: render() switches it off if the object has the background state. The lighting, culling and
// blending states stay off afterwards, so later draws must set what they need.
void qnSkybox::_draw(float /*seconds*/) {
  qnRenderer* renderer = _renderer();
  if (!renderer) return;
  // Unlit, unculled, fixed function, texture unit 0 only: the faces show
  // their images as they are.
  if (qnGpuShader* active = qnGPUShaderMgr::getInstance()->getActiveGpuShader()) active->deactivate();
  renderer->disableRenderingState(QN_RENDERER_STATE_LIGHTING);
  renderer->disableRenderingState(QN_RENDERER_STATE_CULL_FACE);
  renderer->disableRenderingState(QN_RENDERER_STATE_BLENDING);
  qnMaterialMgr* materials = qnMaterialMgr::getInstance();
  // Units that the last material switched on would still mix their textures into the faces.
  // Recording one unit in use afterwards keeps the material manager's count in step with the real
  // state; with 3 units in use, units 1 and 2 are switched off here.
  for (int unit = 1; unit < materials->_getUnitsInUse(); ++unit) {
    renderer->setActiveTextureUnit(unit);
    renderer->disableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
  }
  // The loop leaves a higher unit selected, so unit 0 has to be made active again before its
  // texturing is enabled and the faces are bound.
  renderer->setActiveTextureUnit(0);
  renderer->enableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
  materials->_setUnitsInUse(1);

  renderer->loadModelMatrix(m_tripod.getAbsoluteTransform());
  qnTexturedQuad quad;
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
    qnTexture* texture = m_faces[face];
    if (!texture) continue;
    // Covers textures loaded while no window was current. If the upload fails, this face alone is
    // skipped, and the upload is tried again on the next draw.
    if (texture->getTextureData()->m_glName == 0 && texture->upload(0) != QN_RETURN_CODE_OK) continue;
    renderer->bindTexture(texture->getTextureData());
    for (int corner = 0; corner < 4; ++corner) {
      const float* c = kFaceCorners[face][corner];
      // Corners are +1 or -1 per axis, so m_halfSize is half the cube's edge: at 10 the corner (1,
      // -1, -1) becomes (10, -10, -10) and the cube is 20 wide.
      quad.m_positions[corner].set(c[0] * m_halfSize, c[1] * m_halfSize, c[2] * m_halfSize, 1.0f);
      quad.m_colors[corner].set(1.0f, 1.0f, 1.0f, 1.0f);
      quad.m_texCoords[0][corner] = m_texCoords[face].m_corners[corner];
    }
    renderer->drawTexturedQuad(&quad);
  }
}

// ---------------------------------------------------------------------------
// qnGrid

qnGrid::qnGrid(const char* name)
    : qnSceneObject(name), m_width(100.0f), m_depth(100.0f), m_subdivisions(10), m_color(0.5f, 0.5f, 0.5f, 1.0f) {}

qnGrid::~qnGrid() {}

void qnGrid::setSize(float width, float depth) {
  // As in the skybox, the negated form refuses NaN too. Both values are checked before either is
  // stored, so a refused call changes nothing.
  if (!(width > 0.0f) || !(depth > 0.0f)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGrid::setSize(): [%s] size %g x %g refused.", m_name.c_str(), width,
                       depth);
    return;
  }
  m_width = width;
  m_depth = depth;
}

void qnGrid::setNumberOfSubdivisions(int subdivisions) {
  // At least 1, because _draw() divides by this number. The upper limit bounds the cost: n
  // subdivisions take 2 * (n + 1) separate line draws per frame, so 10 need 22 and 1000 need 2002.
  if (subdivisions < 1 || subdivisions > 1000) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGrid::setNumberOfSubdivisions(): [%s] %d subdivisions refused.",
                       m_name.c_str(), subdivisions);
    return;
  }
  m_subdivisions = subdivisions;
}

void qnGrid::setColor(float r, float g, float b, float a) { m_color.set(r, g, b, a); }

// The grid lies flat in its local xz plane, so the box has no height. The sizes are full lengths,
// as getWorldBoundingBox() expects.
bool qnGrid::_getLocalBoundingBox(qnBoundingBox* box) const {
  box->m_center.set(0.0f, 0.0f, 0.0f, 1.0f);
  box->m_size.set(m_width, 0.0f, m_depth, 0.0f);
  return true;
}

void qnGrid::_draw(float /*seconds*/) {
  qnRenderer* renderer = _renderer();
  if (!renderer) return;
  if (qnGpuShader* active = qnGPUShaderMgr::getInstance()->getActiveGpuShader()) active->deactivate();
  renderer->disableRenderingState(QN_RENDERER_STATE_LIGHTING);
  renderer->setActiveTextureUnit(0);
  renderer->disableRenderingState(QN_RENDERER_STATE_TEXTURE_2D);
  renderer->loadModelMatrix(m_tripod.getAbsoluteTransform());
  const float hw = 0.5f * m_width, hd = 0.5f * m_depth;
  qnLineData line;
  // One line object serves the whole grid: the colour is set once, and the loop changes just the
  // end points.
  line.setVertexColor(0, m_color);
  line.setVertexColor(1, m_color);
  // Runs up to and including m_subdivisions, since n cells need n + 1 lines per direction to close
  // the far edge.
  for (int i = 0; i <= m_subdivisions; ++i) {
    // Computed from i instead of adding up a step, so rounding errors do not build up and the last
    // line falls on the edge. With width 100 and 10 subdivisions, i = 3 gives x = -50 + 30 = -20
    // and i = 10 gives 50.
    const float t = static_cast<float>(i) / m_subdivisions;
    const float x = -hw + m_width * t, z = -hd + m_depth * t;
    line.setVertexPosition(0, x, 0.0f, -hd);
    line.setVertexPosition(1, x, 0.0f, hd);
    renderer->drawLine(&line);
    line.setVertexPosition(0, -hw, 0.0f, z);
    line.setVertexPosition(1, hw, 0.0f, z);
    renderer->drawLine(&line);
  }
}

}  // namespace Quarnel_nsp
