// qnRenderer: the engine's renderer interface. The engine drives the
// renderer plug-in only through these virtual operations; they follow the
// twenty qnPlugin operations, and their order is the calling contract: no
// operation may move, disappear or merge. An operation that the contract
// lists twice has two places here; the second place ("...Alias") performs
// exactly what the first does.
#pragma once

#include <cstdint>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnHardwareCaps.h"
#include "qnPlugin.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

// Every renderer operation after notifyEvent and getEventState, in contract
// order. OP(result, name, (parameters)); ALIAS(result, name, first place,
// (parameters), (arguments)) marks the second place of a twice-listed one.
#define QN_RENDERER_OPERATIONS(OP, ALIAS) \
  OP(void, setInstance, ()) \
  OP(QN_RENDERER_TYPE, getRendererType, ()) \
  OP(const char*, getRendererTypeName, ()) \
  OP(QN_RETURN_CODE, renderWindowCreate, (qnRenderWindowCtx* ctx)) \
  OP(QN_RETURN_CODE, renderWindowDestroy, (qnRenderWindowCtx* ctx)) \
  OP(int, renderWindowMakeCurrent, (qnRenderWindowCtx* ctx)) \
  OP(int, renderWindowSwapBuffers, (qnRenderWindowCtx* ctx)) \
  OP(void, renderWindowShareCtx, (qnRenderWindowCtx* ctx1, qnRenderWindowCtx* ctx2)) \
  OP(void, reservedRenderWindowOp, (qnRenderWindowCtx* ctx)) \
  OP(void, resetRenderingStates, ()) \
  OP(void, checkGLError, ()) \
  OP(int, getNumSamples, ()) \
  OP(void, flush, ()) \
  OP(void, applyRendererCtx, (qnRendererCtx* ctx, qnBitset32 mask)) \
  OP(void, pushAllAttributes, ()) \
  OP(void, popAllAttributes, ()) \
  OP(void, enableRenderingState, (QN_RENDERER_STATE state)) \
  OP(void, disableRenderingState, (QN_RENDERER_STATE state)) \
  OP(QN_BOOLEAN, getRenderingState, (QN_RENDERER_STATE state)) \
  OP(void, finish, (int flag)) \
  ALIAS(void, finishAlias, finish, (int flag), (flag)) \
  OP(void, setCullFace, (QN_FACE_TYPE face)) \
  OP(void, setPolygonMode, (QN_POLYGON_MODE mode, QN_FACE_TYPE face)) \
  OP(void, setShadeModel, (int smooth)) \
  OP(void, setFrontFace, (int clockwise)) \
  OP(void, setBlendingFactors, (QN_BLENDING_FACTOR src, QN_BLENDING_FACTOR dst)) \
  OP(void, setClearColor, (float r, float g, float b, float a)) \
  OP(void, clearColorBuffer, ()) \
  OP(void, setClearDepth, (float depth)) \
  OP(void, clearDepthStencilBuffers, ()) \
  OP(void, setViewport, (int x, int y, int width, int height)) \
  OP(void, getViewport, (qnViewport* out)) \
  OP(void, setMatrixMode, (QN_MATRIX_MODE mode)) \
  OP(void, loadMatrix, (const float m[16])) \
  OP(void, loadIdentity, ()) \
  OP(void, multMatrix, (const float m[16])) \
  OP(void, setMatrix, (QN_MATRIX_TYPE type, const float m[16])) \
  OP(void, getMatrix, (QN_MATRIX_TYPE type, float out[16])) \
  OP(void, loadViewMatrix, ()) \
  OP(void, loadModelMatrix, (const float model[16])) \
  OP(void, setOrthoProjection, (float left, float right, float bottom, float top, float zNear, float zFar)) \
  OP(void, setPixelProjection, ()) \
  OP(void, resetTextureMatrix, ()) \
  OP(void, lookAt, (const float eye[3], const float centre[3], const float up[3])) \
  OP(void, setViewMatrix, (const float m[16])) \
  OP(void, buildPerspectiveMatrix, (float out[16], float fovy, float aspect, float zNear, float zFar)) \
  OP(void, buildOrthoMatrix, (float out[16], float left, float right, float bottom, float top, float zNear, float zFar)) \
  OP(void, project, (const float p[3], float out[4])) \
  OP(void, projectXY, (float x, float y, float z, float* wx, float* wy)) \
  OP(void, unproject, (const float w[2], float out[4])) \
  OP(void, unprojectXY, (float wx, float wy, float* x, float* y, float* z)) \
  OP(float*, getViewportMatrix, (float out[16])) \
  OP(void, emitVertex4fv, (const float v[4])) \
  ALIAS(void, emitVertex4fvAlias, emitVertex4fv, (const float v[4]), (v)) \
  OP(void, setColor4fv, (const float c[4])) \
  ALIAS(void, setColor4fvAlias, setColor4fv, (const float c[4]), (c)) \
  OP(void, setSecondaryColor3f, (float r, float g, float b)) \
  OP(void, setNormal3fv, (const float n[3])) \
  ALIAS(void, setNormal3fvAlias, setNormal3fv, (const float n[3]), (n)) \
  OP(void, setMultiTexCoord4fv, (const float t[4], int unit)) \
  ALIAS(void, setMultiTexCoord4fvAlias, setMultiTexCoord4fv, (const float t[4], int unit), (t, unit)) \
  OP(void, setPointSize, (float size)) \
  OP(void, drawPoint, (const float pos[4])) \
  OP(void, drawColoredPoint, (const float pos[4], const float colour[4])) \
  OP(void, drawSizedPoint, (const float pos[4], const float colour[4], float size)) \
  OP(void, drawPointArray, (const float* positions, int count)) \
  OP(void, drawPointCloud, (const float* positions, const float* colours, const float* normals, const float* texCoords0, const float* texCoords1, int count, int unused, int first)) \
  OP(void, setLineWidth, (float width)) \
  OP(void, setLineStipple, (int factor, unsigned short pattern)) \
  OP(void, drawLine, (qnLineData* line)) \
  OP(void, drawLineArray, (const void* vertices, int count, const float colour[4], int first, float width)) \
  OP(void, drawBoundingBox, (const qnBoundingBox* box, const float colour[4])) \
  OP(void, drawWireSphere, (float radius, const float colour[4])) \
  OP(void, drawLineStrip, (int count, const float* points, const float colour[4])) \
  OP(void, drawDisk, (float outerRadius, float innerRadius, int slices, int loops, const float colour[4])) \
  OP(void, drawSphere, (float radius, int segments, const float colour[4])) \
  OP(void, drawQuad, (const float positions[4][4], const float colours[4][4], const float texCoords[4][4])) \
  OP(void, drawTexturedQuad, (const qnTexturedQuad* quad)) \
  OP(void, drawScreenQuad, (int width, int height)) \
  OP(void, drawAxes, (float x, float y, float z)) \
  OP(void, drawMeshFirstTriangle, (qnMeshData* mesh)) \
  OP(void, drawMeshImmediate, (qnMeshData* mesh)) \
  OP(void, applyMaterial, (qnMaterialData* material)) \
  OP(void, setMaterialAmbient, (const float v[4], QN_FACE_TYPE face)) \
  OP(void, setMaterialDiffuse, (const float v[4], QN_FACE_TYPE face)) \
  OP(void, setMaterialSpecular, (const float v[4], QN_FACE_TYPE face)) \
  OP(void, setMaterialEmission, (const float v[4], QN_FACE_TYPE face)) \
  OP(void, setMaterialShininess, (float shininess, QN_FACE_TYPE face)) \
  OP(void, buildMeshDisplayList, (qnMeshData* mesh)) \
  OP(void, deleteMeshDisplayList, (qnMeshData* mesh)) \
  OP(void, callMeshDisplayList, (qnMeshData* mesh)) \
  OP(void, bindMeshArrays, (qnMeshData* mesh)) \
  OP(void, drawMeshTriangles, (qnMeshData* mesh)) \
  OP(void, unbindMeshArrays, (qnMeshData* mesh)) \
  OP(void, drawMesh, (qnMeshData* mesh)) \
  OP(void, bindMeshVBO, (qnMeshData* mesh)) \
  OP(void, drawMeshTrianglesVBO, (qnMeshData* mesh)) \
  OP(void, unbindMeshVBO, (qnMeshData* mesh)) \
  OP(void, drawMeshVBO, (qnMeshData* mesh)) \
  OP(void, bindMeshIBO, (qnMeshData* mesh)) \
  OP(void, unbindMeshIBO, (qnMeshData* mesh)) \
  OP(int, hasVBO, (qnMeshData* mesh, int unused)) \
  OP(int, hasIBO, (qnMeshData* mesh)) \
  OP(QN_RETURN_CODE, createVBO, (qnMeshData* mesh, int unused)) \
  OP(QN_RETURN_CODE, createIBO, (qnMeshData* mesh)) \
  OP(void, destroyVBO, (qnMeshData* mesh, int unused)) \
  OP(void, destroyIBO, (qnMeshData* mesh)) \
  OP(void, bindVBO, (qnMeshData* mesh, int unused)) \
  OP(void, bindIBO, (qnMeshData* mesh)) \
  OP(void, updateVBOAttrib, (qnMeshData* mesh, int attribute)) \
  OP(void, updateIBO, (qnMeshData* mesh)) \
  OP(void, updateVBO, (qnMeshData* mesh)) \
  OP(int, userVertexAttrib_hasVB, (qnUserVertexAttribData* attrib)) \
  OP(QN_RETURN_CODE, userVertexAttrib_createVB, (qnUserVertexAttribData* attrib)) \
  OP(void, userVertexAttrib_destroyVB, (qnUserVertexAttribData* attrib)) \
  OP(void, userVertexAttrib_bindVB, (qnUserVertexAttribData* attrib)) \
  OP(void, userVertexAttrib_updateVB, (qnUserVertexAttribData* attrib)) \
  OP(void, setLightModelAmbient, (float r, float g, float b, float a)) \
  OP(void, setLightModelAmbientv, (const float v[4])) \
  OP(void, enableLight, (qnLightData* light)) \
  OP(void, disableLight, (qnLightData* light)) \
  OP(void, applyLight, (qnLightData* light)) \
  OP(void, disableAllLights, ()) \
  OP(int, isGpuProgramValid, (qnGpuShaderData* shader)) \
  OP(void, createGpuProgram, (qnGpuShaderData* shader)) \
  OP(void, destroyGpuProgram, (qnGpuShaderData* shader)) \
  OP(QN_RETURN_CODE, createGpuVertexShader, (qnGpuShaderData* shader)) \
  OP(void, destroyGpuVertexShader, (qnGpuShaderData* shader)) \
  OP(QN_RETURN_CODE, createGpuPixelShader, (qnGpuShaderData* shader)) \
  OP(void, destroyGpuPixelShader, (qnGpuShaderData* shader)) \
  OP(void, activeGpuShader, (qnGpuShaderData* shader)) \
  OP(void, updateGpuShaderUniforms, (qnGpuShaderData* shader)) \
  OP(void, bindGpuShaderAttribLocation, (unsigned int program, const char* name, int index)) \
  OP(void, updateGpuShaderAttribLocations, (qnGpuShaderData* shader)) \
  OP(void, setUniform1i, (unsigned int program, const char* name, int x)) \
  OP(void, setUniform2i, (unsigned int program, const char* name, int x, int y)) \
  OP(void, setUniform3i, (unsigned int program, const char* name, int x, int y, int z)) \
  OP(void, setUniform4i, (unsigned int program, const char* name, int x, int y, int z, int w)) \
  OP(void, setUniform1iv, (unsigned int program, const char* name, int count, const int* v)) \
  OP(void, setUniform2iv, (unsigned int program, const char* name, int count, const int* v)) \
  OP(void, setUniform3iv, (unsigned int program, const char* name, int count, const int* v)) \
  OP(void, setUniform4iv, (unsigned int program, const char* name, int count, const int* v)) \
  OP(void, setUniform1f, (unsigned int program, const char* name, float x)) \
  OP(void, setUniform2f, (unsigned int program, const char* name, float x, float y)) \
  OP(void, setUniform3f, (unsigned int program, const char* name, float x, float y, float z)) \
  OP(void, setUniform4f, (unsigned int program, const char* name, float x, float y, float z, float w)) \
  OP(void, setUniform1fv, (unsigned int program, const char* name, int count, const float* v)) \
  OP(void, setUniform2fv, (unsigned int program, const char* name, int count, const float* v)) \
  OP(void, setUniform3fv, (unsigned int program, const char* name, int count, const float* v)) \
  OP(void, setUniform4fv, (unsigned int program, const char* name, int count, const float* v)) \
  OP(void, setUniformMatrix4fv, (unsigned int program, const char* name, const float m[16])) \
  OP(void, setUniformMatrix3fv, (unsigned int program, const char* name, const float m[9])) \
  OP(void, setPolygonOffset, (float factor, float units)) \
  OP(void, applyPolygonOffset, (float factor, float units)) \
  OP(void, setDepthFunc, (QN_COMPARE_FUNC func)) \
  OP(void, genQueries, (unsigned int* ids, int count)) \
  OP(void, deleteQueries, (unsigned int* ids, int count)) \
  OP(void, beginOcclusionQuery, (unsigned int id)) \
  OP(void, endOcclusionQuery, ()) \
  OP(unsigned int, getOcclusionQueryResult, (unsigned int id, int availability)) \
  OP(void, beginTimerQuery, (unsigned int id)) \
  OP(void, endTimerQuery, ()) \
  OP(uint64_t, getTimerQueryResult, (unsigned int id, int availability)) \
  OP(void, beginTimer, ()) \
  OP(uint64_t, endTimer, ()) \
  OP(QN_RETURN_CODE, createFont, (qnFont* font)) \
  OP(void, destroyFont, (qnFont* font)) \
  OP(void, drawText, (qnFont* font)) \
  OP(void, beginText, (int flag)) \
  OP(void, endText, (int flag)) \
  OP(void, setActiveTextureUnit, (int unit)) \
  OP(void, resetTextureUnits, (int first, int end)) \
  OP(void, bindTexture, (qnTextureData* texture)) \
  OP(void, updateTextureFiltering, (qnTextureData* texture)) \
  OP(void, updateTextureAnisotropy, (qnTextureData* texture)) \
  OP(void, updateTextureWrapping, (qnTextureData* texture)) \
  OP(void, updateTextureEnvironment, (qnTextureData* texture)) \
  OP(void, updateTextureGeneration, (qnTextureData* texture)) \
  OP(void, deleteTexture, (qnTextureData* texture)) \
  OP(void, uploadTexture, (qnTextureData* texture)) \
  OP(void, loadTexture1D, (qnTextureData* texture)) \
  OP(void, loadTexture2D, (qnTextureData* texture)) \
  OP(void, loadCompressedTexture2D, (qnTextureData* texture)) \
  OP(void, updateTexture1D, (qnTextureData* texture)) \
  OP(void, updateTexture2D, (qnTextureData* texture)) \
  OP(void, loadTextureRect2D, (qnTextureData* texture)) \
  OP(void, updateTextureRectFloatRGBA, (int width, int height, const float* rgba)) \
  OP(void, updateTextureRectFloatRGB, (int width, int height, const float* rgb)) \
  OP(void, loadTextureCubeMap, (qnTextureData* texture)) \
  OP(void, loadCompressedTextureCubeMap, (qnTextureData* texture)) \
  OP(void, updateTextureCubeMapFace, (qnTextureData* texture)) \
  OP(void, copyFrameBufferToTexture, (qnTextureData* texture)) \
  OP(int, getNumTextureUnits, ()) \
  OP(int, getCompressedTextureImage, (qnTextureData* texture, void* dst, int level, QN_CUBE_MAP_FACE face)) \
  OP(unsigned int, getTextureMemorySize, (qnTextureData* texture)) \
  OP(void, enableShadowCompare, (int unused)) \
  OP(void, disableShadowCompare, (int unused)) \
  OP(void, drawFixedCube, (int unused)) \
  OP(void, drawCube, (float halfSize)) \
  OP(void, setStencilMask, (unsigned int mask)) \
  OP(void, setStencilFunc, (QN_COMPARE_FUNC func, int ref, unsigned int mask)) \
  OP(void, setStencilOp, (QN_STENCIL_OP fail, QN_STENCIL_OP zfail, QN_STENCIL_OP zpass)) \
  OP(void, setStencilOpSeparate, (QN_FACE_TYPE face, QN_STENCIL_OP fail, QN_STENCIL_OP zfail, QN_STENCIL_OP zpass)) \
  OP(void, setAlphaFunc, (QN_COMPARE_FUNC func, float ref)) \
  OP(void, setClipPlane, (int index, const float plane[4])) \
  OP(void, getFrameBufferImageSize, (int* size, int* width, int* height)) \
  OP(void, readFrameBuffer, (void* dst)) \
  OP(void, setFog, (int mode, float start, float end, float density, const float colour[4])) \
  OP(void, beginPointSprites, (int unit)) \
  OP(void, endPointSprites, ()) \
  OP(void, setPointDistanceAttenuation, (float a, float b, float c)) \
  OP(unsigned int, createFrameBuffer, ()) \
  OP(void, deleteFrameBuffer, (unsigned int frameBuffer)) \
  OP(void, bindFrameBuffer, (unsigned int frameBuffer)) \
  OP(unsigned int, createDepthRenderBuffer, (int width, int height)) \
  OP(unsigned int, createStencilRenderBuffer, (int width, int height)) \
  OP(void, deleteRenderBuffer, (unsigned int renderBuffer)) \
  OP(void, bindRenderBuffer, (unsigned int renderBuffer)) \
  OP(void, detachFrameBufferTextures, ()) \
  OP(void, attachFrameBufferTexture, (qnTextureData* texture, QN_FRAMEBUFFER_ATTACHMENT attachment)) \
  OP(void, attachDepthRenderBuffer, (unsigned int renderBuffer)) \
  OP(void, attachStencilRenderBuffer, (unsigned int renderBuffer)) \
  OP(void, setDrawBuffer, (QN_FRAMEBUFFER_ATTACHMENT attachment)) \
  OP(void, setReadBuffer, (QN_FRAMEBUFFER_ATTACHMENT attachment)) \
  OP(void, attachFrameBufferTextureMRT, (qnTextureData* texture, QN_FRAMEBUFFER_ATTACHMENT attachment)) \
  OP(void, setDrawBuffers, (int count, const QN_FRAMEBUFFER_ATTACHMENT* attachments)) \
  OP(QN_RETURN_CODE, checkFrameBufferStatus, ()) \
  OP(void, drawFullScreenTexture, (qnTextureData* texture, const int rect[4])) \
  OP(void, setScissor, (int x, int y, int width, int height))

// Abstract base that a renderer plug-in derives from. The engine holds the object through this
// type and reaches the plug-in's code through the virtual table, while event states, options and
// capabilities live here, in the part both sides share. A plug-in class can be instantiated only
// once it defines every operation of the list, second places included, and also startup and
// shutdown, which qnPlugin leaves pure. Engine and plug-in must be built against the same
// declaration, because both the order of the virtual functions and the layout of the data members
// are compiled into each of them.
class QN_API qnRenderer : public qnPlugin {
 public:
  // Length of m_eventStates, so 0 to 255 are the indexes that fit. Changing it alters the size of
  // every renderer object and moves the members behind the array, so the engine and all renderer
  // plug-ins have to be rebuilt together.
  static constexpr int MAX_EVENTS = 256;
  // Length of m_options, so 0 to 63 are the indexes that fit. A new QN_RENDERER_OPTION with a
  // value of 64 or more needs a larger array, with the same joint rebuild as for MAX_EVENTS.
  static constexpr int MAX_OPTIONS = 64;

  // Overrides the virtual destructor of qnPlugin, so a delete through a qnPlugin pointer first
  // runs the plug-in's own destructor, then this one, and then hands the block back through
  // qnPlugin's operator delete. By the time this body runs the plug-in's part is gone, so none of
  // the listed operations may be called from it: at that point they are pure virtual again.
  ~qnRenderer() override;

  // Hands out the shared pointer as it stands, with no test and no transfer of ownership. Code
  // that can run before a renderer is loaded has to check for null itself, and nobody should
  // delete the object through this pointer, since qnPluginLibrary deletes the plug-in object it
  // created.
  static qnRenderer* getInstance() { return m_pInstance; }

  // Engine implementations; plug-ins do not override them.
  virtual void notifyEvent(QN_EVENT event, QN_BOOLEAN state);
  // Reads back what notifyEvent is told about an event. These two are declared before the list on
  // purpose: they take the first places after the inherited operations, so moving them below the
  // list would shift every renderer operation by two. It is not const, so unlike getOption it
  // cannot be called through a pointer to a const renderer.
  virtual QN_BOOLEAN getEventState(QN_EVENT event);

// Turns one list entry into a pure virtual function. For example OP(void, setClearDepth, (float
// depth)) becomes virtual void setClearDepth (float depth) = 0. The parameter list brings its own
// parentheses, so its commas do not split the macro argument: the four parameters of setUniform2i
// still arrive as the single argument params.
#define QN_DECLARE_OP(result, name, params) virtual result name params = 0;
// Declares the second place as a pure virtual function of its own; first and args are dropped
// here, so nothing in this class forwards the call. They are in the list for an expansion that
// writes bodies: for finishAlias, first followed by args gives finish(flag). The separate name is
// needed because C++ does not allow the same member function to be declared twice in one class.
#define QN_DECLARE_ALIAS(result, name, first, params, args) virtual result name params = 0;
  // Expands to one declaration per entry, in list order, and that order fixes the places in the
  // virtual table. If finishAlias were removed, an engine built with the new list would look for
  // setCullFace in the place where an older plug-in has finishAlias, and would run that instead,
  // with no error from compiler or linker. Array bounds in the parameters are only a note to the
  // caller: const float m[16] is a plain pointer, so a shorter array compiles too and the caller
  // must supply all the elements.
  QN_RENDERER_OPERATIONS(QN_DECLARE_OP, QN_DECLARE_ALIAS)
#undef QN_DECLARE_OP
#undef QN_DECLARE_ALIAS

  // Renderer options are engine settings the renderer reads; unknown ones are FALSE.
  QN_BOOLEAN getOption(QN_RENDERER_OPTION option) const;
  // Neither this nor getOption is virtual, so they take no place in the table and do not affect
  // the order of the operations. A plug-in cannot replace them through the engine's calls; both
  // sides use the same pair on the same array.
  void setOption(QN_RENDERER_OPTION option, QN_BOOLEAN value);

  // Gives the address of a member, so the result is not null for a live renderer, stays valid
  // exactly as long as the renderer does and must not be freed. The pointer is not const, so
  // whatever a caller writes through it is seen by everyone else who reads the capabilities.
  qnHardwareCaps* getHardwareCaps() { return &m_hardwareCaps; }

 protected:
  // Runs before the plug-in's own constructor, so virtual calls made from it do not reach the
  // plug-in, and calling a listed operation here would hit a pure virtual function. The two arrays
  // below have no default initialisers, which makes this constructor the place where their first
  // values must come from.
  qnRenderer();

  // One pointer for all renderer objects, not one per object. It is protected so that a derived
  // renderer can set it, while other code only reads it through getInstance. A raw pointer does
  // not follow the life of its object, so it must be reset or replaced when that renderer is
  // deleted.
  static qnRenderer* m_pInstance;
  // Held by value, so it is created and destroyed with the renderer. Derived renderers can fill it
  // directly; engine code goes through getHardwareCaps. Its size decides where the arrays behind
  // it start, so a change to qnHardwareCaps also changes this class's layout.
  qnHardwareCaps m_hardwareCaps;

 private:
  // Private, so plug-in code reaches it only through notifyEvent and getEventState. Any index must
  // be checked against MAX_EVENTS first: entry 256 would already lie outside the array, where
  // m_options follows.
  QN_BOOLEAN m_eventStates[MAX_EVENTS];
  // Last member of the shared part, with the plug-in's own members placed after it. If the engine
  // were built with a longer array than the plug-in, setting one of the added options would
  // overwrite the plug-in's data.
  QN_BOOLEAN m_options[MAX_OPTIONS];
};

}  // namespace Quarnel_nsp
