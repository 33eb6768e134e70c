// qnSkybox: six textured squares around a point, one per cube face, drawn
// as the scene's background. The caller keeps the skybox's tripod on the
// camera; set QN_OBJECT_STATE_BACKGROUND so that it is drawn behind
// everything that follows.
//
// Each face is a square seen from inside the box. Its four corners, in the
// engine's corner order, are: 0 lower left, 1 lower right, 2 upper left,
// 3 upper right, as seen from the centre looking at the face (for the top
// face "up" is toward -z, for the bottom face toward +z). The default
// texture coordinates put (0, 0), (1, 0), (0, 1), (1, 1) on them.
#pragma once

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecords.h"
#include "qnSceneObject.h"

namespace Quarnel_nsp {

class qnTexture;

// Texture coordinates of one face's corners (s, t in x, y).
struct qnSkyboxTexCoords {
  qnVector4 m_corners[4];
};

class QN_API qnSkybox : public qnSceneObject {
 public:
  explicit qnSkybox(const char* name);
  ~qnSkybox() override;

  // The face's image from a file (through the texture manager; clamped to
  // its edges so the seams do not show). A file that cannot be loaded leaves
  // the face empty (not drawn) and gives ERROR with a trace.
  virtual QN_RETURN_CODE loadFace(const char* path, QN_CUBE_MAP_FACE face);
  virtual qnTexture* getFaceTexture(QN_CUBE_MAP_FACE face) const;

  // Null for an unknown face.
  virtual qnSkyboxTexCoords* getTexCoords(QN_CUBE_MAP_FACE face);

  // Half the edge of the box, in world units (default 10); keep it between
  // the camera's near and far planes. Values that are not positive are refused.
  virtual void setSize(float halfSize);
  virtual float getSize() const { return m_halfSize; }

 protected:
  void _draw(float seconds) override;

 private:
  qnTexture* m_faces[QN_CUBE_MAP_FACE_COUNT];
  qnSkyboxTexCoords m_texCoords[QN_CUBE_MAP_FACE_COUNT];
  float m_halfSize;
};

}  // namespace Quarnel_nsp
