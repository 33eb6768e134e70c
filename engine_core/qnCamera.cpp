/*
 * Keeps a camera's view and projection, derives its matrices and frustum planes from them, and
 * tests points, spheres and boxes against those planes. Setters check their input, store it and
 * mark the view or projection dirty; the matrix getters and frustum tests call _refresh() before
 * they read derived data, which _rebuild() recomputes. Position, target, direction, right and up
 * form one consistent set: setViewParams() builds it and _shift() moves it without turning it. The
 * manager at the end owns the cameras by name and destroys them.
 */
#include "qnCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "qnError.h"
#include "qnTraceMgr.h"
#include "qnVectorOps.h"

namespace Quarnel_nsp {
namespace {

// Below this a direction is taken as having none: far under any distance a
// scene measures, far above float noise on unit vectors.
constexpr float kTinyLength = 1e-6f;

// With w = 0 the result can be added to a point without disturbing the point's w of 1.
qnVector4 _direction(const qnVector4& v) { return qnVector4(v.m_x, v.m_y, v.m_z, 0.0f); }

qnVector4 _point(const qnVector4& v) { return qnVector4(v.m_x, v.m_y, v.m_z, 1.0f); }

// A NaN length also counts as none, because the comparison is then false.
bool _hasLength(const qnVector4& v) { return length3(v) > kTinyLength; }

void _warn(const char* method, const char* what) {
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING, "qnCamera::%s(): %s", method, what);
}

// For a unit normal this is the signed distance in world units, positive on the inner side of a
// frustum plane.
float _planeDistance(const qnVector4& plane, const qnVector4& point) { return dot3(plane, point) + plane.m_w; }

}  // namespace

// ---------------------------------------------------------------------------
// qnCamera

qnCamera::qnCamera(const char* name)
    : m_name(name ? name : ""),
      m_fovy(60.0f),
      m_aspect(4.0f / 3.0f),
      m_near(1.0f),
      m_far(1000.0f),
      m_position(0.0f, 0.0f, 0.0f, 1.0f),
      m_target(0.0f, 0.0f, -1.0f, 1.0f),
      m_upHint(0.0f, 1.0f, 0.0f, 0.0f),
      m_direction(0.0f, 0.0f, -1.0f, 0.0f),
      m_right(1.0f, 0.0f, 0.0f, 0.0f),
      m_up(0.0f, 1.0f, 0.0f, 0.0f),
      m_viewDirty(true),
      m_projectionDirty(true) {
  // The viewport has no size until setViewport(); its depth range 0 to 1 is kept from then on. The
  // axes set above already agree with the default position and target, and both dirty flags start
  // true because no matrix has been built yet.
  m_viewport.set(0, 0, 0, 0, 0.0f, 1.0f);
}

qnCamera::~qnCamera() {}

// Zero sizes are accepted. The projection's aspect is not derived from the viewport, so a resize
// also needs setProjPerspParams().
void qnCamera::setViewport(int x, int y, int width, int height) {
  if (width < 0 || height < 0) {
    qnTraceMgr::getInstance()->logTrace(
        QN_TRACE_LEVEL_WARNING, "qnCamera::setViewport(): size %d x %d is negative; viewport kept.", width, height);
    return;
  }
  m_viewport.set(x, y, width, height, m_viewport.m_minZ, m_viewport.m_maxZ);
}

// Takes all four values or none. The angle must lie strictly between 0 and 180 degrees, and near
// must be above zero and below far, or the projection would divide by zero or turn inside out.
void qnCamera::setProjPerspParams(float fovyDegrees, float aspect, float zNear, float zFar) {
  const bool finite =
      std::isfinite(fovyDegrees) && std::isfinite(aspect) && std::isfinite(zNear) && std::isfinite(zFar);
  if (!finite || !(fovyDegrees > 0.0f && fovyDegrees < 180.0f) || !(aspect > 0.0f) || !(zNear > 0.0f) ||
      !(zFar > zNear)) {
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                        "qnCamera::setProjPerspParams(): field of view %g, aspect %g, near %g, far %g "
                                        "make no perspective; kept %g, %g, %g, %g.",
                                        fovyDegrees, aspect, zNear, zFar, m_fovy, m_aspect, m_near, m_far);
    return;
  }
  m_fovy = fovyDegrees;
  m_aspect = aspect;
  m_near = zNear;
  m_far = zFar;
  m_projectionDirty = true;
}

// A null argument keeps the stored value. Non-finite input changes nothing, while a degenerate
// target or up vector is replaced and the rest still applied. The axes are then rebuilt from the
// view direction and the up hint.
void qnCamera::setViewParams(const qnVector4* position, const qnVector4* target, const qnVector4* up) {
  const qnVector4 newPosition = position ? _point(*position) : m_position;
  qnVector4 newTarget = target ? _point(*target) : m_target;
  if (!isFinite3(newPosition) || !isFinite3(newTarget) || (up && !isFinite3(*up))) {
    _warn("setViewParams", "a value is not finite; view kept.");
    return;
  }

  if (!_hasLength(newTarget - newPosition)) {
    _warn("setViewParams", "position and target coincide; the previous view direction is kept.");
    // Measured on the old view, before the members are overwritten. For the default camera the
    // distance is 1 along (0, 0, -1), so asking for position and target both at (5, 0, 0) puts the
    // target at (5, 0, -1).
    const float distance = distance3(m_target, m_position);
    newTarget = newPosition + m_direction * (distance > kTinyLength ? distance : 1.0f);
  }
  if (up) {
    if (_hasLength(*up))
      m_upHint = normalize3(*up);
    else
      _warn("setViewParams", "the up vector has no direction; the previous one is kept.");
  }

  m_position = newPosition;
  m_target = newTarget;
  m_direction = normalize3(m_target - m_position);

  // The default direction (0, 0, -1) crossed with up (0, 1, 0) gives right (1, 0, 0). The length
  // is below 1 when the two are not perpendicular, hence the normalization further down.
  qnVector4 right = cross3(m_direction, m_upHint);
  if (!_hasLength(right)) {
    // Looking straight along the up vector: the picture-up of the previous
    // view is the best guess of what "up" should stay, then any axis across.
    _warn("setViewParams", "the up vector lies along the view direction; the previous picture-up is used.");
    right = cross3(m_direction, m_up);
    // Reached when the new direction also lies along the old picture-up, as when the default
    // camera turns to look straight up. The axis with the smallest share in the direction is far
    // from parallel to it: for (0, 1, 0) that is x, and the cross product gives right (0, 0, -1).
    if (!_hasLength(right)) {
      const float ax = std::fabs(m_direction.m_x), ay = std::fabs(m_direction.m_y), az = std::fabs(m_direction.m_z);
      const qnVector4 across = (ax <= ay && ax <= az) ? qnVector4(1.0f, 0.0f, 0.0f, 0.0f)
                               : (ay <= az)           ? qnVector4(0.0f, 1.0f, 0.0f, 0.0f)
                                                      : qnVector4(0.0f, 0.0f, 1.0f, 0.0f);
      right = cross3(m_direction, across);
    }
  }
  m_right = normalize3(right);
  // Right and direction are perpendicular unit vectors, so their product already has unit length.
  // m_upHint stays as given, so a tilted view does not alter the hint used next time.
  m_up = cross3(m_right, m_direction);
  m_viewDirty = true;
}

qnVector4 qnCamera::getDirection() const { return m_direction; }

qnVector4 qnCamera::getRightVector() const { return m_right; }

qnVector4 qnCamera::getUpVector() const { return m_up; }

// Moves position and target together, so direction, right and up stay valid and just the view
// matrix needs rebuilding. Returns the displacement with w = 0.
qnVector4 qnCamera::_shift(const qnVector4& displacement) {
  const qnVector4 d = _direction(displacement);
  m_position += d;
  m_target += d;
  m_viewDirty = true;
  return d;
}

// A negative distance moves backwards. The target travels along, so the camera can pass the point
// it was looking at.
void qnCamera::movePositionAlongDirection(float distance) {
  if (!std::isfinite(distance)) {
    _warn("movePositionAlongDirection", "the distance is not finite; camera kept.");
    return;
  }
  _shift(m_direction * distance);
}

// Returns the displacement applied, or the zero direction when the amount is refused, so a caller
// can move something else by the same step.
qnVector4 qnCamera::horizontalStrafePosition(float amount) {
  if (!std::isfinite(amount)) {
    _warn("horizontalStrafePosition", "the amount is not finite; camera kept.");
    return qnVector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
  return _shift(m_right * amount);
}

qnVector4 qnCamera::verticalStrafePosition(float amount) {
  if (!std::isfinite(amount)) {
    _warn("verticalStrafePosition", "the amount is not finite; camera kept.");
    return qnVector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
  return _shift(m_up * amount);
}

void qnCamera::update() { _refresh(); }

// The pointer refers to the camera's own matrix, so its contents change with the next rebuild
// after a move.
const float* qnCamera::getViewMatrix() const {
  _refresh();
  return m_viewMatrix.m_data;
}

const float* qnCamera::getProjectionMatrix() const {
  _refresh();
  return m_projectionMatrix.m_data;
}

// Const because it fills mutable caches. Each matrix is redone when its own flag is set, but the
// planes are redone on every call, as they depend on both.
void qnCamera::_rebuild() const {
  if (m_viewDirty) {
    // The rows are the picture's right, up and backward axes; the last
    // column moves the camera position to the eye-space origin.
    qnMatrix4& v = m_viewMatrix;
    v.at(0, 0) = m_right.m_x;
    v.at(0, 1) = m_right.m_y;
    v.at(0, 2) = m_right.m_z;
    // The position is projected on each axis and negated. For a camera at (0, 0, 5) looking along
    // -z the third row's term is -5, so the world origin lands at eye z = -5, in front of the
    // camera.
    v.at(0, 3) = -dot3(m_right, m_position);
    v.at(1, 0) = m_up.m_x;
    v.at(1, 1) = m_up.m_y;
    v.at(1, 2) = m_up.m_z;
    v.at(1, 3) = -dot3(m_up, m_position);
    v.at(2, 0) = -m_direction.m_x;
    v.at(2, 1) = -m_direction.m_y;
    v.at(2, 2) = -m_direction.m_z;
    v.at(2, 3) = dot3(m_direction, m_position);
    v.at(3, 0) = 0.0f;
    v.at(3, 1) = 0.0f;
    v.at(3, 2) = 0.0f;
    v.at(3, 3) = 1.0f;
  }
  if (m_projectionDirty) m_projectionMatrix = qnMatrix4::perspective(m_fovy, m_aspect, m_near, m_far);

  // Planes of the clip volume -w <= x, y, z <= w pulled back to world space:
  // each is the last row of projection * view plus or minus one of the others.
  const qnMatrix4 clip = m_projectionMatrix * m_viewMatrix;
  // Index i picks axis i / 2 and the sign by parity, giving left, right, bottom, top, near and
  // far. For i = 3 that is row 3 minus row 1, or w - y >= 0, the top plane.
  for (int i = 0; i < 6; ++i) {
    const int axis = i / 2;
    const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
    qnVector4 plane(clip.at(3, 0) + sign * clip.at(axis, 0), clip.at(3, 1) + sign * clip.at(axis, 1),
                    clip.at(3, 2) + sign * clip.at(axis, 2), clip.at(3, 3) + sign * clip.at(axis, 3));
    // Unit normals make plane distances comparable with radii and box extents. The scaling covers
    // w too, which keeps the plane in place; a zero normal is left unscaled to avoid a division by
    // zero.
    const float length = length3(plane);
    const qnVector4& p = m_frustumPlanes[i] = length > 0.0f ? plane * (1.0f / length) : plane;
    m_lanes.nx[i] = p.m_x;
    m_lanes.ny[i] = p.m_y;
    m_lanes.nz[i] = p.m_z;
    m_lanes.d[i] = p.m_w;
    m_lanes.ax[i] = std::fabs(p.m_x);
    m_lanes.ay[i] = std::fabs(p.m_y);
    m_lanes.az[i] = std::fabs(p.m_z);
  }
  for (int i = 6; i < 8; ++i) {
    // Lanes 6 and 7 repeat planes 0 and 1: a box outside one of the eight
    // lanes is outside one of the six planes.
    m_lanes.nx[i] = m_lanes.nx[i - 6];
    m_lanes.ny[i] = m_lanes.ny[i - 6];
    m_lanes.nz[i] = m_lanes.nz[i - 6];
    m_lanes.d[i] = m_lanes.d[i - 6];
    m_lanes.ax[i] = m_lanes.ax[i - 6];
    m_lanes.ay[i] = m_lanes.ay[i - 6];
    m_lanes.az[i] = m_lanes.az[i - 6];
  }
  m_viewDirty = false;
  m_projectionDirty = false;
}

QN_BOOLEAN qnCamera::isPointInFrustum(const qnVector4& point) const { return isSphereInFrustum(point, 0.0f); }

// A sphere is rejected when it lies wholly behind one plane, so touching counts as inside, and one
// near a frustum corner may pass without overlapping it. The negated comparison rejects NaN
// distances.
QN_BOOLEAN qnCamera::isSphereInFrustum(const qnVector4& centre, float radius) const {
  _refresh();
  const qnVector4 c = _point(centre);
  const float r = std::fabs(radius);
  for (const qnVector4& plane : m_frustumPlanes)
    if (!(_planeDistance(plane, c) >= -r)) return QN_FALSE;
  return QN_TRUE;
}

// Half sizes are projected on each normal to get the reach. With normal (1, 0, 0), offset 0 and
// width 2 the reach is 1: a centre at x = -0.5 passes, one at x = -1.5 is outside. Like the sphere
// test, it may accept a box beyond a corner.
bool qnCamera::_boxInFrustum(const qnBoundingBox& box) const {
  _refresh();
  const float cx = box.m_center.m_x, cy = box.m_center.m_y, cz = box.m_center.m_z;
  const float hx = std::fabs(box.m_size.m_x) * 0.5f;
  const float hy = std::fabs(box.m_size.m_y) * 0.5f;
  const float hz = std::fabs(box.m_size.m_z) * 0.5f;
  // The box reaches as far towards the inside of a plane as its corner on
  // the normal's side. All lanes at once, in whole vectors and without a
  // branch per plane.
  const FrustumLanes& l = m_lanes;
  int outside = 0;
  for (int i = 0; i < 8; ++i) {
    const float reach = hx * l.ax[i] + hy * l.ay[i] + hz * l.az[i];
    const float distance = l.nx[i] * cx + l.ny[i] * cy + l.nz[i] * cz + l.d[i];
    // Written so that a NaN distance sets the bit and the box counts as outside.
    outside |= distance >= -reach ? 0 : 1;
  }
  return outside == 0;
}

QN_BOOLEAN qnCamera::isBoxInFrustum(const qnBoundingBox& box) const { return _boxInFrustum(box) ? QN_TRUE : QN_FALSE; }

QN_BOOLEAN qnCamera::isObjectInFrustum(const qnBoundedObject* object) const {
  if (!object) {
    _warn("isObjectInFrustum", "no object given.");
    return QN_FALSE;
  }
  qnBoundingBox box;
  // An object that reports no world box cannot be culled, so it counts as visible rather than
  // vanishing.
  if (!object->getWorldBoundingBox(&box)) return QN_TRUE;
  return _boxInFrustum(box) ? QN_TRUE : QN_FALSE;
}

// ---------------------------------------------------------------------------
// qnCameraMgr

qnCameraMgr::qnCameraMgr() {}

qnCameraMgr::~qnCameraMgr() { destroyAllCameras(); }

qnCameraMgr* qnCameraMgr::getInstance() {
  // A static object rather than a leaked one, so cameras still alive at exit
  // are given back.
  static qnCameraMgr instance;
  return &instance;
}

// The name is checked before anything is allocated. A refused perspective does not fail the call:
// the camera is still created, with the constructor's 60 degrees, 4:3, near 1 and far 1000. The
// pointer goes to keep() even when the allocation gave null.
qnCamera* qnCameraMgr::createCameraPerspective(const char* name, float fovyDegrees, float aspect, float zNear,
                                               float zFar) {
  if (!m_cameras.admits("createCameraPerspective", name)) return nullptr;
  qnCamera* camera = new (std::nothrow) qnCamera(name);
  if (camera) camera->setProjPerspParams(fovyDegrees, aspect, zNear, zFar);
  return m_cameras.keep("createCameraPerspective", name, camera);
}

qnCamera* qnCameraMgr::getCamera(const char* name) const { return m_cameras.get(name); }

QN_RETURN_CODE qnCameraMgr::destroyCamera(qnCamera* camera) { return m_cameras.destroy("destroyCamera", camera); }

void qnCameraMgr::destroyAllCameras() { m_cameras.destroyAll(); }

}  // namespace Quarnel_nsp
