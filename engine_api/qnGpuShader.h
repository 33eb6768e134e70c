// qnGpuShader: one GPU effect (a GLSL vertex and pixel program linked
// together) as the engine keeps it, and qnGPUShaderMgr, which makes and
// keeps them by name. Every GL step goes through the renderer's shader
// operations on the effect's qnGpuShaderData record.
#pragma once

#include <string>
#include <vector>

#include "qnConfig.h"
#include "qnNamedRegistry.h"
#include "qnEnums.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

class qnRenderer;

class QN_API qnGpuShader {
 public:
  explicit qnGpuShader(const char* name);
  virtual ~qnGpuShader();

  virtual const char* getName() const { return m_name.c_str(); }
  virtual qnGpuShaderData* getGpuShaderData() { return &m_data; }

  // Compiles a stage from `length` bytes of text (a terminating zero within
  // them ends the text early), replacing the stage compiled before; the
  // program is linked again at the next activate. QN_RETURN_CODE_OK when the
  // stage compiled; otherwise the stage's log tells why.
  virtual QN_RETURN_CODE loadVertexShaderFromMemory(const char* text, int length);
  virtual QN_RETURN_CODE loadPixelShaderFromMemory(const char* text, int length);

  // The driver's compile logs of the last failed compile ("" when none).
  virtual const char* getVertexShaderLog() const;
  virtual const char* getPixelShaderLog() const;
  // The link log when the last link failed; null otherwise (a driver that
  // links with warnings does not make this non-null).
  virtual const char* getProgramLog() const;

  // Puts the effect in use, linking it the first time (and after a stage
  // changed); values set while it was not in use are sent now. A failed
  // link leaves the fixed-function pipeline in use.
  virtual void activate();
  // Back to the fixed-function pipeline.
  virtual void deactivate();
  // True while this effect is the one in use.
  virtual bool isActive() const;

  // Uniforms by name. On the active effect they reach GL at once; on an
  // inactive one single values wait in the record for the next activate,
  // while arrays (count above 1) can only be sent to the active effect and
  // are refused with a warning trace otherwise.
  virtual void setUniform1i(const char* name, int x);
  virtual void setUniform1f(const char* name, float x);
  virtual void setUniform4f(const char* name, float x, float y, float z, float w);
  virtual void setUniform4fv(const char* name, int count, const float* v);
  void setUniform4fv(const char* name, int count, const qnVector4* v) {
    setUniform4fv(name, count, v ? v->ptr() : nullptr);
  }
  virtual void setUniformMatrix4fv(const char* name, const float m[16]);

  // Deletes the GL objects (when a render window is current) and the texts.
  virtual void release();

 private:
  qnGpuShader(const qnGpuShader&) = delete;
  qnGpuShader& operator=(const qnGpuShader&) = delete;

  QN_RETURN_CODE _loadStage(bool vertex, const char* text, int length);
  // The renderer to send uniforms to now: only while this effect is the
  // active one and a render window is current; null otherwise.
  qnRenderer* _activeRenderer() const;

  std::string m_name;
  qnGpuShaderData m_data;
  bool m_linkFailed;
};

class QN_API qnGPUShaderMgr {
 public:
  static qnGPUShaderMgr* getInstance();

  // A new, empty effect; null with the last error set for a missing name or
  // one already in use.
  virtual qnGpuShader* createGPUShader(const char* name);
  virtual qnGpuShader* getGpuShader(const char* name) const;
  virtual int getNumGpuShaders() const { return m_shaders.size(); }
  // Releases and deletes an effect this manager made; any other pointer is
  // refused with QN_RETURN_CODE_BAD_PARAMETER (qnNamedRegistry.h). Materials
  // keep plain pointers to their effects: a killed effect must not stay on a
  // material that is still drawn.
  virtual QN_RETURN_CODE killGpuShader(qnGpuShader* shader);
  virtual void killAllGpuShaders();

  // The effect in use, null for the fixed-function pipeline.
  qnGpuShader* getActiveGpuShader() const { return m_pActive; }
  void _setActiveGpuShader(qnGpuShader* shader) { m_pActive = shader; }

 protected:
  qnGPUShaderMgr();
  virtual ~qnGPUShaderMgr();

 private:
  qnNamedRegistry<qnGpuShader> m_shaders{"qnGPUShaderMgr", "effect", "effects"};
  qnGpuShader* m_pActive;
};

}  // namespace Quarnel_nsp
