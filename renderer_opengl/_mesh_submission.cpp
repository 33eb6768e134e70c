// Mesh submission: an engine mesh turned into indexed GL_TRIANGLES, from the
// mesh's own memory (client arrays) or from its vertex and index buffer
// objects. Each family is split into bind, draw and unbind so that a caller
// binds once and draws many times; a mesh asking for two or more draw
// instances is drawn by one instanced call.
//
// This is the path the benchmark measures. A draw reads only the mesh and
// the entry-point table: no render-state cache, no allocation, no logging,
// no GL error query. What the binds leave in GL (client arrays, buffers, the
// client-active texture unit) is not recorded anywhere; the matching unbind
// undoes it.
//
// Optional entry points a driver may lack are replaced as follows: without
// glDrawRangeElements the single draw is a glDrawElements; without
// multitexturing only texture unit 0's coordinates are bound, on the one
// client unit there is; without GLSL the user attributes are not bound (no
// shader could read them); without instancing a mesh asking for several
// instances is drawn once.
#include <cstdint>

#include <GL/gl.h>
#include <GL/glext.h>

#include "qnRendererOpenGL.h"

namespace {

// Bytes of one vertex stream: every array holds 4 floats per vertex.
constexpr intptr_t kBytesPerVertex = 16;

const void* _offset(intptr_t bytes) { return reinterpret_cast<const void*>(bytes); }

bool _present(const qnMeshData* mesh, int attrib) { return mesh->getRenderVertexAttribState(attrib) == QN_TRUE; }

// Texture units whose coordinates a mesh may bind: the driver's count, within
// the streams a mesh has.
int _texCoordUnits(qnRendererOpenGL* r) {
  const int units = r->getHardwareCaps()->getNumTextureUnits();
  return units < QN_MESH_ATTRIB_NUM_TEXCOORDS ? units : QN_MESH_ATTRIB_NUM_TEXCOORDS;
}

bool _multitexturing(qnRendererOpenGL* r) {
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_MULTITEXTURING) == QN_TRUE && r->m_gl.glClientActiveTexture;
}

bool _genericAttribs(qnRendererOpenGL* r) {
  const qnGLEntryPoints& gl = r->m_gl;
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_GLSL) == QN_TRUE && gl.glVertexAttribPointer &&
         gl.glEnableVertexAttribArray && gl.glDisableVertexAttribArray;
}

bool _vbo(qnRendererOpenGL* r) { return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_VBO) == QN_TRUE; }

// Sets and enables every array the mesh has. From client memory each pointer
// is the mesh's array; from the bound vertex buffer it is the byte offset of
// the stream, the present streams following each other B bytes apart (B =
// vertices x 16), positions first. A client array the mesh marks present but
// does not hold is left unbound rather than handed to GL as a null pointer.
void _bindArrays(qnRendererOpenGL* r, const qnMeshData* mesh, bool buffered) {
  const qnGLEntryPoints& gl = r->m_gl;
  const intptr_t blockSize = static_cast<intptr_t>(mesh->m_numVertices) * kBytesPerVertex;
  intptr_t offset = 0;
  // The next present stream's pointer; null for a client array that is missing.
  auto next = [&](int attrib) -> const void* {
    if (!buffered) return mesh->m_pVertexAttribs[attrib];
    offset += blockSize;
    return _offset(offset);
  };

  // Positions are always bound; in the buffer they start at byte 0.
  const void* positions = buffered ? _offset(0) : mesh->m_pVertexAttribs[QN_MESH_ATTRIB_POSITION];
  if (buffered || positions) {
    glVertexPointer(4, GL_FLOAT, 0, positions);
    glEnableClientState(GL_VERTEX_ARRAY);
  }
  if (_present(mesh, QN_MESH_ATTRIB_COLOR)) {
    if (const void* colours = next(QN_MESH_ATTRIB_COLOR)) {
      glColorPointer(4, GL_FLOAT, 0, colours);
      glEnableClientState(GL_COLOR_ARRAY);
    }
  }
  if (_present(mesh, QN_MESH_ATTRIB_NORMAL)) {
    if (const void* normals = next(QN_MESH_ATTRIB_NORMAL)) {
      glNormalPointer(GL_FLOAT, kBytesPerVertex, normals);
      glEnableClientState(GL_NORMAL_ARRAY);
    }
  }
  // A single-unit driver binds unit 0's coordinates; the other units' blocks
  // still take their place in the buffer.
  const bool multitexturing = _multitexturing(r);
  const int units = _texCoordUnits(r);
  for (int u = 0; u < units; ++u) {
    if (!_present(mesh, QN_MESH_ATTRIB_TEXCOORD0 + u)) continue;
    const void* texCoords = next(QN_MESH_ATTRIB_TEXCOORD0 + u);
    if (!texCoords || (!multitexturing && u > 0)) continue;
    if (multitexturing) gl.glClientActiveTexture(GL_TEXTURE0 + u);
    glTexCoordPointer(4, GL_FLOAT, 0, texCoords);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (!_genericAttribs(r)) return;
  GLuint generic = 1;
  for (int k = QN_MESH_ATTRIB_USER0; k < QN_MESH_ATTRIB_USER0 + QN_MESH_ATTRIB_NUM_USER; ++k) {
    if (!_present(mesh, k)) continue;
    // The generic index belongs to the stream's rank among the present ones,
    // whether or not its client array is there.
    if (const void* values = next(k)) {
      gl.glVertexAttribPointer(generic, 4, GL_FLOAT, GL_FALSE, 0, values);
      gl.glEnableVertexAttribArray(generic);
    }
    ++generic;
  }
}

// Disables what _bindArrays enabled, and leaves client texture unit 0
// selected whether or not any coordinates were bound.
void _unbindArrays(qnRendererOpenGL* r, const qnMeshData* mesh) {
  const qnGLEntryPoints& gl = r->m_gl;
  glDisableClientState(GL_VERTEX_ARRAY);
  if (_present(mesh, QN_MESH_ATTRIB_COLOR)) glDisableClientState(GL_COLOR_ARRAY);
  if (_present(mesh, QN_MESH_ATTRIB_NORMAL)) glDisableClientState(GL_NORMAL_ARRAY);
  const bool multitexturing = _multitexturing(r);
  const int units = multitexturing ? _texCoordUnits(r) : 1;
  for (int u = 0; u < units; ++u) {
    if (!_present(mesh, QN_MESH_ATTRIB_TEXCOORD0 + u)) continue;
    if (multitexturing) gl.glClientActiveTexture(GL_TEXTURE0 + u);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (multitexturing) gl.glClientActiveTexture(GL_TEXTURE0);
  if (!_genericAttribs(r)) return;
  GLuint generic = 1;
  for (int k = QN_MESH_ATTRIB_USER0; k < QN_MESH_ATTRIB_USER0 + QN_MESH_ATTRIB_NUM_USER; ++k)
    if (_present(mesh, k)) gl.glDisableVertexAttribArray(generic++);
}

// The one draw call of both families; indices is a client pointer or a byte
// offset into the bound index buffer.
void _drawTriangles(qnRendererOpenGL* r, const qnMeshData* mesh, GLenum type, const void* indices) {
  const GLsizei count = 3 * (mesh->m_lastFace - mesh->m_firstFace + 1);
  if (count <= 0) return;
  const qnGLEntryPoints& gl = r->m_gl;
  if (mesh->m_numDrawInstances > 1 && gl.glDrawElementsInstancedEXT &&
      r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_GEOMETRY_INSTANCING) == QN_TRUE) {
    gl.glDrawElementsInstancedEXT(GL_TRIANGLES, count, type, indices, mesh->m_numDrawInstances);
  } else if (mesh->getOptionsState(QN_MESH_DATA_OPTION_USE_DRAW_ELEMENTS) == QN_TRUE || !gl.glDrawRangeElements) {
    glDrawElements(GL_TRIANGLES, count, type, indices);
  } else {
    gl.glDrawRangeElements(GL_TRIANGLES, 0, mesh->m_numVertices - 1, count, type, indices);
  }
}

}  // namespace

// --- client arrays -------------------------------------------------------------

void qnRendererOpenGL::bindMeshArrays(qnMeshData* mesh) {
  if (mesh) _bindArrays(this, mesh, false);
}

// The index pointer handed to GL is kept in the mesh, so the engine can tell
// which part of its index array the last draw used.
void qnRendererOpenGL::drawMeshTriangles(qnMeshData* mesh) {
  if (!mesh) return;
  const int firstIndex = 3 * mesh->m_firstFace;
  if (mesh->m_use32BitIndices != 0) {
    if (!mesh->m_pIndices32) return;
    const uint32_t* indices = mesh->m_pIndices32 + firstIndex;
    mesh->m_pLastIndices32 = indices;
    _drawTriangles(this, mesh, GL_UNSIGNED_INT, indices);
  } else {
    if (!mesh->m_pIndices16) return;
    const uint16_t* indices = mesh->m_pIndices16 + firstIndex;
    mesh->m_pLastIndices16 = indices;
    _drawTriangles(this, mesh, GL_UNSIGNED_SHORT, indices);
  }
}

void qnRendererOpenGL::unbindMeshArrays(qnMeshData* mesh) {
  if (mesh) _unbindArrays(this, mesh);
}

void qnRendererOpenGL::drawMesh(qnMeshData* mesh) {
  if (!mesh) return;
  this->bindMeshArrays(mesh);
  this->drawMeshTriangles(mesh);
  this->unbindMeshArrays(mesh);
}

// --- buffer objects ------------------------------------------------------------

// The buffer is made on first use and refreshed where the engine marked a
// stream changed. A mesh left without a buffer (creation failed) gets no
// pointers: offsets would then address client memory at 0.
void qnRendererOpenGL::bindMeshVBO(qnMeshData* mesh) {
  if (!mesh || !_vbo(this)) return;
  if (this->hasVBO(mesh, 0))
    this->bindVBO(mesh, 0);
  else
    this->createVBO(mesh, 0);
  this->updateVBO(mesh);
  if (mesh->m_vbo == 0) return;
  _bindArrays(this, mesh, true);
}

void qnRendererOpenGL::bindMeshIBO(qnMeshData* mesh) {
  if (!mesh || !_vbo(this)) return;
  if (this->hasIBO(mesh))
    this->bindIBO(mesh);
  else
    this->createIBO(mesh);
  this->updateIBO(mesh);
}

// A mesh missing either buffer is not drawn. Without its index buffer the
// offset would be taken for a client pointer; without its vertex buffer the
// bind set no pointers, so GL would read whatever arrays are still enabled
// (another mesh's, perhaps shorter than these indices reach). The draw
// writes nothing into the mesh.
void qnRendererOpenGL::drawMeshTrianglesVBO(qnMeshData* mesh) {
  if (!mesh || mesh->m_vbo == 0 || mesh->m_ibo == 0) return;
  const GLenum type = mesh->m_use32BitIndices != 0 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  const intptr_t bytesPerFace = mesh->m_use32BitIndices == 1 ? 12 : 6;
  _drawTriangles(this, mesh, type, _offset(bytesPerFace * mesh->m_firstFace));
}

void qnRendererOpenGL::unbindMeshIBO(qnMeshData* /*mesh*/) { this->bindIBO(nullptr); }

void qnRendererOpenGL::unbindMeshVBO(qnMeshData* mesh) {
  if (!mesh || !_vbo(this)) return;
  _unbindArrays(this, mesh);
  this->bindVBO(nullptr, 0);
}

void qnRendererOpenGL::drawMeshVBO(qnMeshData* mesh) {
  if (!mesh) return;
  this->bindMeshVBO(mesh);
  this->bindMeshIBO(mesh);
  this->drawMeshTrianglesVBO(mesh);
  this->unbindMeshIBO(mesh);
  this->unbindMeshVBO(mesh);
}
