// The mesh record's buffer layout and change marks, shared by the code that
// fills the buffers and the code that points GL at them.
#include "qnMeshData.h"

namespace Quarnel_nsp {
namespace {
constexpr int64_t kVertexElementBytes = 16;  // one qnVector4
}

// Widened before the multiplication: in 32 bits the product would overflow from 134217728 vertices
// on.
int64_t qnMeshData::getVertexBlockSize() const { return static_cast<int64_t>(m_numVertices) * kVertexElementBytes; }

int qnMeshData::getNumPresentVertexAttribs() const {
  int present = 0;
  for (int i = 0; i < QN_MESH_NUM_VERTEX_ATTRIBS; ++i) present += getRenderVertexAttribState(i) == QN_TRUE;
  return present;
}

int64_t qnMeshData::getVertexBufferSize() const { return getVertexBlockSize() * getNumPresentVertexAttribs(); }

// Streams lie one whole block after another, and those switched off take no room. With 100
// vertices a block is 1600 bytes; if streams 0, 2 and 3 are on, stream 3 starts at 3200. Switching
// a lower stream on or off therefore moves the ones above it.
int64_t qnMeshData::getVertexAttribOffset(int attrib) const {
  int below = 0;
  for (int i = 0; i < attrib && i < QN_MESH_NUM_VERTEX_ATTRIBS; ++i) below += getRenderVertexAttribState(i) == QN_TRUE;
  return getVertexBlockSize() * below;
}

int64_t qnMeshData::getIndexBufferSize() const {
  // Three indices a face, at 4 bytes each or at 2.
  return static_cast<int64_t>(m_numFaces) * (m_use32BitIndices == 1 ? 12 : 6);
}

void qnMeshData::setVertexAttribChanged(int attrib, QN_BOOLEAN changed) {
  if (isValidAttrib(attrib)) m_vertexAttribChanged[attrib] = changed == QN_FALSE ? 0 : 1;
}

QN_BOOLEAN qnMeshData::isVertexAttribChanged(int attrib) const {
  return isValidAttrib(attrib) && m_vertexAttribChanged[attrib] == 1 ? QN_TRUE : QN_FALSE;
}

void qnMeshData::setIndicesChanged(QN_BOOLEAN changed) { m_indicesChanged = changed == QN_FALSE ? 0 : 1; }

// Streams that are off keep the mark they had, so states must be set before this call.
void qnMeshData::markAllChanged() {
  for (int i = 0; i < QN_MESH_NUM_VERTEX_ATTRIBS; ++i)
    if (getRenderVertexAttribState(i) == QN_TRUE) m_vertexAttribChanged[i] = 1;
  m_indicesChanged = 1;
}

int64_t qnUserVertexAttribData::getBufferSize() const {
  return static_cast<int64_t>(m_numElements) * kVertexElementBytes;
}

}  // namespace Quarnel_nsp
