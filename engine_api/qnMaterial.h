// qnMaterial: how a surface is drawn: its colours, its own render state (a
// qnRendererCtx of which only the groups below are applied), its textures
// (one per texture unit) and the GPU effect of its render pass.
// qnMaterialMgr makes and keeps the materials by name.
#pragma once

#include <string>
#include <vector>

#include "qnConfig.h"
#include "qnNamedRegistry.h"
#include "qnEnums.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

class qnTexture;
class qnGpuShader;

// A material's render state. It is an ordinary qnRendererCtx (the renderer's
// applyRendererCtx reads it as such); the setters only write fields, they
// never reach GL.
//
// QN_RENDERER_STATE_ENGINE_8 on a material means "depth tested": while the
// material is applied the depth test is on; without it the depth test is off.
struct QN_API qnMaterialRenderState : public qnRendererCtx {
  // QN_FACE_TYPE_FRONT_AND_BACK sets both; other faces are ignored.
  void setPolygonMode(QN_POLYGON_MODE mode, QN_FACE_TYPE face);
  // Factors outside the named ones are kept as given; the renderer applies
  // them as GL_ONE.
  void setBlendingFactors(QN_BLENDING_FACTOR src, QN_BLENDING_FACTOR dst);
  void setCullFace(QN_FACE_TYPE face) { m_cullFace = face; }
};
static_assert(sizeof(qnMaterialRenderState) == sizeof(qnRendererCtx),
              "a material's render state is handed to the renderer as a plain qnRendererCtx");

class QN_API qnMaterial {
 public:
  // The only render pass there is; other passes are refused with a trace.
  static constexpr int MAIN_PASS = 0;
  static constexpr int MAX_TEXTURES = QN_RENDERER_CTX_MAX_TEXTURE_UNITS;

  explicit qnMaterial(const char* name);
  virtual ~qnMaterial();

  virtual const char* getName() const { return m_name.c_str(); }

  // Fixed-function material colours, for both faces (what the lighting and
  // the effects reading gl_FrontMaterial see). Unset ones keep GL's defaults.
  virtual void setAmbient(float r, float g, float b, float a);
  virtual void setDiffuse(float r, float g, float b, float a);
  virtual void setSpecular(float r, float g, float b, float a);
  virtual void setEmission(float r, float g, float b, float a);
  virtual void setShininess(float shininess);
  virtual qnMaterialData* getMaterialData() { return &m_colors; }

  virtual qnMaterialRenderState* getRendererCtx() { return &m_renderState; }

  // Puts the texture on `unit`, or with -1 on the first unit without one.
  // Returns the unit used, -1 (with a trace) for a null texture or when no
  // unit is left. The texture stays owned by the texture manager.
  virtual int addTexture(qnTexture* texture, int unit);
  virtual qnTexture* getTexture(int unit) const;
  virtual int getNumTextures() const;

  // The effect drawn with this material in the given pass (null: fixed
  // function). The effect stays owned by the GPU-shader manager.
  virtual void setGpuShader(qnGpuShader* shader, int pass);
  virtual qnGpuShader* getGpuShader(int pass) const;

  // The three parts of applying a material; each does nothing without a
  // renderer and a current render window.
  // Cull, polygon modes and shade model, lighting, blending and its factors,
  // alpha test, point size and line width, and the depth test.
  virtual void applyRasterizerStateToRenderer(int pass);
  virtual void applyMaterialColorsToRenderer(int pass);
  // Binds the textures on their units with 2D texturing on, and turns 2D
  // texturing off on the units the previous material used and this one
  // does not. Leaves texture unit 0 active.
  virtual void applyTexturesToRenderer(int pass);
  // The pass's effect in use (activate), or the fixed-function pipeline.
  virtual void applyGpuShaderToRenderer(int pass);

  // Set by qnMaterialMgr::classifyMaterials: the material blends.
  bool isTransparent() const { return m_transparent; }
  void _setTransparent(bool transparent) { m_transparent = transparent; }

 private:
  qnMaterial(const qnMaterial&) = delete;
  qnMaterial& operator=(const qnMaterial&) = delete;

  bool _checkPass(const char* method, int pass) const;

  std::string m_name;
  qnMaterialData m_colors;
  qnMaterialRenderState m_renderState;
  qnTexture* m_textures[MAX_TEXTURES];
  qnGpuShader* m_pGpuShader;
  bool m_transparent;
};

class QN_API qnMaterialMgr {
 public:
  static qnMaterialMgr* getInstance();

  // A new material with GL's default colours and render state; null with
  // the last error set for a missing name or one already in use.
  virtual qnMaterial* createMaterial(const char* name);
  virtual qnMaterial* getMaterial(const char* name) const;
  virtual qnMaterial* getMaterial(int index) const;
  virtual int getNumMaterials() const { return m_materials.size(); }

  // Marks each material transparent when its render state blends and orders
  // the list opaque ones first (keeping their relative order), so that a
  // caller walking the list draws blended surfaces last. Returns the number
  // of transparent materials.
  virtual int classifyMaterials();

  // QN_RETURN_CODE_BAD_PARAMETER, with the last error set, for a material
  // this manager does not hold.
  virtual QN_RETURN_CODE destroyMaterial(qnMaterial* material);
  virtual void destroyAllMaterials();

  // Units the last applyTexturesToRenderer left with 2D texturing on.
  int _getUnitsInUse() const { return m_unitsInUse; }
  void _setUnitsInUse(int units) { m_unitsInUse = units; }

 protected:
  qnMaterialMgr();
  virtual ~qnMaterialMgr();

 private:
  qnNamedRegistry<qnMaterial> m_materials{"qnMaterialMgr", "material", "materials"};
  int m_unitsInUse;
};

}  // namespace Quarnel_nsp
