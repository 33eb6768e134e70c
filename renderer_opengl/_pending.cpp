// Operations whose behaviour is built in later steps. Each does nothing (and
// reports failure where it has a result code) until its own unit replaces it.
#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

void qnRendererOpenGL::resetRenderingStates() {}
void qnRendererOpenGL::applyRendererCtx(qnRendererCtx* /*ctx*/, qnBitset32 /*mask*/) {}
void qnRendererOpenGL::enableRenderingState(QN_RENDERER_STATE /*state*/) {}
void qnRendererOpenGL::disableRenderingState(QN_RENDERER_STATE /*state*/) {}
QN_BOOLEAN qnRendererOpenGL::getRenderingState(QN_RENDERER_STATE /*state*/) { return QN_FALSE; }
void qnRendererOpenGL::setCullFace(QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::setPolygonMode(QN_POLYGON_MODE /*mode*/, QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::setShadeModel(int /*smooth*/) {}
void qnRendererOpenGL::setFrontFace(int /*clockwise*/) {}
void qnRendererOpenGL::setBlendingFactors(QN_BLENDING_FACTOR /*src*/, QN_BLENDING_FACTOR /*dst*/) {}
void qnRendererOpenGL::setClearColor(float /*r*/, float /*g*/, float /*b*/, float /*a*/) {}
void qnRendererOpenGL::clearColorBuffer() {}
void qnRendererOpenGL::setClearDepth(float /*depth*/) {}
void qnRendererOpenGL::clearDepthStencilBuffers() {}
void qnRendererOpenGL::setViewport(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
void qnRendererOpenGL::getViewport(qnViewport* /*out*/) {}
void qnRendererOpenGL::setMatrixMode(QN_MATRIX_MODE /*mode*/) {}
void qnRendererOpenGL::loadMatrix(const float /*m*/[16]) {}
void qnRendererOpenGL::loadIdentity() {}
void qnRendererOpenGL::multMatrix(const float /*m*/[16]) {}
void qnRendererOpenGL::setMatrix(QN_MATRIX_TYPE /*type*/, const float /*m*/[16]) {}
void qnRendererOpenGL::getMatrix(QN_MATRIX_TYPE /*type*/, float /*out*/[16]) {}
void qnRendererOpenGL::loadViewMatrix() {}
void qnRendererOpenGL::loadModelMatrix(const float /*model*/[16]) {}
void qnRendererOpenGL::setOrthoProjection(float /*left*/, float /*right*/, float /*bottom*/, float /*top*/, float /*zNear*/, float /*zFar*/) {}
void qnRendererOpenGL::setPixelProjection() {}
void qnRendererOpenGL::resetTextureMatrix() {}
void qnRendererOpenGL::lookAt(const float /*eye*/[3], const float /*centre*/[3], const float /*up*/[3]) {}
void qnRendererOpenGL::setViewMatrix(const float /*m*/[16]) {}
void qnRendererOpenGL::buildPerspectiveMatrix(float /*out*/[16], float /*fovy*/, float /*aspect*/, float /*zNear*/, float /*zFar*/) {}
void qnRendererOpenGL::buildOrthoMatrix(float /*out*/[16], float /*left*/, float /*right*/, float /*bottom*/, float /*top*/, float /*zNear*/, float /*zFar*/) {}
void qnRendererOpenGL::project(const float /*p*/[3], float /*out*/[4]) {}
void qnRendererOpenGL::projectXY(float /*x*/, float /*y*/, float /*z*/, float* /*wx*/, float* /*wy*/) {}
void qnRendererOpenGL::unproject(const float /*w*/[2], float /*out*/[4]) {}
void qnRendererOpenGL::unprojectXY(float /*wx*/, float /*wy*/, float* /*x*/, float* /*y*/, float* /*z*/) {}
float* qnRendererOpenGL::getViewportMatrix(float out[16]) { return out; }
void qnRendererOpenGL::setPointSize(float /*size*/) {}
void qnRendererOpenGL::drawPoint(const float /*pos*/[4]) {}
void qnRendererOpenGL::drawColoredPoint(const float /*pos*/[4], const float /*colour*/[4]) {}
void qnRendererOpenGL::drawSizedPoint(const float /*pos*/[4], const float /*colour*/[4], float /*size*/) {}
void qnRendererOpenGL::drawPointArray(const float* /*positions*/, int /*count*/) {}
void qnRendererOpenGL::drawPointCloud(const float* /*positions*/, const float* /*colours*/, const float* /*normals*/, const float* /*texCoords0*/, const float* /*texCoords1*/, int /*count*/, int /*unused*/, int /*first*/) {}
void qnRendererOpenGL::setLineWidth(float /*width*/) {}
void qnRendererOpenGL::setLineStipple(int /*factor*/, unsigned short /*pattern*/) {}
void qnRendererOpenGL::drawLine(qnLineData* /*line*/) {}
void qnRendererOpenGL::drawLineArray(const void* /*vertices*/, int /*count*/, const float /*colour*/[4], int /*first*/, float /*width*/) {}
void qnRendererOpenGL::drawBoundingBox(const qnBoundingBox* /*box*/, const float /*colour*/[4]) {}
void qnRendererOpenGL::drawWireSphere(float /*radius*/, const float /*colour*/[4]) {}
void qnRendererOpenGL::drawLineStrip(int /*count*/, const float* /*points*/, const float /*colour*/[4]) {}
void qnRendererOpenGL::drawDisk(float /*outerRadius*/, float /*innerRadius*/, int /*slices*/, int /*loops*/, const float /*colour*/[4]) {}
void qnRendererOpenGL::drawSphere(float /*radius*/, int /*segments*/, const float /*colour*/[4]) {}
void qnRendererOpenGL::drawQuad(const float /*positions*/[4][4], const float /*colours*/[4][4], const float /*texCoords*/[4][4]) {}
void qnRendererOpenGL::drawTexturedQuad(const qnTexturedQuad* /*quad*/) {}
void qnRendererOpenGL::drawScreenQuad(int /*width*/, int /*height*/) {}
void qnRendererOpenGL::drawAxes(float /*x*/, float /*y*/, float /*z*/) {}
void qnRendererOpenGL::drawMeshFirstTriangle(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::drawMeshImmediate(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::applyMaterial(qnMaterialData* /*material*/) {}
void qnRendererOpenGL::setMaterialAmbient(const float /*v*/[4], QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::setMaterialDiffuse(const float /*v*/[4], QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::setMaterialSpecular(const float /*v*/[4], QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::setMaterialEmission(const float /*v*/[4], QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::setMaterialShininess(float /*shininess*/, QN_FACE_TYPE /*face*/) {}
void qnRendererOpenGL::buildMeshDisplayList(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::deleteMeshDisplayList(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::callMeshDisplayList(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::bindMeshArrays(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::drawMeshTriangles(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::unbindMeshArrays(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::drawMesh(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::bindMeshVBO(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::drawMeshTrianglesVBO(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::unbindMeshVBO(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::drawMeshVBO(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::bindMeshIBO(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::unbindMeshIBO(qnMeshData* /*mesh*/) {}
void qnRendererOpenGL::setLightModelAmbient(float /*r*/, float /*g*/, float /*b*/, float /*a*/) {}
void qnRendererOpenGL::setLightModelAmbientv(const float /*v*/[4]) {}
void qnRendererOpenGL::enableLight(qnLightData* /*light*/) {}
void qnRendererOpenGL::disableLight(qnLightData* /*light*/) {}
void qnRendererOpenGL::applyLight(qnLightData* /*light*/) {}
void qnRendererOpenGL::disableAllLights() {}
void qnRendererOpenGL::setPolygonOffset(float /*factor*/, float /*units*/) {}
void qnRendererOpenGL::applyPolygonOffset(float /*factor*/, float /*units*/) {}
void qnRendererOpenGL::setDepthFunc(QN_COMPARE_FUNC /*func*/) {}
void qnRendererOpenGL::genQueries(unsigned int* /*ids*/, int /*count*/) {}
void qnRendererOpenGL::deleteQueries(unsigned int* /*ids*/, int /*count*/) {}
void qnRendererOpenGL::beginOcclusionQuery(unsigned int /*id*/) {}
void qnRendererOpenGL::endOcclusionQuery() {}
unsigned int qnRendererOpenGL::getOcclusionQueryResult(unsigned int /*id*/, int /*availability*/) { return 0; }
void qnRendererOpenGL::beginTimerQuery(unsigned int /*id*/) {}
void qnRendererOpenGL::endTimerQuery() {}
uint64_t qnRendererOpenGL::getTimerQueryResult(unsigned int /*id*/, int /*availability*/) { return 0; }
void qnRendererOpenGL::beginTimer() {}
uint64_t qnRendererOpenGL::endTimer() { return 0; }
QN_RETURN_CODE qnRendererOpenGL::createFont(qnFont* /*font*/) { return QN_RETURN_CODE_ERROR; }
void qnRendererOpenGL::destroyFont(qnFont* /*font*/) {}
void qnRendererOpenGL::drawText(qnFont* /*font*/) {}
void qnRendererOpenGL::beginText(int /*flag*/) {}
void qnRendererOpenGL::endText(int /*flag*/) {}
void qnRendererOpenGL::drawFixedCube(int /*unused*/) {}
void qnRendererOpenGL::drawCube(float /*halfSize*/) {}
void qnRendererOpenGL::setStencilMask(unsigned int /*mask*/) {}
void qnRendererOpenGL::setStencilFunc(QN_COMPARE_FUNC /*func*/, int /*ref*/, unsigned int /*mask*/) {}
void qnRendererOpenGL::setStencilOp(QN_STENCIL_OP /*fail*/, QN_STENCIL_OP /*zfail*/, QN_STENCIL_OP /*zpass*/) {}
void qnRendererOpenGL::setStencilOpSeparate(QN_FACE_TYPE /*face*/, QN_STENCIL_OP /*fail*/, QN_STENCIL_OP /*zfail*/, QN_STENCIL_OP /*zpass*/) {}
void qnRendererOpenGL::setAlphaFunc(QN_COMPARE_FUNC /*func*/, float /*ref*/) {}
void qnRendererOpenGL::setClipPlane(int /*index*/, const float /*plane*/[4]) {}
void qnRendererOpenGL::getFrameBufferImageSize(int* /*size*/, int* /*width*/, int* /*height*/) {}
void qnRendererOpenGL::readFrameBuffer(void* /*dst*/) {}
void qnRendererOpenGL::setFog(int /*mode*/, float /*start*/, float /*end*/, float /*density*/, const float /*colour*/[4]) {}
void qnRendererOpenGL::beginPointSprites(int /*unit*/) {}
void qnRendererOpenGL::endPointSprites() {}
void qnRendererOpenGL::setPointDistanceAttenuation(float /*a*/, float /*b*/, float /*c*/) {}
void qnRendererOpenGL::drawFullScreenTexture(qnTextureData* /*texture*/, const int /*rect*/[4]) {}
void qnRendererOpenGL::setScissor(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
