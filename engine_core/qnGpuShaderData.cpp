// The GPU-shader record's engine services: owned source texts and logs, and
// the uniform and attribute tables filled by name.
#include <cstring>

#include "qnGpuShaderData.h"
#include "qnKma.h"

namespace Quarnel_nsp {
namespace {
const char* const kUnitTag = "qnGpuShaderData";

// Frees an owned text and nulls its pointer, so a repeated call does nothing. The optional size is
// zeroed even when there was no text.
void _release(char** text, int* size, int line) {
  if (*text) {
    // heap_free takes its tag and line from this call and then forgets them, so it must come
    // directly before each free. The line passed in is the caller's, which tells the fields apart
    // in a trace.
    qnKma::_set_next_free(kUnitTag, line);
    qnKma::heap_free(*text);
    *text = nullptr;
  }
  if (size) *size = 0;
}

// Replaces an owned text with a copy. A null source clears the field and counts as success; false
// means only that memory ran out.
bool _copySource(char** field, const char* source) {
  if (!source) {
    _release(field, nullptr, __LINE__);
    return true;
  }
  const size_t length = std::strlen(source);
  char* copy = static_cast<char*>(qnKma::heap_alloc(length + 1, kUnitTag, __LINE__));
  if (!copy) return false;
  // The old text is released only after the copy is complete. A failed allocation therefore keeps
  // the old text, and source may even point at the field's current text.
  std::memcpy(copy, source, length + 1);
  _release(field, nullptr, __LINE__);
  *field = copy;
  return true;
}

// A name fits an entry when it is not empty and its terminator fits too; a
// cut name would address another uniform in the program.
bool _fits(const char* name, size_t capacity) {
  if (!name || name[0] == '\0') return false;
  // The comparison is strict to leave room for the terminator: with a capacity of 64, a name of 63
  // characters fits and one of 64 does not.
  return std::strlen(name) < capacity;
}
}  // namespace

void qnGpuShaderData::setName(const char* name) {
  // Zeroing the field and copying at most one byte less than its size keeps it terminated. A
  // longer name is cut.
  std::memset(m_name, 0, sizeof(m_name));
  if (name) std::strncpy(m_name, name, sizeof(m_name) - 1);
}

bool qnGpuShaderData::setVertexSource(const char* source) { return _copySource(&m_pVertexSource, source); }

bool qnGpuShaderData::setPixelSource(const char* source) { return _copySource(&m_pPixelSource, source); }

void qnGpuShaderData::freeLogs() {
  _release(&m_pVertexLog, &m_vertexLogSize, __LINE__);
  _release(&m_pPixelLog, &m_pixelLogSize, __LINE__);
  _release(&m_pProgramLog, &m_programLogSize, __LINE__);
}

void qnGpuShaderData::freeMemory() {
  freeLogs();
  _release(&m_pVertexSource, nullptr, __LINE__);
  _release(&m_pPixelSource, nullptr, __LINE__);
}

// Compares names exactly, case included, over the used entries. The second bound keeps the loop
// inside the table even if the count is too large. The pointer returned leads into the table
// itself.
qnGpuShaderUniform* qnGpuShaderData::findUniform(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < m_numUniforms && i < QN_GPU_SHADER_MAX_UNIFORMS; ++i)
    if (std::strcmp(m_uniforms[i].m_name, name) == 0) return &m_uniforms[i];
  return nullptr;
}

// Finds the entry of that name or appends one, then marks it pending. Setting a known name again
// reuses its slot and takes the new type: a float "gain" later set as an int remains one entry,
// now of type INT. Null means the name does not fit or the table is full, and then nothing has
// changed.
qnGpuShaderUniform* qnGpuShaderData::_uniformForWrite(const char* name, QN_UNIFORM_TYPE type) {
  if (!_fits(name, sizeof(qnGpuShaderUniform::m_name))) return nullptr;
  qnGpuShaderUniform* entry = findUniform(name);
  if (!entry) {
    if (m_numUniforms < 0 || m_numUniforms >= QN_GPU_SHADER_MAX_UNIFORMS) return nullptr;
    entry = &m_uniforms[m_numUniforms++];
    *entry = qnGpuShaderUniform();
    // The copy cannot overrun, because _fits() has already checked the length against this field.
    std::strcpy(entry->m_name, name);
  }
  entry->m_type = type;
  entry->m_pending = 1;
  return entry;
}

namespace {
// Takes the result of _uniformForWrite() directly, so a refused entry turns into false in one
// place. Shorter types pass zeros for the components they do not use.
bool _writeFloats(qnGpuShaderUniform* entry, float x, float y, float z, float w) {
  if (!entry) return false;
  entry->m_f[0] = x;
  entry->m_f[1] = y;
  entry->m_f[2] = z;
  entry->m_f[3] = w;
  return true;
}

bool _writeInts(qnGpuShaderUniform* entry, int x, int y, int z, int w) {
  if (!entry) return false;
  entry->m_i[0] = x;
  entry->m_i[1] = y;
  entry->m_i[2] = z;
  entry->m_i[3] = w;
  return true;
}
}  // namespace

bool qnGpuShaderData::setUniformFloat(const char* name, float x) {
  return _writeFloats(_uniformForWrite(name, QN_UNIFORM_TYPE_FLOAT), x, 0.0f, 0.0f, 0.0f);
}

bool qnGpuShaderData::setUniformVec2(const char* name, float x, float y) {
  return _writeFloats(_uniformForWrite(name, QN_UNIFORM_TYPE_VEC2), x, y, 0.0f, 0.0f);
}

bool qnGpuShaderData::setUniformVec3(const char* name, float x, float y, float z) {
  return _writeFloats(_uniformForWrite(name, QN_UNIFORM_TYPE_VEC3), x, y, z, 0.0f);
}

bool qnGpuShaderData::setUniformVec4(const char* name, float x, float y, float z, float w) {
  return _writeFloats(_uniformForWrite(name, QN_UNIFORM_TYPE_VEC4), x, y, z, w);
}

bool qnGpuShaderData::setUniformInt(const char* name, int x) {
  return _writeInts(_uniformForWrite(name, QN_UNIFORM_TYPE_INT), x, 0, 0, 0);
}

bool qnGpuShaderData::setUniformIVec2(const char* name, int x, int y) {
  return _writeInts(_uniformForWrite(name, QN_UNIFORM_TYPE_IVEC2), x, y, 0, 0);
}

bool qnGpuShaderData::setUniformIVec3(const char* name, int x, int y, int z) {
  return _writeInts(_uniformForWrite(name, QN_UNIFORM_TYPE_IVEC3), x, y, z, 0);
}

bool qnGpuShaderData::setUniformIVec4(const char* name, int x, int y, int z, int w) {
  return _writeInts(_uniformForWrite(name, QN_UNIFORM_TYPE_IVEC4), x, y, z, w);
}

bool qnGpuShaderData::setUniformMat3(const char* name, const float m[9]) {
  // Tested before the entry is looked up, so a null matrix neither adds an entry nor marks an old
  // one pending.
  if (!m) return false;
  qnGpuShaderUniform* entry = _uniformForWrite(name, QN_UNIFORM_TYPE_MAT3);
  if (!entry) return false;
  std::memcpy(entry->m_mat3, m, sizeof(entry->m_mat3));
  return true;
}

bool qnGpuShaderData::setUniformMat4(const char* name, const float m[16]) {
  if (!m) return false;
  qnGpuShaderUniform* entry = _uniformForWrite(name, QN_UNIFORM_TYPE_MAT4);
  if (!entry) return false;
  std::memcpy(entry->m_mat4, m, sizeof(entry->m_mat4));
  return true;
}

qnGpuShaderAttrib* qnGpuShaderData::findAttrib(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < m_numAttribs && i < QN_GPU_SHADER_MAX_ATTRIBS; ++i)
    if (std::strcmp(m_attribs[i].m_name, name) == 0) return &m_attribs[i];
  return nullptr;
}

// Finds or appends by name like the uniforms, so a repeated name only changes its index. The index
// is stored unchecked.
bool qnGpuShaderData::setAttribLocation(const char* name, int index) {
  if (!_fits(name, sizeof(qnGpuShaderAttrib::m_name))) return false;
  qnGpuShaderAttrib* entry = findAttrib(name);
  if (!entry) {
    if (m_numAttribs < 0 || m_numAttribs >= QN_GPU_SHADER_MAX_ATTRIBS) return false;
    entry = &m_attribs[m_numAttribs++];
    *entry = qnGpuShaderAttrib();
    std::strcpy(entry->m_name, name);
  }
  entry->m_index = index;
  // One flag covers the whole attribute table, unlike the uniforms, which each carry their own
  // pending mark.
  m_attribsPending = 1;
  return true;
}

}  // namespace Quarnel_nsp
