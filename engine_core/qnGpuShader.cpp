// Engine GPU effects: stage compilation, linking on first use and uniforms by
// name, all through the renderer's shader operations.
#include "qnGpuShader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Quarnel.h"
#include "qnError.h"
#include "qnRenderer.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Returns null unless the engine can render at this moment, so callers must test the result each
// time and not keep it.
qnRenderer* _renderer() {
  const Quarnel* engine = Quarnel::getInstance();
  return engine->canRender() ? engine->getRenderer() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// qnGpuShader

qnGpuShader::qnGpuShader(const char* name) : m_name(name ? name : ""), m_linkFailed(false) {
  m_data.setName(m_name.c_str());
}

qnGpuShader::~qnGpuShader() { release(); }

// Shared path of both stage loaders. It checks the input and the GPU, keeps a copy of the source
// in the record, drops the stage's old shader object and compiles the new one. Linking is left to
// activate().
QN_RETURN_CODE qnGpuShader::_loadStage(bool vertex, const char* text, int length) {
  const char* method = vertex ? "loadVertexShaderFromMemory" : "loadPixelShaderFromMemory";
  if (!text || length <= 0) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::%s(): [%s] no shader text given.", method, m_name.c_str());
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  qnRenderer* renderer = _renderer();
  if (!renderer || renderer->getHardwareCaps()->getGPUCap(QN_GPU_CAP_GLSL) != QN_TRUE) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::%s(): [%s] %s.", method, m_name.c_str(),
                       renderer ? "the GPU runs no GLSL" : "no renderer or no current render window");
    return QN_RETURN_CODE_ERROR;
  }
  // The length may count a terminator or not; the text ends at either.
  const std::string source(text, strnlen(text, static_cast<size_t>(length)));
  // The source is stored before any GL object is touched, so running out of memory here leaves the
  // previous program and stage as they were.
  if (!(vertex ? m_data.setVertexSource(source.c_str()) : m_data.setPixelSource(source.c_str()))) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::%s(): [%s] out of memory.", method, m_name.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  // Both stages share one program. The first load creates it, and later loads of either stage
  // reuse it.
  if (m_data.m_program == 0) renderer->createGpuProgram(&m_data);
  if (vertex) {
    // Only the stage being replaced is destroyed; the other one stays compiled and goes into the
    // next link.
    renderer->destroyGpuVertexShader(&m_data);
    m_data.m_vertexShaderCompiled = 0;
  } else {
    renderer->destroyGpuPixelShader(&m_data);
    m_data.m_pixelShaderCompiled = 0;
  }
  // A new stage needs a new link; its log replaces the previous one.
  m_data.m_linked = 0;
  m_linkFailed = false;
  m_data.freeLogs();
  return vertex ? renderer->createGpuVertexShader(&m_data) : renderer->createGpuPixelShader(&m_data);
}

QN_RETURN_CODE qnGpuShader::loadVertexShaderFromMemory(const char* text, int length) {
  return _loadStage(true, text, length);
}

QN_RETURN_CODE qnGpuShader::loadPixelShaderFromMemory(const char* text, int length) {
  return _loadStage(false, text, length);
}

const char* qnGpuShader::getVertexShaderLog() const { return m_data.getVertexLog(); }
const char* qnGpuShader::getPixelShaderLog() const { return m_data.getPixelLog(); }

// The log is handed out only after a failed link. Otherwise the result is null, even if the record
// still holds a text.
const char* qnGpuShader::getProgramLog() const { return m_linkFailed ? m_data.getProgramLog() : nullptr; }

// The manager's pointer is the only record of which effect is active, so at most one effect can
// answer true.
bool qnGpuShader::isActive() const { return qnGPUShaderMgr::getInstance()->getActiveGpuShader() == this; }

// Makes this effect current, linking it first if a stage was loaded since the last link. On
// success it registers with the manager and sends the kept uniforms; on failure no effect is left
// active.
void qnGpuShader::activate() {
  qnRenderer* renderer = _renderer();
  if (!renderer || m_data.m_program == 0) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::activate(): [%s] %s.", m_name.c_str(),
                       renderer ? "no program compiled" : "no renderer or no current render window");
    return;
  }
  // Must be read before the renderer call, which can change m_linked. A flag that was 0 before and
  // is still 0 afterwards means that the link failed.
  const bool linking = m_data.m_linked == 0;
  renderer->activeGpuShader(&m_data);
  if (m_data.m_linked == 0) {
    if (linking) m_linkFailed = true;
    // Clearing both the renderer and the manager keeps them in step. Uniforms set after this go to
    // the record again instead of to a program that did not link.
    renderer->activeGpuShader(nullptr);
    qnGPUShaderMgr::getInstance()->_setActiveGpuShader(nullptr);
    return;
  }
  m_linkFailed = false;
  qnGPUShaderMgr::getInstance()->_setActiveGpuShader(this);
  // Values set while the effect was inactive wait in the record. They can go out only now that the
  // program is current.
  renderer->updateGpuShaderUniforms(&m_data);
}

// Also works without a renderer: the manager's entry is still cleared if this effect holds it.
void qnGpuShader::deactivate() {
  qnRenderer* renderer = _renderer();
  if (renderer) renderer->activeGpuShader(nullptr);
  if (isActive()) qnGPUShaderMgr::getInstance()->_setActiveGpuShader(nullptr);
}

qnRenderer* qnGpuShader::_activeRenderer() const {
  // Runs for every uniform the demo sends per instance, so it asks only the
  // manager: an effect is active only after an activate that found a
  // renderer and a current window, and the engine ends the turn of the
  // active effect whenever the current window changes or goes away.
  return qnGPUShaderMgr::getInstance()->getActiveGpuShader() == this ? qnRenderer::getInstance() : nullptr;
}

// While the effect is active the value goes straight to the program and is not stored in the
// record. Otherwise it is kept there, marked pending, until activate(). The record refuses a null,
// empty or overlong name and a new name when its table is full, which gives the warning. The other
// scalar, vector and matrix setters follow the same route.
void qnGpuShader::setUniform1i(const char* name, int x) {
  if (qnRenderer* renderer = _activeRenderer())
    renderer->setUniform1i(m_data.m_program, name, x);
  else if (!m_data.setUniformInt(name, x))
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::setUniform1i(): [%s] uniform [%s] not kept.",
                       m_name.c_str(), name ? name : "(null)");
}

void qnGpuShader::setUniform1f(const char* name, float x) {
  if (qnRenderer* renderer = _activeRenderer())
    renderer->setUniform1f(m_data.m_program, name, x);
  else if (!m_data.setUniformFloat(name, x))
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::setUniform1f(): [%s] uniform [%s] not kept.",
                       m_name.c_str(), name ? name : "(null)");
}

void qnGpuShader::setUniform4f(const char* name, float x, float y, float z, float w) {
  if (qnRenderer* renderer = _activeRenderer())
    renderer->setUniform4f(m_data.m_program, name, x, y, z, w);
  else if (!m_data.setUniformVec4(name, x, y, z, w))
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::setUniform4f(): [%s] uniform [%s] not kept.",
                       m_name.c_str(), name ? name : "(null)");
}

// Here count is the number of four-float vectors, so v must hold 4 * count floats: count 3 reads
// 12.
void qnGpuShader::setUniform4fv(const char* name, int count, const float* v) {
  if (!v || count <= 0) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::setUniform4fv(): [%s] no values for [%s].", m_name.c_str(),
                       name ? name : "(null)");
    return;
  }
  if (qnRenderer* renderer = _activeRenderer()) {
    renderer->setUniform4fv(m_data.m_program, name, count, v);
  } else if (count == 1) {
    // A record entry holds a single vector, so one element can be kept for later like any vec4,
    // while a longer array has no place to wait.
    setUniform4f(name, v[0], v[1], v[2], v[3]);
  } else {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnGpuShader::setUniform4fv(): [%s] array [%s] can only be set while the effect is active.",
                       m_name.c_str(), name ? name : "(null)");
  }
}

// A null matrix is ignored without a trace line.
void qnGpuShader::setUniformMatrix4fv(const char* name, const float m[16]) {
  if (!m) return;
  if (qnRenderer* renderer = _activeRenderer())
    renderer->setUniformMatrix4fv(m_data.m_program, name, m);
  else if (!m_data.setUniformMat4(name, m))
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnGpuShader::setUniformMatrix4fv(): [%s] uniform [%s] not kept.",
                       m_name.c_str(), name ? name : "(null)");
}

// Ends the active turn first, while the program still exists, then destroys the GL objects and
// frees the texts. A second call finds program 0 and null pointers and has nothing left to
// destroy.
void qnGpuShader::release() {
  if (isActive()) deactivate();
  if (m_data.m_program != 0) {
    if (qnRenderer* renderer = _renderer()) renderer->destroyGpuProgram(&m_data);
  }
  // Without a context the GL objects went with it; only the names remain.
  m_data.m_program = 0;
  // These ids are cleared even when no renderer was there to destroy the objects, so a later load
  // starts with a new program.
  m_data.m_vertexShader = 0;
  m_data.m_pixelShader = 0;
  m_data.m_linked = 0;
  m_data.freeMemory();
}

// ---------------------------------------------------------------------------
// qnGPUShaderMgr

qnGPUShaderMgr::qnGPUShaderMgr() : m_pActive(nullptr) {}

qnGPUShaderMgr::~qnGPUShaderMgr() { killAllGpuShaders(); }

qnGPUShaderMgr* qnGPUShaderMgr::getInstance() {
  static qnGPUShaderMgr* const instance = new qnGPUShaderMgr();
  return instance;
}

// The registry is asked before anything is allocated, so a refused name costs no effect object.
// The nothrow allocation can hand a null to keep().
qnGpuShader* qnGPUShaderMgr::createGPUShader(const char* name) {
  if (!m_shaders.admits("createGPUShader", name)) return nullptr;
  return m_shaders.keep("createGPUShader", name, new (std::nothrow) qnGpuShader(name));
}

qnGpuShader* qnGPUShaderMgr::getGpuShader(const char* name) const { return m_shaders.get(name); }

QN_RETURN_CODE qnGPUShaderMgr::killGpuShader(qnGpuShader* shader) {
  // An effect's destructor ends its turn as the active effect.
  return m_shaders.destroy("killGpuShader", shader);
}

// The effects go first, since each destructor compares itself with m_pActive and deactivates if it
// is the active one. The pointer is reset after that.
void qnGPUShaderMgr::killAllGpuShaders() {
  m_shaders.destroyAll();
  m_pActive = nullptr;
}

}  // namespace Quarnel_nsp
