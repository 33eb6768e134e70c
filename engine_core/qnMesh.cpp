// Meshes: generated geometry in qnKma arrays, material face ranges, and
// submission through the renderer's buffer-object or client-array path.
#include "qnMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Quarnel.h"
#include "qnGpuShader.h"
#include "qnKma.h"
#include "qnMaterial.h"
#include "qnRenderer.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

const char* const kUnitTag = "qnMesh";
constexpr float kPi = 3.14159265358979323846f;

// The streams a built mesh carries.
constexpr int kBuiltStreams[] = {QN_MESH_ATTRIB_POSITION, QN_MESH_ATTRIB_COLOR, QN_MESH_ATTRIB_NORMAL,
                                 QN_MESH_ATTRIB_TEXCOORD0, QN_MESH_ATTRIB_TEXCOORD0 + 1};

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

qnRenderer* _renderer() {
  return Quarnel::getInstance()->canRender() ? Quarnel::getInstance()->getRenderer() : nullptr;
}

// heap_free takes no tag or line, so they are announced just before it and nothing may come
// between the two calls. A null block returns before the announcement, so none is left without its
// free.
void _free(void* block, int line) {
  if (!block) return;
  qnKma::_set_next_free(kUnitTag, line);
  qnKma::heap_free(block);
}

}  // namespace

qnMesh::qnMesh(const char* name)
    : qnSceneObject(name),
      m_renderPath(QN_MESH_RENDER_PATH_BUFFER_OBJECTS),
      m_boundsMargin(0.0f),
      m_boundsMarginAbsolute(0),
      m_hasBounds(false) {
  // strncpy adds no terminator when the name fills the space, and the last byte is not written
  // here. A name that gets cut therefore relies on that byte of a fresh m_data being zero.
  std::strncpy(m_data.m_name, m_name.c_str(), sizeof(m_data.m_name) - 1);
  m_data.m_numDrawInstances = 1;
}

qnMesh::~qnMesh() { _freeArrays(); }

// Takes the mesh back to the empty state: GL buffers, streams, indices, counts and bounds. The
// destructor uses it, and _allocate both before a build and after a failed one, so it must cope
// with arrays that are partly there. A second call finds null pointers and has nothing to free.
void qnMesh::_freeArrays() {
  if (m_data.m_vbo != 0 || m_data.m_ibo != 0) {
    if (qnRenderer* renderer = _renderer()) {
      renderer->destroyVBO(&m_data, 0);
      renderer->destroyIBO(&m_data);
    }
    // Without a current context the buffers went with it.
    m_data.m_vbo = 0;
    m_data.m_ibo = 0;
  }
  for (int i = 0; i < QN_MESH_NUM_VERTEX_ATTRIBS; ++i) {
    _free(m_data.m_pVertexAttribs[i], __LINE__);
    m_data.m_pVertexAttribs[i] = nullptr;
    m_data.setRenderVertexAttribState(i, QN_FALSE);
    m_data.m_vertexAttribChanged[i] = 0;
  }
  _free(m_data.m_pIndices16, __LINE__);
  _free(m_data.m_pIndices32, __LINE__);
  m_data.m_pIndices16 = nullptr;
  m_data.m_pIndices32 = nullptr;
  m_data.m_pLastIndices16 = nullptr;
  m_data.m_pLastIndices32 = nullptr;
  m_data.m_numVertices = 0;
  m_data.m_numFaces = 0;
  m_data.m_firstFace = 0;
  m_data.m_lastFace = 0;
  m_hasBounds = false;
}

// Makes room for a built mesh. The old geometry goes first, so a failed build leaves an empty mesh
// and not the former shape. Counts and stream states are set once all blocks are there; the caller
// then fills positions, normals, texture coordinates and indices and calls finishBuild.
bool qnMesh::_allocate(int numVertices, int numFaces) {
  _freeArrays();
  const size_t vertexBytes = static_cast<size_t>(numVertices) * sizeof(qnVector4);
  bool ok = true;
  for (int stream : kBuiltStreams) {
    m_data.m_pVertexAttribs[stream] = static_cast<qnVector4*>(qnKma::heap_alloc(vertexBytes, kUnitTag, __LINE__));
    // One failure keeps ok false, but the loop goes on; _freeArrays below releases the blocks that
    // did succeed.
    ok = ok && m_data.m_pVertexAttribs[stream] != nullptr;
  }
  // 16-bit indices whenever every vertex can be reached with them: half the
  // index traffic.
  const bool wide = numVertices > 65536;
  // Three indices a face, of 4 or 2 bytes each. Exactly 65536 vertices still take the narrow form,
  // because their highest index is 65535.
  const size_t indexCount = static_cast<size_t>(numFaces) * 3;
  if (wide)
    m_data.m_pIndices32 = static_cast<uint32_t*>(qnKma::heap_alloc(indexCount * 4, kUnitTag, __LINE__));
  else
    m_data.m_pIndices16 = static_cast<uint16_t*>(qnKma::heap_alloc(indexCount * 2, kUnitTag, __LINE__));
  ok = ok && (wide ? m_data.m_pIndices32 != nullptr : m_data.m_pIndices16 != nullptr);
  if (!ok) {
    _freeArrays();
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMesh::_allocate(): [%s] out of memory for %d vertices.",
                       m_name.c_str(), numVertices);
    return false;
  }
  m_data.m_use32BitIndices = wide ? 1 : 0;
  m_data.m_numVertices = numVertices;
  m_data.m_numFaces = numFaces;
  m_data.m_firstFace = 0;
  m_data.m_lastFace = numFaces - 1;
  // Set on the record directly, since the mesh's own setter refuses the position stream.
  for (int stream : kBuiltStreams) m_data.setRenderVertexAttribState(stream, QN_TRUE);
  // White is the starting colour; setVerticesColor replaces it.
  for (int v = 0; v < numVertices; ++v) m_data.m_pVertexAttribs[QN_MESH_ATTRIB_COLOR][v].set(1.0f, 1.0f, 1.0f, 1.0f);
  return true;
}

namespace {
// Writes face `face` of the index array.
void _setFace(qnMeshData* data, int face, int a, int b, int c) {
  if (data->m_use32BitIndices) {
    uint32_t* f = data->m_pIndices32 + 3 * face;
    f[0] = static_cast<uint32_t>(a);
    f[1] = static_cast<uint32_t>(b);
    f[2] = static_cast<uint32_t>(c);
  } else {
    // The casts lose nothing as long as the indices are below the vertex count, because _allocate
    // picks 16 bits for at most 65536 vertices.
    uint16_t* f = data->m_pIndices16 + 3 * face;
    f[0] = static_cast<uint16_t>(a);
    f[1] = static_cast<uint16_t>(b);
    f[2] = static_cast<uint16_t>(c);
  }
}
}  // namespace

// Builds a grid of stacks + 1 rows from the north pole (+y) to the south pole, each with slices +
// 1 vertices. Four slices and two stacks make 3 rows of 5, so 15 vertices, and 2 * 4 * 1 = 8
// faces. Any earlier geometry is replaced once the parameters are accepted.
QN_RETURN_CODE qnMesh::buildSphere(float radius, int slices, int stacks) {
  // Written as !(radius > 0) so that NaN is refused too. The limit of 4096 keeps the sizes within
  // int: at most 4097 * 4097 = 16785409 vertices and 2 * 4096 * 4095 = 33546240 faces.
  if (!(radius > 0.0f) || !std::isfinite(radius) || slices < 3 || stacks < 2 || slices > 4096 || stacks > 4096) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnMesh::buildSphere(): [%s] radius %g, %d slices, %d stacks make no sphere.", m_name.c_str(),
                       radius, slices, stacks);
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  // The extra column repeats the first one's positions with texture coordinate 1 in place of 0;
  // with shared vertices the last slice would run the texture backwards.
  const int columns = slices + 1;
  if (!_allocate(columns * (stacks + 1), 2 * slices * (stacks - 1))) return QN_RETURN_CODE_ERROR;
  qnVector4* positions = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_POSITION];
  qnVector4* normals = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_NORMAL];
  qnVector4* tex0 = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0];
  qnVector4* tex1 = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0 + 1];
  for (int i = 0; i <= stacks; ++i) {
    const float phi = kPi * static_cast<float>(i) / static_cast<float>(stacks);  // 0 at the north pole
    // Exact poles, so both pole rows collapse onto one point.
    const float sinPhi = (i == 0 || i == stacks) ? 0.0f : std::sin(phi);
    const float cosPhi = i == 0 ? 1.0f : (i == stacks ? -1.0f : std::cos(phi));
    for (int j = 0; j <= slices; ++j) {
      // The modulo brings the last column back to angle 0 exactly, so the seam has the same
      // coordinates on both sides and no crack from rounding.
      const float theta = 2.0f * kPi * static_cast<float>(j % slices) / static_cast<float>(slices);
      // This has length 1 by construction, so it serves as the normal and, scaled by the radius,
      // as the position. Its w is 0 for a direction, while the position gets 1.
      const qnVector4 n(sinPhi * std::sin(theta), cosPhi, sinPhi * std::cos(theta), 0.0f);
      const int v = i * columns + j;
      normals[v] = n;
      positions[v].set(radius * n.m_x, radius * n.m_y, radius * n.m_z, 1.0f);
      // The first coordinate runs around the sphere, the second from 1 at the north pole to 0 at
      // the south pole.
      tex0[v].set(static_cast<float>(j) / slices, 1.0f - static_cast<float>(i) / stacks, 0.0f, 1.0f);
      tex1[v] = tex0[v];
    }
  }
  // Counter-clockwise seen from outside; the bands at the poles keep only
  // the triangle that is not degenerate.
  int face = 0;
  for (int i = 0; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      // The corners of one cell: a and d on the upper row, b and c on the lower. With 4 slices
      // there are 5 columns, so row 1, column 2 gives a = 7, b = 12, c = 13, d = 8.
      const int a = i * columns + j, b = (i + 1) * columns + j, c = (i + 1) * columns + j + 1, d = i * columns + j + 1;
      // In the last band b and c are both the south pole, and in the first band a and d are both
      // the north pole, so a, b, c and a, c, d lose their area there. The number of faces written
      // must match the count given to _allocate.
      if (i != stacks - 1) _setFace(&m_data, face++, a, b, c);
      if (i != 0) _setFace(&m_data, face++, a, c, d);
    }
  }
  finishBuild();
  return QN_RETURN_CODE_OK;
}

// Builds a flat grid at y = 0, centred on the origin and facing +y. A width of 4 in 2 segments
// puts the columns at x = -2, 0 and 2; with one segment in depth that makes 6 vertices and 4
// faces.
QN_RETURN_CODE qnMesh::buildPlane(float width, float depth, int xSegments, int zSegments) {
  if (!(width > 0.0f) || !(depth > 0.0f) || !std::isfinite(width) || !std::isfinite(depth) || xSegments < 1 ||
      zSegments < 1 || xSegments > 4096 || zSegments > 4096) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMesh::buildPlane(): [%s] %g x %g in %d x %d segments make no plane.",
                       m_name.c_str(), width, depth, xSegments, zSegments);
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  const int columns = xSegments + 1;
  if (!_allocate(columns * (zSegments + 1), 2 * xSegments * zSegments)) return QN_RETURN_CODE_ERROR;
  qnVector4* positions = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_POSITION];
  qnVector4* normals = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_NORMAL];
  qnVector4* tex0 = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0];
  qnVector4* tex1 = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_TEXCOORD0 + 1];
  for (int iz = 0; iz <= zSegments; ++iz) {
    for (int ix = 0; ix <= xSegments; ++ix) {
      const float u = static_cast<float>(ix) / xSegments;
      const float t = static_cast<float>(iz) / zSegments;
      const int v = iz * columns + ix;
      positions[v].set(-0.5f * width + width * u, 0.0f, -0.5f * depth + depth * t, 1.0f);
      normals[v].set(0.0f, 1.0f, 0.0f, 0.0f);
      // The second texture coordinate is 1 along the -z edge and 0 along the +z edge.
      tex0[v].set(u, 1.0f - t, 0.0f, 1.0f);
      tex1[v] = tex0[v];
    }
  }
  int face = 0;
  for (int iz = 0; iz < zSegments; ++iz) {
    for (int ix = 0; ix < xSegments; ++ix) {
      const int a = iz * columns + ix, b = (iz + 1) * columns + ix, c = (iz + 1) * columns + ix + 1,
                d = iz * columns + ix + 1;
      _setFace(&m_data, face++, a, b, c);  // counter-clockwise seen from +y
      _setFace(&m_data, face++, a, c, d);
    }
  }
  finishBuild();
  return QN_RETURN_CODE_OK;
}

// Stores a preference that is read at the next draw. The buffer path is still replaced by client
// arrays when the renderer reports no buffer object support.
void qnMesh::setRenderPath(int path) {
  if (path != QN_MESH_RENDER_PATH_BUFFER_OBJECTS && path != QN_MESH_RENDER_PATH_CLIENT_ARRAYS) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMesh::setRenderPath(): [%s] unknown render path %d.", m_name.c_str(),
                       path);
    return;
  }
  m_renderPath = path;
}

// Sets how far the local box reaches beyond the vertices: in units when absolute is not 0,
// otherwise as a fraction of each side. Negative, infinite and NaN margins are refused and the old
// one stays.
void qnMesh::setBoundsMargin(float margin, int absolute) {
  if (!(margin >= 0.0f) || !std::isfinite(margin)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMesh::setBoundsMargin(): [%s] margin %g refused.", m_name.c_str(),
                       margin);
    return;
  }
  m_boundsMargin = margin;
  m_boundsMarginAbsolute = absolute;
  _refreshLocalBox();
}

// Switches one stream on or off for drawing. The position stream cannot be switched, and a stream
// without an array cannot be switched on. With freeArray a stream that is off also loses its
// array, so it stays off until it has one again.
void qnMesh::setRenderVertexAttribState(int attrib, QN_BOOLEAN state, int freeArray) {
  if (!qnMeshData::isValidAttrib(attrib) || attrib == QN_MESH_ATTRIB_POSITION ||
      (state != QN_FALSE && !m_data.m_pVertexAttribs[attrib])) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMesh::setRenderVertexAttribState(): [%s] stream %d cannot be %s.",
                       m_name.c_str(), attrib, state != QN_FALSE ? "switched on" : "switched off");
    return;
  }
  const bool on = state != QN_FALSE;
  // A call that changes nothing must not cost a new buffer, so the work below is tied to a real
  // change.
  if ((m_data.getRenderVertexAttribState(attrib) == QN_TRUE) != on) {
    m_data.setRenderVertexAttribState(attrib, on ? QN_TRUE : QN_FALSE);
    // The buffer layout packs the present streams, so it changes with them:
    // the buffer is made again at the next draw.
    if (m_data.m_vbo != 0) {
      if (qnRenderer* renderer = _renderer()) renderer->destroyVBO(&m_data, 0);
      m_data.m_vbo = 0;
    }
    // Comes after the new state is set, because markAllChanged marks the streams that are on; a
    // stream just switched on would otherwise be missed.
    m_data.markAllChanged();
  }
  // Stands outside the test above, so the array of a stream that was already off can still be
  // freed.
  if (!on && freeArray) {
    _free(m_data.m_pVertexAttribs[attrib], __LINE__);
    m_data.m_pVertexAttribs[attrib] = nullptr;
    m_data.m_vertexAttribChanged[attrib] = 0;
  }
}

void qnMesh::setVerticesColor(float r, float g, float b, float a) {
  qnVector4* colors = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_COLOR];
  if (!colors) return;
  for (int v = 0; v < m_data.m_numVertices; ++v) colors[v].set(r, g, b, a);
  // The loop wrote to the array in memory; the mark tells the code that fills the buffers that
  // this stream is out of date.
  m_data.setVertexAttribChanged(QN_MESH_ATTRIB_COLOR, QN_TRUE);
}

void qnMesh::clearAllMaterials() { m_ranges.clear(); }

// Adds a range of faces, both ends included, to be drawn with a material. The material must exist
// and the mesh must be built, since the range is checked against the current face count: a mesh of
// 8 faces accepts 0..7. Ranges are kept in order of assignment and may overlap, in which case the
// shared faces are drawn more than once.
QN_RETURN_CODE qnMesh::assignMaterialToFaces(const char* materialName, int firstFace, int lastFace) {
  if (!materialName || !qnMaterialMgr::getInstance()->getMaterial(materialName) || firstFace < 0 ||
      lastFace < firstFace || lastFace >= m_data.m_numFaces) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnMesh::assignMaterialToFaces(): [%s] material [%s] on faces %d..%d refused (%d faces).",
                       m_name.c_str(), materialName ? materialName : "(null)", firstFace, lastFace, m_data.m_numFaces);
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  m_ranges.push_back(MaterialRange{materialName, firstFace, lastFace});
  return QN_RETURN_CODE_OK;
}

void qnMesh::_computeBounds() {
  const qnVector4* positions = m_data.m_pVertexAttribs[QN_MESH_ATTRIB_POSITION];
  m_hasBounds = positions && m_data.m_numVertices > 0;
  if (!m_hasBounds) return;
  // Starting from the first vertex and not from zero keeps the box of a mesh that lies away from
  // the origin from being stretched to it.
  qnVector4 lo = positions[0], hi = positions[0];
  for (int v = 1; v < m_data.m_numVertices; ++v) {
    lo.set(std::min(lo.m_x, positions[v].m_x), std::min(lo.m_y, positions[v].m_y), std::min(lo.m_z, positions[v].m_z),
           1.0f);
    hi.set(std::max(hi.m_x, positions[v].m_x), std::max(hi.m_y, positions[v].m_y), std::max(hi.m_z, positions[v].m_z),
           1.0f);
  }
  m_boundsMin = lo;
  m_boundsMax = hi;
  _refreshLocalBox();
}

void qnMesh::_refreshLocalBox() {
  if (!m_hasBounds) return;
  float size[3] = {m_boundsMax.m_x - m_boundsMin.m_x, m_boundsMax.m_y - m_boundsMin.m_y,
                   m_boundsMax.m_z - m_boundsMin.m_z};
  // The margin is added at both ends. A side of 4 with margin 0.5 becomes 5 when the margin is
  // absolute and 4 + 2 * 2 = 8 when it is relative. The centre below needs no correction, as both
  // ends move equally.
  for (float& s : size) s += 2.0f * (m_boundsMarginAbsolute ? m_boundsMargin : m_boundsMargin * s);
  m_localBox.m_center.set(0.5f * (m_boundsMin.m_x + m_boundsMax.m_x), 0.5f * (m_boundsMin.m_y + m_boundsMax.m_y),
                          0.5f * (m_boundsMin.m_z + m_boundsMax.m_z), 1.0f);
  m_localBox.m_size.set(size[0], size[1], size[2], 0.0f);
}

bool qnMesh::_getLocalBoundingBox(qnBoundingBox* box) const {
  // Without bounds the caller's box is left untouched.
  if (!m_hasBounds) return false;
  *box = m_localBox;
  return true;
}

// Must run after the arrays are filled: the bounds are read from the positions, and the marks make
// the next draw see the new data.
void qnMesh::finishBuild() {
  _computeBounds();
  m_data.markAllChanged();
}

// More than one instance needs a renderer that reports geometry instancing; otherwise the request
// is traced and the count falls back to 1. Zero and negative counts also become 1.
void qnMesh::setNumDrawInstances(int count) {
  if (count > 1) {
    qnRenderer* renderer = Quarnel::getInstance()->getRenderer();
    if (!renderer || renderer->getHardwareCaps()->getGPUCap(QN_GPU_CAP_GEOMETRY_INSTANCING) != QN_TRUE) {
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                         "qnMesh::setNumDrawInstances(): [%s] no geometry instancing - %d instances refused.",
                         m_name.c_str(), count);
      m_data.m_numDrawInstances = 1;
      return;
    }
  }
  m_data.m_numDrawInstances = count > 1 ? count : 1;
}

// Resets the record for a draw of all faces as a single instance. A caller that wants a partial
// range or several instances must set them after this call, as _draw does.
void qnMesh::prepareRender(int pass) {
  if (pass != 0) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnMesh::prepareRender(): [%s] no render pass %d.", m_name.c_str(),
                       pass);
    return;
  }
  // The usage is settled while neither buffer exists; once one has been made, a change of the
  // option no longer alters it.
  if (m_data.m_vbo == 0 && m_data.m_ibo == 0) {
    const QN_VBO_USAGE usage =
        m_data.getOptionsState(QN_MESH_DATA_OPTION_ENGINE_10) == QN_TRUE ? QN_VBO_USAGE_STATIC : QN_VBO_USAGE_DYNAMIC;
    m_data.m_vboUsage = usage;
    m_data.m_iboUsage = usage;
  }
  m_data.m_firstFace = 0;
  m_data.m_lastFace = m_data.m_numFaces > 0 ? m_data.m_numFaces - 1 : 0;
  m_data.m_numDrawInstances = 1;
}

// Draws the current face range. It uses the renderer without a null test, so the caller must have
// made sure there is one. The choice of path has to be the same as in _draw, which bound either
// buffers or arrays for it.
void qnMesh::_submit() {
  qnRenderer* renderer = _renderer();
  const bool buffers = m_renderPath == QN_MESH_RENDER_PATH_BUFFER_OBJECTS &&
                       renderer->getHardwareCaps()->getGPUCap(QN_GPU_CAP_VBO) == QN_TRUE;
  if (buffers)
    renderer->drawMeshTrianglesVBO(&m_data);
  else
    renderer->drawMeshTriangles(&m_data);
}

// Binds the streams once, draws each material range from them in turn, then unbinds. An empty mesh
// or a missing renderer draws nothing.
void qnMesh::_draw(float /*seconds*/) {
  qnRenderer* renderer = _renderer();
  if (!renderer || m_data.m_numFaces <= 0) return;
  // prepareRender sets the count to 1, so the value from setNumDrawInstances is saved and put back
  // around it.
  const int instances = m_data.m_numDrawInstances;
  prepareRender(0);
  m_data.m_numDrawInstances = instances;

  const bool buffers = m_renderPath == QN_MESH_RENDER_PATH_BUFFER_OBJECTS &&
                       renderer->getHardwareCaps()->getGPUCap(QN_GPU_CAP_VBO) == QN_TRUE;
  renderer->loadModelMatrix(m_tripod.getAbsoluteTransform());
  if (buffers) {
    renderer->bindMeshVBO(&m_data);
    renderer->bindMeshIBO(&m_data);
  } else {
    renderer->bindMeshArrays(&m_data);
  }
  bool effectUsed = false;
  // With no ranges the whole mesh goes out in one call, with whatever material state the renderer
  // has at that moment.
  if (m_ranges.empty()) {
    _submit();
  } else {
    qnMaterialMgr* materials = qnMaterialMgr::getInstance();
    for (const MaterialRange& range : m_ranges) {
      // Ranges hold names, so a material destroyed since the assignment is simply not found. Its
      // faces are still drawn, with the state left by what was applied before.
      if (qnMaterial* material = materials->getMaterial(range.m_material.c_str())) {
        material->applyRasterizerStateToRenderer(0);
        material->applyMaterialColorsToRenderer(0);
        material->applyTexturesToRenderer(0);
        material->applyGpuShaderToRenderer(0);
        effectUsed = effectUsed || material->getGpuShader(0) != nullptr;
      }
      m_data.m_firstFace = range.m_firstFace;
      m_data.m_lastFace = range.m_lastFace;
      _submit();
    }
    // The ranges overwrote these fields; the record goes back to describing the whole mesh.
    m_data.m_firstFace = 0;
    m_data.m_lastFace = m_data.m_numFaces - 1;
  }
  if (buffers) {
    renderer->unbindMeshIBO(&m_data);
    renderer->unbindMeshVBO(&m_data);
  } else {
    renderer->unbindMeshArrays(&m_data);
  }
  // The next object starts from the fixed-function pipeline.
  if (effectUsed) {
    // The last range may have had no shader, in which case applyGpuShaderToRenderer has already
    // deactivated the earlier one and there is none to find.
    if (qnGpuShader* active = qnGPUShaderMgr::getInstance()->getActiveGpuShader()) active->deactivate();
  }
}

}  // namespace Quarnel_nsp
