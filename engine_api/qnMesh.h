// qnMesh: an indexed triangle mesh as a scene object: its qnMeshData record
// (vertex streams numbered as the renderer binds them), the ranges of faces
// each material covers, and drawing through the renderer's buffer-object or
// client-array path.
//
// Built meshes carry positions, colours (white), normals and the same
// texture coordinates on units 0 and 1 (streams 0, 1, 2, 3 and 4); a caller
// switches off the streams it does not want fed with
// setRenderVertexAttribState.
//
// Mesh-data option QN_MESH_DATA_OPTION_ENGINE_10 (10) means "static
// geometry": the buffer objects are made with QN_VBO_USAGE_STATIC. Without it
// they are made with QN_VBO_USAGE_DYNAMIC. The usage is fixed when the
// buffers are first made (at the first draw).
//
// A mesh is set up in this order: build (buildSphere / buildPlane), the
// render path (setRenderPath), the bounds margin (setBoundsMargin), the
// streams to feed (setRenderVertexAttribState), the material ranges
// (clearAllMaterials, assignMaterialToFaces), then finishBuild. A caller
// that draws the record itself calls prepareRender(0) first, then the
// renderer's bind, draw and unbind operations; update(0) after moving the
// tripod brings the bounds the frustum test reads up to date.
#pragma once

#include <string>
#include <vector>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecords.h"
#include "qnSceneObject.h"

// How a mesh's render() submits it.
enum QN_MESH_RENDER_PATH : int {
  QN_MESH_RENDER_PATH_BUFFER_OBJECTS = 0,  // vertex and index buffer objects (the default)
  QN_MESH_RENDER_PATH_CLIENT_ARRAYS = 1    // the arrays in engine memory
};

namespace Quarnel_nsp {

class qnMaterial;

class QN_API qnMesh : public qnSceneObject {
 public:
  explicit qnMesh(const char* name);
  ~qnMesh() override;

  virtual qnMeshData* getMeshData() { return &m_data; }

  // A UV sphere centred on the origin: `slices` meridians (at least 3) and
  // `stacks` bands from pole to pole (at least 2). (slices + 1) x (stacks + 1)
  // vertices (the seam and the poles are repeated so every vertex has its
  // own texture coordinate) and 2 x slices x (stacks - 1) faces: the bands
  // at the poles have one triangle per slice, the others two. Texture
  // coordinates run u 0..1 west to east, v 1 at the north (+y) pole to 0 at
  // the south pole. BAD_PARAMETER (geometry unchanged) for a radius that is
  // not positive or too few slices or stacks.
  virtual QN_RETURN_CODE buildSphere(float radius, int slices, int stacks);

  // A plane in x-z centred on the origin, facing +y: width along x, depth
  // along z, split into xSegments x zSegments squares of two faces each;
  // (xSegments + 1) x (zSegments + 1) vertices; texture coordinates 0..1
  // across the plane.
  virtual QN_RETURN_CODE buildPlane(float width, float depth, int xSegments, int zSegments);

  // How render() submits the mesh (QN_MESH_RENDER_PATH); unknown paths are
  // refused with a trace. The buffer-object path falls back to client
  // arrays when the renderer has no buffer objects.
  virtual void setRenderPath(int path);
  virtual int getRenderPath() const { return m_renderPath; }

  // Grows the bounds the frustum test uses beyond the geometry: by
  // `margin` times the box's size on each side when `absolute` is 0, or by
  // `margin` world units when it is not. Negative margins are refused.
  virtual void setBoundsMargin(float margin, int absolute);

  // Switches a vertex stream on or off for drawing. With `freeArray` nonzero
  // a stream switched off also gives its array back. The positions (stream
  // 0) cannot be switched off; a stream without an array cannot be switched on.
  virtual void setRenderVertexAttribState(int attrib, QN_BOOLEAN state, int freeArray);

  virtual void setVerticesColor(float r, float g, float b, float a);

  // Material face ranges: faces first..last (inclusive) are drawn with the
  // named material. Ranges outside the mesh, or an unknown material, are
  // refused with a trace (BAD_PARAMETER).
  virtual void clearAllMaterials();
  virtual QN_RETURN_CODE assignMaterialToFaces(const char* materialName, int firstFace, int lastFace);
  virtual int getNumMaterialRanges() const { return static_cast<int>(m_ranges.size()); }

  // Ends the build: recomputes the local bounds and marks every present
  // stream and the indices for upload at the next draw.
  virtual void finishBuild();

  // Draws `count` instances per draw call (1 for a single, plain draw; 0 is
  // taken as 1).
  virtual void setNumDrawInstances(int count);

  // Readies the mesh for a caller that binds and draws its record itself:
  // the whole mesh as the face range, one draw instance, the buffer usage of
  // the mesh option. `pass` must be 0.
  virtual void prepareRender(int pass);

 protected:
  void _draw(float seconds) override;
  bool _getLocalBoundingBox(qnBoundingBox* box) const override;

 private:
  struct MaterialRange {
    std::string m_material;
    int m_firstFace;
    int m_lastFace;
  };

  bool _allocate(int numVertices, int numFaces);
  void _freeArrays();
  void _computeBounds();
  void _refreshLocalBox();
  void _submit();

  qnMeshData m_data;
  std::vector<MaterialRange> m_ranges;
  int m_renderPath;
  float m_boundsMargin;
  int m_boundsMarginAbsolute;
  bool m_hasBounds;
  qnVector4 m_boundsMin;
  qnVector4 m_boundsMax;
  // The bounds with the margin, as the frustum test reads them for every
  // placement of the mesh; rebuilt when the geometry or the margin change.
  qnBoundingBox m_localBox;
};

}  // namespace Quarnel_nsp
