// A mesh's geometry in GPU memory: one vertex buffer object holding every
// present vertex stream packed one after another (no interleaving), one index
// buffer object, and the same for a stand-alone user attribute buffer.
//
// Buffers are created empty and filled piecewise: each refresh uploads only
// the arrays the engine marked changed, each with one glBufferSubData of
// exactly its block, so an unchanged mesh costs nothing. The updates write
// into the buffer bound to their target; the caller binds the mesh's buffer
// first (createVBO / createIBO leave it bound).
//
// A mesh whose buffer could not be created keeps the name 0; the updates
// then send nothing (and keep the marks), since the bound buffer would be
// some other mesh's. A marked array that is missing is not sent either.
#include "_textures.h"
#include "qnTraceMgr.h"

namespace {

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// The buffer-object flag, exactly true, and the entry points used here.
bool _vbo(qnRendererOpenGL* r) {
  const qnGLEntryPoints& gl = r->m_gl;
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_VBO) == QN_TRUE && gl.glGenBuffers && gl.glBindBuffer &&
         gl.glBufferData && gl.glBufferSubData && gl.glDeleteBuffers;
}

// QN_VBO_USAGE; false for a value that allocates no storage at all.
bool _usage(QN_VBO_USAGE usage, GLenum* glUsage) {
  switch (usage) {
    case QN_VBO_USAGE_STATIC:
      *glUsage = GL_STATIC_DRAW;
      return true;
    case QN_VBO_USAGE_DYNAMIC:
      *glUsage = GL_DYNAMIC_DRAW;
      return true;
    case QN_VBO_USAGE_STREAM:
      *glUsage = GL_STREAM_DRAW;
      return true;
    default:
      return false;
  }
}

bool _named(const qnMeshData* mesh) { return mesh->m_name[0] != '\0'; }

// Creates a buffer name, binds it to the target and sizes it empty. Returns
// false (and binds nothing) when the driver gave no name.
bool _createBuffer(qnRendererOpenGL* r, GLuint* name, GLenum target, int64_t size, QN_VBO_USAGE usage) {
  r->m_gl.glGenBuffers(1, name);
  if (*name == 0) return false;
  r->m_gl.glBindBuffer(target, *name);
  GLenum glUsage;
  if (_usage(usage, &glUsage)) r->m_gl.glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, glUsage);
  return true;
}

}  // namespace

// --- queries --------------------------------------------------------------------------

int qnRendererOpenGL::hasVBO(qnMeshData* mesh, int /*unused*/) { return mesh && mesh->m_vbo != 0 ? 1 : 0; }

int qnRendererOpenGL::hasIBO(qnMeshData* mesh) { return mesh && mesh->m_ibo != 0 ? 1 : 0; }

// --- creation and destruction -------------------------------------------------------------

// An existing buffer is kept as it is (and not bound): a mesh whose sizes
// changed is destroyed and created again by the engine.
QN_RETURN_CODE qnRendererOpenGL::createVBO(qnMeshData* mesh, int /*unused*/) {
  if (!mesh) return QN_RETURN_CODE_ERROR;
  if (!_vbo(this)) return QN_RETURN_CODE_VBO_NOT_SUPPORTED;
  if (mesh->m_vbo != 0) return QN_RETURN_CODE_OK;
  if (!_createBuffer(this, &mesh->m_vbo, GL_ARRAY_BUFFER, mesh->getVertexBufferSize(), mesh->m_vboUsage)) {
    if (_named(mesh))
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::createVBO(): failed to create VBO for mesh %s",
                         mesh->m_name);
    else
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::createVBO(): failed to create VBO!");
    return QN_RETURN_CODE_VBO_CREATION_FAILED;
  }
  if (_named(mesh))
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::createVBO(): VBO successfully created for mesh %s",
                       mesh->m_name);
  else
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::createVBO(): VBO successfully created.");
  return QN_RETURN_CODE_OK;
}

QN_RETURN_CODE qnRendererOpenGL::createIBO(qnMeshData* mesh) {
  if (!mesh) return QN_RETURN_CODE_ERROR;
  if (!_vbo(this)) return QN_RETURN_CODE_VBO_NOT_SUPPORTED;
  if (mesh->m_ibo != 0) return QN_RETURN_CODE_OK;
  if (!_createBuffer(this, &mesh->m_ibo, GL_ELEMENT_ARRAY_BUFFER, mesh->getIndexBufferSize(), mesh->m_iboUsage)) {
    if (_named(mesh))
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::createIBO(): failed to create IBO for mesh %s",
                         mesh->m_name);
    else
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::createIBO(): failed to create IBO!");
    return QN_RETURN_CODE_IBO_CREATION_FAILED;
  }
  if (_named(mesh))
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::createIBO(): IBO successfully created for mesh %s",
                       mesh->m_name);
  else
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::createIBO(): IBO successfully created.");
  return QN_RETURN_CODE_OK;
}

void qnRendererOpenGL::destroyVBO(qnMeshData* mesh, int /*unused*/) {
  if (!mesh || !_vbo(this) || mesh->m_vbo == 0) return;
  m_gl.glDeleteBuffers(1, &mesh->m_vbo);
  mesh->m_vbo = 0;
  if (_named(mesh))
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::destroyVBO(): VBO successfully destroyed for mesh %s",
                       mesh->m_name);
  else
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::destroyVBO(): VBO successfully destroyed.");
}

void qnRendererOpenGL::destroyIBO(qnMeshData* mesh) {
  if (!mesh || !_vbo(this) || mesh->m_ibo == 0) return;
  m_gl.glDeleteBuffers(1, &mesh->m_ibo);
  mesh->m_ibo = 0;
}

// --- binding ---------------------------------------------------------------------------------

// Null unbinds; a mesh without a buffer leaves the binding as it is.
void qnRendererOpenGL::bindVBO(qnMeshData* mesh, int /*unused*/) {
  if (!_vbo(this)) return;
  if (!mesh)
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  else if (mesh->m_vbo != 0)
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, mesh->m_vbo);
}

void qnRendererOpenGL::bindIBO(qnMeshData* mesh) {
  if (!_vbo(this)) return;
  if (!mesh)
    m_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  else if (mesh->m_ibo != 0)
    m_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->m_ibo);
}

// --- refresh ---------------------------------------------------------------------------------

// Whether the stream itself is present is not asked: the caller names a stream it uploads.
void qnRendererOpenGL::updateVBOAttrib(qnMeshData* mesh, int attribute) {
  if (!mesh || !_vbo(this) || mesh->m_vbo == 0) return;
  if (!qnMeshData::isValidAttrib(attribute) || mesh->m_vertexAttribChanged[attribute] != 1) return;
  if (!mesh->m_pVertexAttribs[attribute]) return;
  m_gl.glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(mesh->getVertexAttribOffset(attribute)),
                       static_cast<GLsizeiptr>(mesh->getVertexBlockSize()), mesh->m_pVertexAttribs[attribute]);
  mesh->m_vertexAttribChanged[attribute] = 0;
}

// Marks of absent streams are left alone: they take no place in the buffer.
void qnRendererOpenGL::updateVBO(qnMeshData* mesh) {
  if (!mesh || !_vbo(this) || mesh->m_vbo == 0) return;
  const int64_t block = mesh->getVertexBlockSize();
  int64_t offset = 0;
  for (int i = 0; i < QN_MESH_NUM_VERTEX_ATTRIBS; ++i) {
    if (mesh->getRenderVertexAttribState(i) != QN_TRUE) continue;
    if (mesh->m_vertexAttribChanged[i] == 1 && mesh->m_pVertexAttribs[i]) {
      m_gl.glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(block),
                           mesh->m_pVertexAttribs[i]);
      mesh->m_vertexAttribChanged[i] = 0;
    }
    offset += block;
  }
}

void qnRendererOpenGL::updateIBO(qnMeshData* mesh) {
  if (!mesh || !_vbo(this) || mesh->m_ibo == 0 || mesh->m_indicesChanged != 1) return;
  const void* indices = mesh->m_use32BitIndices != 0 ? static_cast<const void*>(mesh->m_pIndices32)
                                                     : static_cast<const void*>(mesh->m_pIndices16);
  if (!indices) return;
  m_gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(mesh->getIndexBufferSize()), indices);
  mesh->m_indicesChanged = 0;
}

// --- user vertex attribute buffer ------------------------------------------------------------

int qnRendererOpenGL::userVertexAttrib_hasVB(qnUserVertexAttribData* attrib) {
  return attrib && attrib->m_vbo != 0 ? 1 : 0;
}

QN_RETURN_CODE qnRendererOpenGL::userVertexAttrib_createVB(qnUserVertexAttribData* attrib) {
  if (!attrib) return QN_RETURN_CODE_ERROR;
  if (!_vbo(this)) return QN_RETURN_CODE_VBO_NOT_SUPPORTED;
  if (attrib->m_vbo != 0) return QN_RETURN_CODE_OK;
  if (!_createBuffer(this, &attrib->m_vbo, GL_ARRAY_BUFFER, attrib->getBufferSize(), attrib->m_usage)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::userVertexAttrib_createVB(): failed to create VBO!");
    return QN_RETURN_CODE_VBO_CREATION_FAILED;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::userVertexAttrib_createVB(): VBO successfully created.");
  return QN_RETURN_CODE_OK;
}

void qnRendererOpenGL::userVertexAttrib_destroyVB(qnUserVertexAttribData* attrib) {
  if (!attrib || !_vbo(this) || attrib->m_vbo == 0) return;
  m_gl.glDeleteBuffers(1, &attrib->m_vbo);
  attrib->m_vbo = 0;
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::userVertexAttrib_destroyVB(): VBO successfully destroyed.");
}

void qnRendererOpenGL::userVertexAttrib_bindVB(qnUserVertexAttribData* attrib) {
  if (!_vbo(this)) return;
  if (!attrib)
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  else if (attrib->m_vbo != 0)
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, attrib->m_vbo);
}

void qnRendererOpenGL::userVertexAttrib_updateVB(qnUserVertexAttribData* attrib) {
  if (!attrib || !_vbo(this) || attrib->m_vbo == 0 || attrib->m_changed != 1 || !attrib->m_pData) return;
  m_gl.glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(attrib->getBufferSize()), attrib->m_pData);
  attrib->m_changed = 0;
}
