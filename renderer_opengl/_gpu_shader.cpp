// GLSL programs through the OpenGL 2.0 entry points (the "GL2 codepath"):
// create the program, compile and attach a vertex and a pixel shader, link on
// the first activation, make current, print the driver's logs on failure,
// bind attribute locations and send uniforms.
//
// The engine's shader record holds every piece of state; the only thing the
// renderer keeps is the current program of the render-state cache, which
// filters redundant program switches. Uniform locations are looked up by
// name at every set: nothing is cached that a relink could invalidate.
#include "_textures.h"
#include "qnKma.h"
#include "qnTraceMgr.h"

namespace {

const char* const kUnitTag = "_gpu_shader";

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// The GLSL flag, and the entry points this unit calls: a driver that claims
// OpenGL 2.0 but misses one of them gets no shader work rather than a crash.
bool _glsl(qnRendererOpenGL* r) {
  const qnGLEntryPoints& gl = r->m_gl;
  return r->getHardwareCaps()->getGPUCap(QN_GPU_CAP_GLSL) == QN_TRUE && gl.glCreateProgram && gl.glDeleteProgram &&
         gl.glCreateShader && gl.glDeleteShader && gl.glAttachShader && gl.glDetachShader && gl.glShaderSource &&
         gl.glCompileShader && gl.glLinkProgram && gl.glUseProgram && gl.glGetProgramiv && gl.glGetProgramInfoLog &&
         gl.glGetShaderiv && gl.glGetShaderInfoLog && gl.glGetUniformLocation && gl.glUniform1f && gl.glUniform2f &&
         gl.glUniform3f && gl.glUniform4f && gl.glUniform1i && gl.glUniform2i && gl.glUniform3i && gl.glUniform4i &&
         gl.glUniform1fv && gl.glUniform2fv && gl.glUniform3fv && gl.glUniform4fv && gl.glUniform1iv &&
         gl.glUniform2iv && gl.glUniform3iv && gl.glUniform4iv && gl.glUniformMatrix3fv && gl.glUniformMatrix4fv &&
         gl.glBindAttribLocation && gl.glIsProgram;
}

// Replaces the record's log buffer with the driver's current log, then
// prints it. An empty log prints nothing and keeps the previous buffer.
template <typename GetIv, typename GetLog>
void _printInfoLog(GLuint object, GetIv getIv, GetLog getLog, char** log, int* logSize, const char* method,
                   const char* shaderName) {
  GLint length = 0;
  getIv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return;
  if (*log) {
    qnKma::_set_next_free(kUnitTag, __LINE__);
    qnKma::heap_free(*log);
    *log = nullptr;
  }
  *logSize = length;
  *log = static_cast<char*>(qnKma::heap_alloc(static_cast<size_t>(length), kUnitTag, __LINE__));
  if (!*log) {
    *logSize = 0;
    return;
  }
  GLsizei written = 0;
  getLog(object, length, &written, *log);
  (*log)[length - 1] = '\0';  // whatever the driver wrote, the text ends inside the block
  _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::%s(): [%s] - %s", method, shaderName, *log);
}

}  // namespace

void qnRendererOpenGL::_printGpuProgramInfoLog(qnGpuShaderData* shader) {
  _printInfoLog(shader->m_program, m_gl.glGetProgramiv, m_gl.glGetProgramInfoLog, &shader->m_pProgramLog,
                &shader->m_programLogSize, "_printGpuProgramInfoLog", shader->m_name);
}

void qnRendererOpenGL::_printGpuVertexShaderInfoLog(qnGpuShaderData* shader) {
  _printInfoLog(shader->m_vertexShader, m_gl.glGetShaderiv, m_gl.glGetShaderInfoLog, &shader->m_pVertexLog,
                &shader->m_vertexLogSize, "_printGpuVertexShaderInfoLog", shader->m_name);
}

void qnRendererOpenGL::_printGpuPixelShaderInfoLog(qnGpuShaderData* shader) {
  _printInfoLog(shader->m_pixelShader, m_gl.glGetShaderiv, m_gl.glGetShaderInfoLog, &shader->m_pPixelLog,
                &shader->m_pixelLogSize, "_printGpuPixelShaderInfoLog", shader->m_name);
}

// --- programs ----------------------------------------------------------------------

int qnRendererOpenGL::isGpuProgramValid(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this)) return 0;
  return m_gl.glIsProgram(shader->m_program) == GL_TRUE ? 1 : 0;
}

void qnRendererOpenGL::createGpuProgram(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this)) return;
  shader->m_program = m_gl.glCreateProgram();
  shader->m_linked = 0;
}

void qnRendererOpenGL::destroyGpuProgram(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this) || shader->m_program == 0) return;
  destroyGpuVertexShader(shader);
  destroyGpuPixelShader(shader);
  m_gl.glDeleteProgram(shader->m_program);
  shader->m_program = 0;
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::destroyGpuProgram(): GL2 codepath - Shader program [%s] successfully deleted.",
                     shader->m_name);
  shader->m_linked = 0;
}

// --- shaders -------------------------------------------------------------------------

namespace {
// Compiles one stage and attaches it to the record's program. A shader
// object already in the field is replaced without being deleted; a failed
// compile keeps the new object in the field, unattached, for its log.
QN_RETURN_CODE _createShader(qnRendererOpenGL* r, qnGpuShaderData* shader, GLenum stage, bool* compileFailed) {
  const bool vertex = stage == GL_VERTEX_SHADER;
  const char* method = vertex ? "createGpuVertexShader" : "createGpuPixelShader";
  const char* source = vertex ? shader->m_pVertexSource : shader->m_pPixelSource;
  if (!source) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL::%s(): [%s] no %s shader source to compile.", method,
                       shader->m_name, vertex ? "vertex" : "pixel");
    return QN_RETURN_CODE_ERROR;
  }
  const qnGLEntryPoints& gl = r->m_gl;
  GLuint& object = vertex ? shader->m_vertexShader : shader->m_pixelShader;
  object = gl.glCreateShader(stage);
  gl.glShaderSource(object, 1, &source, nullptr);
  gl.glCompileShader(object);
  GLint status = 0;
  gl.glGetShaderiv(object, GL_COMPILE_STATUS, &status);
  if (status == 0) {
    *compileFailed = true;
    return QN_RETURN_CODE_ERROR;
  }
  (vertex ? shader->m_vertexShaderCompiled : shader->m_pixelShaderCompiled) = 1;
  gl.glAttachShader(shader->m_program, object);
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::%s(): GL2 codepath - %s Shader [%s] successfully compiled and attached.",
                     method, vertex ? "Vertex" : "Pixel", shader->m_name);
  return QN_RETURN_CODE_OK;
}

// The compiled mark stays as it is: it records that a compile once succeeded.
void _destroyShader(qnRendererOpenGL* r, qnGpuShaderData* shader, bool vertex) {
  GLuint& object = vertex ? shader->m_vertexShader : shader->m_pixelShader;
  if (object == 0) return;
  r->m_gl.glDetachShader(shader->m_program, object);
  r->m_gl.glDeleteShader(object);
  object = 0;
  _trace()->logTrace(
      QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::%s(): GL2 codepath - %s Shader [%s] successfully detached and deleted.",
      vertex ? "destroyGpuVertexShader" : "destroyGpuPixelShader", vertex ? "Vertex" : "Pixel", shader->m_name);
}
}  // namespace

QN_RETURN_CODE qnRendererOpenGL::createGpuVertexShader(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this)) return QN_RETURN_CODE_ERROR;
  bool compileFailed = false;
  const QN_RETURN_CODE result = _createShader(this, shader, GL_VERTEX_SHADER, &compileFailed);
  if (compileFailed) _printGpuVertexShaderInfoLog(shader);
  return result;
}

QN_RETURN_CODE qnRendererOpenGL::createGpuPixelShader(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this)) return QN_RETURN_CODE_ERROR;
  bool compileFailed = false;
  const QN_RETURN_CODE result = _createShader(this, shader, GL_FRAGMENT_SHADER, &compileFailed);
  if (compileFailed) _printGpuPixelShaderInfoLog(shader);
  return result;
}

void qnRendererOpenGL::destroyGpuVertexShader(qnGpuShaderData* shader) {
  if (shader && _glsl(this)) _destroyShader(this, shader, true);
}

void qnRendererOpenGL::destroyGpuPixelShader(qnGpuShaderData* shader) {
  if (shader && _glsl(this)) _destroyShader(this, shader, false);
}

// --- activation -------------------------------------------------------------------------

// Links on the first activation (and again after every failed link, which
// prints the log each time); switches programs only when another is current.
void qnRendererOpenGL::activeGpuShader(qnGpuShaderData* shader) {
  if (!_glsl(this)) return;
  if (!shader) {
    if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->m_currentProgram = 0;
    m_gl.glUseProgram(0);
    return;
  }
  if (shader->m_linked == 0) {
    m_gl.glLinkProgram(shader->m_program);
    GLint status = 0;
    m_gl.glGetProgramiv(shader->m_program, GL_LINK_STATUS, &status);
    if (status == 0) {
      _printGpuProgramInfoLog(shader);
      return;
    }
    shader->m_linked = 1;
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::activeGpuShader(): GL2 codepath - Shader program [%s] successfully linked.",
                       shader->m_name);
  }
  if (!m_pCurrentRendererCtx) {
    m_gl.glUseProgram(shader->m_program);  // no cache to consult without a current window
    return;
  }
  if (shader->m_program != m_pCurrentRendererCtx->m_currentProgram) {
    m_gl.glUseProgram(shader->m_program);
    m_pCurrentRendererCtx->m_currentProgram = shader->m_program;
  }
}

// --- uniforms and attributes ----------------------------------------------------------------

// Sends every pending entry to the program in use; an entry whose name the
// program lacks, or whose type sends nothing, still loses its pending mark.
void qnRendererOpenGL::updateGpuShaderUniforms(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this)) return;
  const int count =
      shader->m_numUniforms < QN_GPU_SHADER_MAX_UNIFORMS ? shader->m_numUniforms : QN_GPU_SHADER_MAX_UNIFORMS;
  for (int i = 0; i < count; ++i) {
    qnGpuShaderUniform& u = shader->m_uniforms[i];
    if (u.m_pending != 1) continue;
    const GLint location = m_gl.glGetUniformLocation(shader->m_program, u.m_name);
    if (location >= 0) {
      switch (u.m_type) {
        case QN_UNIFORM_TYPE_FLOAT:
          m_gl.glUniform1f(location, u.m_f[0]);
          break;
        case QN_UNIFORM_TYPE_VEC2:
          m_gl.glUniform2f(location, u.m_f[0], u.m_f[1]);
          break;
        case QN_UNIFORM_TYPE_VEC3:
          m_gl.glUniform3f(location, u.m_f[0], u.m_f[1], u.m_f[2]);
          break;
        case QN_UNIFORM_TYPE_VEC4:
          m_gl.glUniform4f(location, u.m_f[0], u.m_f[1], u.m_f[2], u.m_f[3]);
          break;
        case QN_UNIFORM_TYPE_INT:
          m_gl.glUniform1i(location, u.m_i[0]);
          break;
        case QN_UNIFORM_TYPE_IVEC2:
          m_gl.glUniform2i(location, u.m_i[0], u.m_i[1]);
          break;
        case QN_UNIFORM_TYPE_IVEC3:
          m_gl.glUniform3i(location, u.m_i[0], u.m_i[1], u.m_i[2]);
          break;
        case QN_UNIFORM_TYPE_IVEC4:
          m_gl.glUniform4i(location, u.m_i[0], u.m_i[1], u.m_i[2], u.m_i[3]);
          break;
        case QN_UNIFORM_TYPE_MAT3:
          m_gl.glUniformMatrix3fv(location, 1, GL_FALSE, u.m_mat3);
          break;
        case QN_UNIFORM_TYPE_MAT4:
          m_gl.glUniformMatrix4fv(location, 1, GL_FALSE, u.m_mat4);
          break;
        default:
          break;
      }
    }
    u.m_pending = 0;
  }
}

// Index 0 is the position's and cannot be rebound here.
void qnRendererOpenGL::bindGpuShaderAttribLocation(unsigned int program, const char* name, int index) {
  if (!_glsl(this) || index <= 0 || !name) return;
  m_gl.glBindAttribLocation(program, static_cast<GLuint>(index), name);
}

// The bindings take effect at the program's next link.
void qnRendererOpenGL::updateGpuShaderAttribLocations(qnGpuShaderData* shader) {
  if (!shader || !_glsl(this) || shader->m_attribsPending != 1) return;
  const int count = shader->m_numAttribs < QN_GPU_SHADER_MAX_ATTRIBS ? shader->m_numAttribs : QN_GPU_SHADER_MAX_ATTRIBS;
  for (int i = 0; i < count; ++i)
    m_gl.glBindAttribLocation(shader->m_program, static_cast<GLuint>(shader->m_attribs[i].m_index),
                              shader->m_attribs[i].m_name);
  shader->m_attribsPending = 0;
}

// The setters act on the program in use; a name the program lacks sends
// nothing. They run per draw, so they check only the capability and the two
// entry points they call.
#define QN_UNIFORM_SETTER(signature, function, arguments)                                                  \
  void qnRendererOpenGL::signature {                                                                        \
    if (!name || getHardwareCaps()->getGPUCap(QN_GPU_CAP_GLSL) != QN_TRUE || !m_gl.glGetUniformLocation || \
        !m_gl.function)                                                                                     \
      return;                                                                                               \
    const GLint location = m_gl.glGetUniformLocation(program, name);                                       \
    if (location >= 0) m_gl.function arguments;                                                             \
  }

QN_UNIFORM_SETTER(setUniform1i(unsigned int program, const char* name, int x), glUniform1i, (location, x))
QN_UNIFORM_SETTER(setUniform2i(unsigned int program, const char* name, int x, int y), glUniform2i, (location, x, y))
QN_UNIFORM_SETTER(setUniform3i(unsigned int program, const char* name, int x, int y, int z), glUniform3i,
                  (location, x, y, z))
QN_UNIFORM_SETTER(setUniform4i(unsigned int program, const char* name, int x, int y, int z, int w), glUniform4i,
                  (location, x, y, z, w))
QN_UNIFORM_SETTER(setUniform1iv(unsigned int program, const char* name, int count, const int* v), glUniform1iv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform2iv(unsigned int program, const char* name, int count, const int* v), glUniform2iv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform3iv(unsigned int program, const char* name, int count, const int* v), glUniform3iv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform4iv(unsigned int program, const char* name, int count, const int* v), glUniform4iv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform1f(unsigned int program, const char* name, float x), glUniform1f, (location, x))
QN_UNIFORM_SETTER(setUniform2f(unsigned int program, const char* name, float x, float y), glUniform2f,
                  (location, x, y))
QN_UNIFORM_SETTER(setUniform3f(unsigned int program, const char* name, float x, float y, float z), glUniform3f,
                  (location, x, y, z))
QN_UNIFORM_SETTER(setUniform4f(unsigned int program, const char* name, float x, float y, float z, float w),
                  glUniform4f, (location, x, y, z, w))
QN_UNIFORM_SETTER(setUniform1fv(unsigned int program, const char* name, int count, const float* v), glUniform1fv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform2fv(unsigned int program, const char* name, int count, const float* v), glUniform2fv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform3fv(unsigned int program, const char* name, int count, const float* v), glUniform3fv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniform4fv(unsigned int program, const char* name, int count, const float* v), glUniform4fv,
                  (location, count, v))
QN_UNIFORM_SETTER(setUniformMatrix4fv(unsigned int program, const char* name, const float m[16]),
                  glUniformMatrix4fv, (location, 1, GL_FALSE, m))
QN_UNIFORM_SETTER(setUniformMatrix3fv(unsigned int program, const char* name, const float m[9]),
                  glUniformMatrix3fv, (location, 1, GL_FALSE, m))

#undef QN_UNIFORM_SETTER
