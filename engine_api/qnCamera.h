// qnCamera: a perspective camera given by a position, a look-at target and an
// up vector, and qnCameraMgr, which makes and keeps the cameras by name.
//
// The camera only computes: its view and projection matrices (16 floats,
// column-major) are handed to the renderer by whoever renders the scene, and
// its frustum culls objects by their world bounds.
//
// Conventions (those of GL and GLU):
// - Right-handed world; in eye space the camera looks down -z with +y up.
// - The view matrix is the one gluLookAt builds from position, target, up;
//   the projection the one gluPerspective builds from the vertical field of
//   view in degrees, the width / height aspect and the near and far
//   distances.
// - Moves keep the view direction: movePositionAlongDirection and the two
//   strafes shift position and target together, so a camera driven forward
//   never flips round when it passes its target, and an orbit around the
//   target keeps its distance after a strafe.
// - Positive strafe amounts go to the right of the picture and up the
//   picture (the camera's own right and up axes, not the world's).
#pragma once

#include <string>
#include <vector>

#include "qnBoundedObject.h"
#include "qnConfig.h"
#include "qnNamedRegistry.h"
#include "qnEnums.h"
#include "qnMatrix4.h"
#include "qnRecordBasics.h"

namespace Quarnel_nsp {

class QN_API qnCamera {
 public:
  // A camera at the origin looking down -z with +y up, 60 degrees of field of
  // view, aspect 4 / 3, near 1, far 1000, an empty viewport.
  explicit qnCamera(const char* name);
  virtual ~qnCamera();

  virtual const char* getName() const { return m_name.c_str(); }

  // The window rectangle the camera draws into; negative sizes are refused
  // with a warning trace.
  virtual void setViewport(int x, int y, int width, int height);
  virtual const qnViewport* getViewport() const { return &m_viewport; }

  // Field of view (degrees, strictly between 0 and 180), aspect (> 0), near
  // (> 0) and far (> near). Bad or non-finite values are refused with a
  // warning trace and the previous parameters stay.
  virtual void setProjPerspParams(float fovyDegrees, float aspect, float zNear, float zFar);
  virtual float getFieldOfView() const { return m_fovy; }
  virtual float getAspectRatio() const { return m_aspect; }
  virtual float getNearPlane() const { return m_near; }
  virtual float getFarPlane() const { return m_far; }

  // Position and target are points (x, y, z read); `up` is a direction. Any
  // of the three may be null to keep the current one. A position on the target keeps the previous view
  // direction; an up vector along the view direction keeps the previous
  // picture-up as far as it can; both say so in a warning trace. Non-finite
  // values are refused with a warning trace.
  virtual void setViewParams(const qnVector4* position, const qnVector4* target, const qnVector4* up);
  void setViewParams(const qnVector4& position, const qnVector4& target, const qnVector4* up) {
    setViewParams(&position, &target, up);
  }

  virtual qnVector4 getPosition() const { return m_position; }
  virtual qnVector4 getTarget() const { return m_target; }
  // Unit vectors (w = 0): where the camera looks, the picture's right and
  // the picture's up.
  virtual qnVector4 getDirection() const;
  virtual qnVector4 getRightVector() const;
  virtual qnVector4 getUpVector() const;

  // Moves position and target along the view direction by `distance`
  // (negative: backwards).
  virtual void movePositionAlongDirection(float distance);
  // Move position and target sideways (along the picture's right) or along
  // the picture's up, and return the displacement applied (w = 0).
  virtual qnVector4 horizontalStrafePosition(float amount);
  virtual qnVector4 verticalStrafePosition(float amount);

  // Brings the matrices and the frustum up to date with the parameters.
  // Reading them does the same when they are stale.
  virtual void update();

  virtual const float* getViewMatrix() const;
  virtual const float* getProjectionMatrix() const;

  // Frustum tests; QN_TRUE when the volume touches the view frustum. The
  // box and sphere tests are conservative: a volume just outside a corner
  // of the frustum may be kept, a volume that touches it is never dropped.
  virtual QN_BOOLEAN isPointInFrustum(const qnVector4& point) const;
  virtual QN_BOOLEAN isSphereInFrustum(const qnVector4& centre, float radius) const;
  virtual QN_BOOLEAN isBoxInFrustum(const qnBoundingBox& box) const;
  // By the object's world bounds; an object without bounds is kept, a null
  // object is refused (QN_FALSE) with a warning trace.
  virtual QN_BOOLEAN isObjectInFrustum(const qnBoundedObject* object) const;

 private:
  qnCamera(const qnCamera&) = delete;
  qnCamera& operator=(const qnCamera&) = delete;

  void _refresh() const {
    if (m_viewDirty || m_projectionDirty) _rebuild();
  }
  void _rebuild() const;
  bool _boxInFrustum(const qnBoundingBox& box) const;
  qnVector4 _shift(const qnVector4& displacement);

  std::string m_name;
  qnViewport m_viewport;
  float m_fovy;
  float m_aspect;
  float m_near;
  float m_far;
  qnVector4 m_position;
  qnVector4 m_target;
  qnVector4 m_upHint;  // the up vector as given; the picture-up below is derived from it
  // Orthonormal view basis, set with the view parameters.
  qnVector4 m_direction;
  qnVector4 m_right;
  qnVector4 m_up;

  // Derived state, rebuilt on demand.
  mutable bool m_viewDirty;
  mutable bool m_projectionDirty;
  mutable qnMatrix4 m_viewMatrix;
  mutable qnMatrix4 m_projectionMatrix;
  mutable qnVector4 m_frustumPlanes[6];  // (nx, ny, nz, d), unit normals pointing inwards
  // The same planes component by component, and the absolute values of
  // their normals (how far a box's half-extents reach along each), eight
  // wide (the last two repeat the first two) so that a box is tested
  // against all of them in whole vectors.
  struct FrustumLanes {
    float nx[8], ny[8], nz[8], d[8];
    float ax[8], ay[8], az[8];
  };
  mutable FrustumLanes m_lanes;
};

class QN_API qnCameraMgr {
 public:
  static qnCameraMgr* getInstance();

  // A new camera named `name` with the given perspective parameters (bad
  // ones are refused by the camera as setProjPerspParams says, leaving its
  // defaults). Null, with the last error set, for a missing or empty name or
  // a name already in use.
  virtual qnCamera* createCameraPerspective(const char* name, float fovyDegrees, float aspect, float zNear, float zFar);

  // The camera of that name, or null.
  virtual qnCamera* getCamera(const char* name) const;
  virtual int getNumCameras() const { return m_cameras.size(); }

  // Deletes a camera this manager made; QN_RETURN_CODE_BAD_PARAMETER (with
  // the last error set) for any other pointer.
  virtual QN_RETURN_CODE destroyCamera(qnCamera* camera);
  // Deletes every camera; for the engine's shutdown.
  virtual void destroyAllCameras();

 protected:
  qnCameraMgr();
  virtual ~qnCameraMgr();

 private:
  qnCameraMgr(const qnCameraMgr&) = delete;
  qnCameraMgr& operator=(const qnCameraMgr&) = delete;

  qnNamedRegistry<qnCamera> m_cameras{"qnCameraMgr", "camera", "cameras"};
};

}  // namespace Quarnel_nsp
