// The engine's GPU-shader record: GL program and shader names, the sources,
// the uniform values and attribute bindings waiting to be sent, and the
// driver's last info logs.
//
// The engine's qnGpuShader owns the record and fills the sources, uniforms and
// attributes; the renderer writes the GL names, the compile and link marks,
// clears the pending marks it sent and replaces the log buffers (allocated
// through qnKma; the engine releases the last ones with the shader).
#pragma once

#include "qnConfig.h"
#include "qnEnums.h"

namespace Quarnel_nsp
{

constexpr int QN_GPU_SHADER_MAX_UNIFORMS = 512;
constexpr int QN_GPU_SHADER_MAX_ATTRIBS = 64;
constexpr int QN_GPU_SHADER_NAME_LENGTH = 128;
constexpr int QN_GPU_SHADER_UNIFORM_NAME_LENGTH = 64;
constexpr int QN_GPU_SHADER_ATTRIB_NAME_LENGTH = 64;

// A uniform value waiting for the next updateGpuShaderUniforms; which of the
// value fields is read depends on the type.
struct qnGpuShaderUniform
{
    QN_UNIFORM_TYPE m_type = QN_UNIFORM_TYPE_FLOAT;
    int m_pending = 0;                                 // 1 = send at the next update
    char m_name[QN_GPU_SHADER_UNIFORM_NAME_LENGTH] = {};
    float m_f[4] = {};
    int m_i[4] = {};
    float m_mat4[16] = {};                             // column-major, sent untransposed
    float m_mat3[9] = {};
};

// A generic vertex attribute bound to a name at the next link.
struct qnGpuShaderAttrib
{
    int m_index = 0;
    char m_name[QN_GPU_SHADER_ATTRIB_NAME_LENGTH] = {};
};

struct QN_API qnGpuShaderData
{
    unsigned int m_program = 0;            // GL program, 0 = none
    int m_linked = 0;                      // 1 once linked; activation links again while 0
    unsigned int m_vertexShader = 0;       // GL shader, 0 = none
    int m_vertexShaderCompiled = 0;
    unsigned int m_pixelShader = 0;
    int m_pixelShaderCompiled = 0;

    qnGpuShaderUniform m_uniforms[QN_GPU_SHADER_MAX_UNIFORMS];
    int m_numUniforms = 0;                 // used entries at the start of m_uniforms
    qnGpuShaderAttrib m_attribs[QN_GPU_SHADER_MAX_ATTRIBS];
    int m_numAttribs = 0;                  // used entries at the start of m_attribs
    int m_attribsPending = 0;              // 1 = the bindings must be applied

    char m_name[QN_GPU_SHADER_NAME_LENGTH] = {};
    char* m_pVertexSource = nullptr;       // NUL-terminated GLSL
    char* m_pPixelSource = nullptr;

    // Last info logs as the driver wrote them; size in bytes of the buffer.
    char* m_pVertexLog = nullptr;
    int m_vertexLogSize = 0;
    char* m_pPixelLog = nullptr;
    int m_pixelLogSize = 0;
    char* m_pProgramLog = nullptr;
    int m_programLogSize = 0;

    // --- services of the engine core --------------------------------------
    // Sources and logs are qnKma blocks the record owns once set through
    // these services; freeMemory gives them back.

    // Keeps at most QN_GPU_SHADER_NAME_LENGTH - 1 characters; null clears it.
    void setName(const char* name);

    // Copies the text into a block of the record, replacing the previous one;
    // null clears the source. false (source unchanged) when the allocator has
    // nothing left.
    bool setVertexSource(const char* source);
    bool setPixelSource(const char* source);

    // The driver's last logs as text; "" when there is none.
    const char* getVertexLog() const { return m_pVertexLog ? m_pVertexLog : ""; }
    const char* getPixelLog() const { return m_pPixelLog ? m_pPixelLog : ""; }
    const char* getProgramLog() const { return m_pProgramLog ? m_pProgramLog : ""; }

    void freeLogs();
    // Sources and logs.
    void freeMemory();

    // --- uniforms by name --------------------------------------------------
    // The entry named so among the used ones, or null.
    qnGpuShaderUniform* findUniform(const char* name);

    // Each setter writes the value into the entry of that name (a new entry
    // at the end of the used ones when there is none), sets its type and
    // marks it pending, so the next updateGpuShaderUniforms sends it. false,
    // and nothing changes, for a null or empty name, a name the entry cannot
    // hold whole, or a full table.
    bool setUniformFloat(const char* name, float x);
    bool setUniformVec2(const char* name, float x, float y);
    bool setUniformVec3(const char* name, float x, float y, float z);
    bool setUniformVec4(const char* name, float x, float y, float z, float w);
    bool setUniformInt(const char* name, int x);
    bool setUniformIVec2(const char* name, int x, int y);
    bool setUniformIVec3(const char* name, int x, int y, int z);
    bool setUniformIVec4(const char* name, int x, int y, int z, int w);
    bool setUniformMat3(const char* name, const float m[9]);   // column-major
    bool setUniformMat4(const char* name, const float m[16]);  // column-major

    // --- attribute bindings by name ----------------------------------------
    qnGpuShaderAttrib* findAttrib(const char* name);

    // Binds the generic attribute index to the name at the next link: updates
    // the entry of that name or adds one, and marks the bindings pending.
    // false for a null or empty name, a name the entry cannot hold whole, or
    // a full table.
    bool setAttribLocation(const char* name, int index);

private:
    qnGpuShaderUniform* _uniformForWrite(const char* name, QN_UNIFORM_TYPE type);
};

} // namespace Quarnel_nsp
