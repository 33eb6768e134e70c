// Engine maths without GL: quaternions, tripod transforms, the camera's view,
// projection, moves and frustum, the camera manager and the timer. Expected
// numbers are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <thread>

#include "qnCamera.h"
#include "qnError.h"
#include "qnMatrix4.h"
#include "qnQuaternion.h"
#include "qnTimer.h"
#include "qnTripod.h"
#include "qnVectorOps.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

namespace {

constexpr float kEps = 1e-4f;
const float kHalfRoot2 = std::sqrt(0.5f);

#define EXPECT_VEC3_NEAR(v, ex, ey, ez, eps) \
  do {                                       \
    const qnVector4 _v = (v);                \
    EXPECT_NEAR(_v.m_x, (ex), (eps));        \
    EXPECT_NEAR(_v.m_y, (ey), (eps));        \
    EXPECT_NEAR(_v.m_z, (ez), (eps));        \
  } while (0)

qnVector4 point(float x, float y, float z) { return qnVector4(x, y, z, 1.0f); }
qnVector4 direction(float x, float y, float z) { return qnVector4(x, y, z, 0.0f); }

qnVector4 apply(const float* m, const qnVector4& v) {
  qnMatrix4 matrix;
  for (int i = 0; i < 16; ++i) matrix.m_data[i] = m[i];
  return matrix.transform(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Quaternions

TEST(Quaternion, EulerAnglesInDegreesAgainstHandWorkedValues) {
  struct Case {
    float x, y, z;
    float qx, qy, qz, qw;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 1},
      {90, 0, 0, kHalfRoot2, 0, 0, kHalfRoot2},
      {0, 90, 0, 0, kHalfRoot2, 0, kHalfRoot2},
      {0, 0, 90, 0, 0, kHalfRoot2, kHalfRoot2},
      {180, 0, 0, 1, 0, 0, 0},
      {-60, 0, 0, -0.5f, 0, 0, std::sqrt(0.75f)},
      // Ry(90) * Rx(90): the x turn comes first.
      {90, 90, 0, 0.5f, 0.5f, -0.5f, 0.5f},
      {90, 0, 90, 0.5f, 0.5f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    qnQuaternion q;
    q.EulerAnglesToQuaternion(c.x, c.y, c.z);
    SCOPED_TRACE(testing::Message() << "angles " << c.x << ", " << c.y << ", " << c.z);
    EXPECT_NEAR(q.m_x, c.qx, kEps);
    EXPECT_NEAR(q.m_y, c.qy, kEps);
    EXPECT_NEAR(q.m_z, c.qz, kEps);
    EXPECT_NEAR(q.m_w, c.qw, kEps);
    EXPECT_NEAR(q.length(), 1.0f, kEps);
  }
}

TEST(Quaternion, TurnsFollowTheRightHandAndTheXYZOrder) {
  struct Case {
    float x, y, z;
    qnVector4 in;
    float ex, ey, ez;
  } cases[] = {
      {90, 0, 0, direction(0, 1, 0), 0, 0, 1},   // +y to +z about x
      {0, 90, 0, direction(0, 0, 1), 1, 0, 0},   // +z to +x about y
      {0, 0, 90, direction(1, 0, 0), 0, 1, 0},   // +x to +y about z
      {90, 90, 0, direction(0, 1, 0), 1, 0, 0},  // x first: y -> z, then z -> x
      {90, 0, 90, direction(1, 0, 0), 0, 1, 0},  // x leaves +x alone, z takes it to +y
      {0, 90, 90, direction(0, 0, 1), 0, 1, 0},  // y: z -> x, then z: x -> y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angles " << c.x << ", " << c.y << ", " << c.z);
    qnQuaternion q;
    q.EulerAnglesToQuaternion(c.x, c.y, c.z);
    EXPECT_VEC3_NEAR(q.rotate(c.in), c.ex, c.ey, c.ez, kEps);
    // The matrix the tripod and the shaders use turns the same way.
    EXPECT_VEC3_NEAR(q.toMatrix().transform(c.in), c.ex, c.ey, c.ez, kEps);
  }
}

TEST(Quaternion, MatrixIsColumnMajorAndAgreesWithRotateForAnyOrientation) {
  qnQuaternion q;
  q.EulerAnglesToQuaternion(-23.5f, 141.0f, 7.25f);
  const qnMatrix4 m = q.toMatrix();
  // Columns 0..2 are the images of the axes; no translation, last row 0 0 0 1.
  const qnVector4 axes[3] = {direction(1, 0, 0), direction(0, 1, 0), direction(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    const qnVector4 image = q.rotate(axes[c]);
    EXPECT_VEC3_NEAR(direction(m.m_data[4 * c], m.m_data[4 * c + 1], m.m_data[4 * c + 2]), image.m_x, image.m_y,
                     image.m_z, kEps);
    EXPECT_EQ(m.m_data[4 * c + 3], 0.0f);
  }
  EXPECT_VEC3_NEAR(direction(m.m_data[12], m.m_data[13], m.m_data[14]), 0, 0, 0, 0);
  EXPECT_EQ(m.m_data[15], 1.0f);
  const qnVector4 v = direction(3, -4, 12);
  EXPECT_NEAR(length3(q.rotate(v)), 13.0f, kEps * 13);

  // a * b turns by b first.
  qnQuaternion a, b;
  a.fromAxisAngle(direction(0, 0, 2), 90);  // the axis need not be unit length
  b.fromAxisAngle(direction(1, 0, 0), 90);
  EXPECT_VEC3_NEAR((a * b).rotate(direction(1, 0, 0)), 0, 1, 0, kEps);  // b keeps x, a takes it to y
  EXPECT_VEC3_NEAR((b * a).rotate(direction(1, 0, 0)), 0, 0, 1, kEps);  // a: x -> y, then b: y -> z
  EXPECT_VEC3_NEAR((a * a.conjugate()).rotate(v), 3, -4, 12, kEps);
}

TEST(Quaternion, DegenerateInputsGiveNoOrientationInsteadOfNaN) {
  TraceCapture traces;
  qnQuaternion q(1, 2, 3, 4);
  q.fromAxisAngle(direction(0, 0, 0), 45);
  EXPECT_EQ(q.m_w, 1.0f);
  EXPECT_EQ(q.m_x, 0.0f);
  EXPECT_TRUE(traces.contains("qnQuaternion::fromAxisAngle(): the axis (0, 0, 0) has no direction"));
  qnQuaternion zero(0, 0, 0, 0);
  EXPECT_FALSE(zero.normalize());
  qnQuaternion nan(NAN, 0, 0, 1);
  EXPECT_FALSE(nan.normalize());
  qnQuaternion big(0, 0, 3, 4);
  EXPECT_TRUE(big.normalize());
  EXPECT_NEAR(big.m_z, 0.6f, kEps);
  EXPECT_NEAR(big.m_w, 0.8f, kEps);
}

// ---------------------------------------------------------------------------
// Tripod

TEST(Tripod, TransformPlacesTheObjectAtItsPositionTurnedByItsOrientation) {
  qnTripod tripod;
  tripod.setPosition(point(0, 0, 80));
  tripod.pitch(90, QN_TRANSFORM_SPACE_LOCAL);
  tripod.update();
  const float* m = tripod.getAbsoluteTransform();
  EXPECT_FLOAT_EQ(m[12], 0.0f);
  EXPECT_FLOAT_EQ(m[13], 0.0f);
  EXPECT_FLOAT_EQ(m[14], 80.0f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);
  // The object's top (0, 1, 0) turns to +z, then moves out to z = 80.
  EXPECT_VEC3_NEAR(apply(m, point(0, 1, 0)), 0, 0, 81, kEps);
  EXPECT_VEC3_NEAR(apply(m, point(0, 0, 1)), 0, -1, 80, kEps);
}

TEST(Tripod, MatrixFollowsWhatWasJustSetEvenWithoutUpdate) {
  // The per-instance loop sets position and orientation and reads the
  // matrix at once; a cached matrix from the previous instance would put
  // every instance in the same place.
  qnTripod tripod;
  tripod.update();
  qnQuaternion q;
  q.EulerAnglesToQuaternion(0, 0, 90);
  for (int i = 0; i < 3; ++i) {
    tripod.setPosition(point(10.0f * i, -5, 2));
    tripod.setOrientation(q);
    const float* m = tripod.getAbsoluteTransform();
    EXPECT_VEC3_NEAR(apply(m, point(1, 0, 0)), 10.0f * i, -4, 2, kEps);
  }
  // The same matrix the instancing shaders build from (q, position).
  qnQuaternion r;
  r.EulerAnglesToQuaternion(12, -70, 33);
  tripod.setOrientation(r);
  qnMatrix4 expected = r.toMatrix();
  expected.m_data[12] = 20;
  expected.m_data[13] = -5;
  expected.m_data[14] = 2;
  const float* m = tripod.getAbsoluteTransform();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected.m_data[i], kEps) << "element " << i;
}

TEST(Tripod, LocalTurnsUseTheTurnedAxesWorldTurnsTheFixedOnes) {
  qnTripod local, world;
  local.yaw(90, QN_TRANSFORM_SPACE_LOCAL);
  world.yaw(90, QN_TRANSFORM_SPACE_LOCAL);
  local.pitch(90, QN_TRANSFORM_SPACE_LOCAL);
  world.pitch(90, QN_TRANSFORM_SPACE_WORLD);
  // Local: pitch about the object's own x first, then the earlier yaw: y -> z -> x.
  EXPECT_VEC3_NEAR(local.getOrientation().rotate(direction(0, 1, 0)), 1, 0, 0, kEps);
  // World: the yaw leaves y alone, then the world pitch takes y to z.
  EXPECT_VEC3_NEAR(world.getOrientation().rotate(direction(0, 1, 0)), 0, 0, 1, kEps);
  qnTripod rolled;
  rolled.roll(90, QN_TRANSFORM_SPACE_PARENT);
  EXPECT_VEC3_NEAR(apply(rolled.getAbsoluteTransform(), point(1, 0, 0)), 0, 1, 0, kEps);
}

TEST(Tripod, BadInputIsRefusedAndTheTransformKept) {
  TraceCapture traces;
  qnTripod tripod;
  tripod.setPosition(point(1, 2, 3));
  tripod.pitch(30, QN_TRANSFORM_SPACE_LOCAL);
  float before[16];
  for (int i = 0; i < 16; ++i) before[i] = tripod.getAbsoluteTransform()[i];

  tripod.setPosition(point(NAN, 0, 0));
  tripod.setOrientation(qnQuaternion(0, 0, 0, 0));
  tripod.setOrientation(qnQuaternion(INFINITY, 0, 0, 1));
  tripod.pitch(90, 7);
  tripod.yaw(NAN, QN_TRANSFORM_SPACE_LOCAL);
  const float* after = tripod.getAbsoluteTransform();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << "element " << i;
  EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 5);
  EXPECT_TRUE(traces.contains("qnTripod::rotate(): unknown transform space 7"));
  // A non-unit orientation is stored at unit length, so the matrix has no scale.
  tripod.setOrientation(qnQuaternion(0, 0, 0, 2));
  EXPECT_VEC3_NEAR(apply(tripod.getAbsoluteTransform(), point(1, 0, 0)), 2, 2, 3, kEps);
  // So is one only slightly off unit length; one within float rounding of it
  // is kept as given.
  tripod.setOrientation(qnQuaternion(0, 0, 0, 1.0001f));
  EXPECT_NEAR(tripod.getOrientation().m_w, 1.0f, 1e-6f);
  qnQuaternion unit;
  unit.EulerAnglesToQuaternion(12, -70, 33);
  tripod.setOrientation(unit);
  const qnQuaternion kept = tripod.getOrientation();
  EXPECT_EQ(std::memcmp(&kept, &unit, sizeof unit), 0);
}

// ---------------------------------------------------------------------------
// Camera

class CameraTest : public testing::Test {
 protected:
  // The demo's start view: from (0, 50, 180) at the origin, y up.
  CameraTest() : camera("test camera") {
    const qnVector4 up = direction(0, 1, 0);
    camera.setViewParams(point(0, 50, 180), point(0, 0, 0), &up);
  }

  // The demo's orbit step: keep the distance to the target, place the
  // camera at (pitch, yaw) degrees around it, look at it, keep the up.
  void placeOnOrbit(const qnVector4& target, float pitchDegrees, float yawDegrees) {
    const qnVector4 p = camera.getPosition();
    const float d = distance3(p, target);
    const float pr = pitchDegrees * 3.14159265f / 180.0f, yr = yawDegrees * 3.14159265f / 180.0f;
    const qnVector4 position(target.m_x + d * std::cos(pr) * std::cos(yr), target.m_y + d * std::sin(pr),
                             target.m_z + d * std::cos(pr) * std::sin(yr), p.m_w);
    camera.setViewParams(position, target, nullptr);
  }

  qnCamera camera;
};

TEST_F(CameraTest, ViewMatrixIsTheLookAtMatrixInColumnMajorOrder) {
  const float d = std::sqrt(50.0f * 50.0f + 180.0f * 180.0f);  // 186.815
  const float fy = -50.0f / d, fz = -180.0f / d;               // view direction (0, -0.2676, -0.9635)
  const float* v = camera.getViewMatrix();
  // Rows: right (1, 0, 0); up (0, -fz, fy); back (0, -fy, -fz); translation in 12..14.
  const float expected[16] = {1, 0, 0, 0, 0, -fz, -fy, 0, 0, fy, -fz, 0, 0, 0, -d, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(v[i], expected[i], kEps) << "element " << i;
  // The target lies straight ahead in eye space, the position at the origin.
  EXPECT_VEC3_NEAR(apply(v, point(0, 0, 0)), 0, 0, -d, 1e-3f);
  EXPECT_VEC3_NEAR(apply(v, camera.getPosition()), 0, 0, 0, 1e-3f);
}

TEST_F(CameraTest, ProjectionIsThePerspectiveMatrix) {
  camera.setProjPerspParams(90, 2, 1, 100);
  const float* p = camera.getProjectionMatrix();
  const float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99.0f, -1, 0, 0, -200.0f / 99.0f, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], kEps) << "element " << i;
  // The demo's camera: 70 degrees, far 5000.
  camera.setProjPerspParams(70, 1.333f, 1, 5000);
  p = camera.getProjectionMatrix();
  EXPECT_NEAR(p[5], 1.0f / std::tan(35.0f * 3.14159265f / 180.0f), kEps);  // 1.4281
  EXPECT_NEAR(p[0], p[5] / 1.333f, kEps);
  EXPECT_NEAR(p[10], -5001.0f / 4999.0f, kEps);
  EXPECT_NEAR(p[14], -10000.0f / 4999.0f, kEps);
}

TEST_F(CameraTest, ProjectionParametersThatMakeNoPerspectiveAreRefused) {
  camera.setProjPerspParams(70, 1.333f, 1, 5000);
  const struct {
    float fov, aspect, zNear, zFar;
  } bad[] = {{0, 1, 1, 10},    {180, 1, 1, 10},      {-5, 1, 1, 10},       {60, 0, 1, 10}, {60, -1.5f, 1, 10},
             {60, 1, 0, 10},   {60, 1, -1, 10},      {60, 1, 10, 10},      {60, 1, 10, 5}, {NAN, 1, 1, 10},
             {60, NAN, 1, 10}, {60, 1, 1, INFINITY}, {60, INFINITY, 1, 10}};
  for (const auto& b : bad) {
    TraceCapture traces;
    camera.setProjPerspParams(b.fov, b.aspect, b.zNear, b.zFar);
    EXPECT_TRUE(traces.contains("qnCamera::setProjPerspParams(): field of view")) << b.fov << " " << b.aspect;
    EXPECT_EQ(camera.getFieldOfView(), 70.0f);
    EXPECT_EQ(camera.getAspectRatio(), 1.333f);
    EXPECT_EQ(camera.getNearPlane(), 1.0f);
    EXPECT_EQ(camera.getFarPlane(), 5000.0f);
  }
  EXPECT_NEAR(camera.getProjectionMatrix()[10], -5001.0f / 4999.0f, kEps);
}

TEST_F(CameraTest, OrbitPlacementFromTheStartViewLandsAt63_9_175_5) {
  placeOnOrbit(point(0, 0, 0), 20, 90);
  EXPECT_VEC3_NEAR(camera.getPosition(), 0, 63.894f, 175.547f, 1e-2f);
  EXPECT_EQ(camera.getPosition().m_w, 1.0f);
  EXPECT_NEAR(distance3(camera.getPosition(), point(0, 0, 0)), 186.815f, 1e-2f);
  // Still looking at the target, with the up kept (null up).
  EXPECT_VEC3_NEAR(camera.getDirection(), 0, -std::sin(20 * 3.14159265f / 180), -std::cos(20 * 3.14159265f / 180),
                   kEps);
  EXPECT_GT(camera.getUpVector().m_y, 0.9f);
  EXPECT_VEC3_NEAR(apply(camera.getViewMatrix(), point(0, 0, 0)), 0, 0, -186.815f, 1e-2f);
  // A quarter turn of yaw puts the camera on +x, looking down -x.
  placeOnOrbit(point(0, 0, 0), 0, 0);
  EXPECT_VEC3_NEAR(camera.getPosition(), 186.815f, 0, 0, 1e-2f);
  EXPECT_VEC3_NEAR(camera.getRightVector(), 0, 0, -1, kEps);
}

TEST_F(CameraTest, StrafesMoveCameraAndTargetAndReturnTheDisplacement) {
  const float d = std::sqrt(50.0f * 50.0f + 180.0f * 180.0f);
  // Key 'D' in the demo: four units to the right of the picture, here +x.
  qnVector4 shift = camera.horizontalStrafePosition(4);
  EXPECT_VEC3_NEAR(shift, 4, 0, 0, kEps);
  EXPECT_EQ(shift.m_w, 0.0f);
  EXPECT_VEC3_NEAR(camera.getPosition(), 4, 50, 180, kEps);
  EXPECT_VEC3_NEAR(camera.getTarget(), 4, 0, 0, kEps);
  shift = camera.horizontalStrafePosition(-4);
  EXPECT_VEC3_NEAR(shift, -4, 0, 0, kEps);
  EXPECT_VEC3_NEAR(camera.getPosition(), 0, 50, 180, kEps);

  // Up the picture: the camera's up (0, 180/d, -50/d), not the world's y.
  shift = camera.verticalStrafePosition(10);
  EXPECT_VEC3_NEAR(shift, 0, 1800.0f / d, -500.0f / d, kEps);
  EXPECT_VEC3_NEAR(camera.getPosition(), 0, 50 + 1800.0f / d, 180 - 500.0f / d, 1e-3f);
  // The view direction, and so the orbit around the shifted target, stays.
  EXPECT_VEC3_NEAR(camera.getDirection(), 0, -50.0f / d, -180.0f / d, kEps);
  EXPECT_NEAR(distance3(camera.getPosition(), camera.getTarget()), d, 1e-3f);
  // A strafe changes the view matrix at once.
  EXPECT_NEAR(camera.getViewMatrix()[13], -50.0f * 180.0f / d - 180.0f * -50.0f / d - 10.0f, 1e-3f);
}

TEST_F(CameraTest, MovesAlongTheViewDirectionWithoutFlippingPastTheTarget) {
  const float d = std::sqrt(50.0f * 50.0f + 180.0f * 180.0f);
  camera.movePositionAlongDirection(d / 2);
  EXPECT_VEC3_NEAR(camera.getPosition(), 0, 25, 90, 1e-3f);
  camera.movePositionAlongDirection(-d / 2);
  EXPECT_VEC3_NEAR(camera.getPosition(), 0, 50, 180, 1e-3f);
  // Driven on through its target, the camera keeps looking the same way.
  camera.movePositionAlongDirection(2 * d);
  EXPECT_VEC3_NEAR(camera.getPosition(), 0, -50, -180, 1e-2f);
  EXPECT_VEC3_NEAR(camera.getDirection(), 0, -50.0f / d, -180.0f / d, kEps);
  EXPECT_VEC3_NEAR(apply(camera.getViewMatrix(), point(0, -100, -360)), 0, 0, -d, 1e-2f);
}

TEST_F(CameraTest, DegenerateViewsStayFiniteAndSaySo) {
  TraceCapture traces;
  // Straight down with y up: no right vector from the up hint.
  const qnVector4 up = direction(0, 1, 0);
  camera.setViewParams(point(0, 100, 0), point(0, 0, 0), &up);
  EXPECT_TRUE(traces.contains("qnCamera::setViewParams(): the up vector lies along the view direction"));
  // Position on the target: the previous direction (straight down) is kept.
  camera.setViewParams(point(5, 5, 5), point(5, 5, 5), nullptr);
  EXPECT_TRUE(traces.contains("qnCamera::setViewParams(): position and target coincide"));
  EXPECT_VEC3_NEAR(camera.getDirection(), 0, -1, 0, kEps);
  const float* v = camera.getViewMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(v[i])) << "element " << i;
  // Still an orthonormal basis.
  EXPECT_NEAR(length3(camera.getRightVector()), 1, kEps);
  EXPECT_NEAR(length3(camera.getUpVector()), 1, kEps);
  EXPECT_NEAR(dot3(camera.getRightVector(), camera.getUpVector()), 0, kEps);
  EXPECT_NEAR(dot3(camera.getRightVector(), camera.getDirection()), 0, kEps);
  // Non-finite values change nothing.
  camera.setViewParams(point(NAN, 0, 0), point(0, 0, 0), nullptr);
  camera.movePositionAlongDirection(INFINITY);
  EXPECT_VEC3_NEAR(camera.horizontalStrafePosition(NAN), 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(camera.getPosition(), 5, 5, 5, kEps);
  // Leaving the pole, the given up vector counts again.
  camera.setViewParams(point(0, 0, 10), point(0, 0, 0), nullptr);
  EXPECT_VEC3_NEAR(camera.getUpVector(), 0, 1, 0, kEps);
}

TEST_F(CameraTest, ViewportKeepsWhatItIsGivenAndRefusesNegativeSizes) {
  camera.setViewport(0, 0, 800, 600);
  camera.setViewport(0, 0, 0, 0);  // a minimised window
  EXPECT_EQ(camera.getViewport()->m_width, 0);
  camera.setViewport(10, 20, 1024, 768);
  TraceCapture traces;
  camera.setViewport(0, 0, -1, 600);
  EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 1);
  const qnViewport* viewport = camera.getViewport();
  EXPECT_EQ(viewport->m_x, 10);
  EXPECT_EQ(viewport->m_y, 20);
  EXPECT_EQ(viewport->m_width, 1024);
  EXPECT_EQ(viewport->m_height, 768);
}

// A camera at the origin looking down -z, 90 degrees, square picture, near 1,
// far 100: the side planes are x = +-(-z) and y = +-(-z).
class FrustumTest : public testing::Test {
 protected:
  FrustumTest() : camera("frustum") {
    camera.setViewParams(point(0, 0, 0), point(0, 0, -1), nullptr);
    camera.setProjPerspParams(90, 1, 1, 100);
  }
  qnCamera camera;
};

struct FakeObject : qnBoundedObject {
  bool hasBounds = true;
  qnBoundingBox box;
  bool getWorldBoundingBox(qnBoundingBox* out) const override {
    if (hasBounds) *out = box;
    return hasBounds;
  }
};

TEST_F(FrustumTest, SpheresInsideTouchingAndOutside) {
  const struct {
    qnVector4 centre;
    float radius;
    QN_BOOLEAN in;
    const char* what;
  } cases[] = {
      {point(0, 0, -50), 1, QN_TRUE, "ahead"},
      {point(0, 0, 50), 1, QN_FALSE, "behind"},
      {point(0, 0, -0.5f), 0.4f, QN_FALSE, "before the near plane"},
      {point(0, 0, -0.5f), 0.6f, QN_TRUE, "reaching over the near plane"},
      {point(0, 0, -150), 1, QN_FALSE, "beyond the far plane"},
      {point(0, 0, -101.5f), 2, QN_TRUE, "reaching over the far plane"},
      {point(60, 0, -50), 1, QN_FALSE, "right of the right plane by 7.07"},
      {point(60, 0, -50), 8, QN_TRUE, "touching the right plane"},
      {point(0, -60, -50), 1, QN_FALSE, "below the bottom plane"},
      {point(-49, 49, -50), 0.1f, QN_TRUE, "inside the top left edge"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera.isSphereInFrustum(c.centre, c.radius), c.in) << c.what;
  }
  EXPECT_EQ(camera.isPointInFrustum(point(0, 0, -1.01f)), QN_TRUE);
  EXPECT_EQ(camera.isPointInFrustum(point(0, 0, -0.99f)), QN_FALSE);
}

TEST_F(FrustumTest, ObjectsByTheirWorldBoxes) {
  FakeObject object;
  const struct {
    qnVector4 centre, size;
    QN_BOOLEAN in;
    const char* what;
  } cases[] = {
      {point(0, 0, -50), direction(2, 2, 2), QN_TRUE, "ahead"},
      {point(0, 0, 0), direction(4, 4, 4), QN_TRUE, "around the camera"},
      {point(0, 0, 10), direction(2, 2, 2), QN_FALSE, "behind"},
      {point(56, 0, -50), direction(2, 2, 2), QN_FALSE, "right of the frustum"},
      {point(56, 0, -50), direction(14, 2, 2), QN_TRUE, "reaching into it from the right"},
      {point(56, 0, -50), direction(-14, -2, -2), QN_TRUE, "negative sizes count as their extent"},
      {point(0, 0, -103), direction(2, 2, 2), QN_FALSE, "beyond far"},
  };
  for (const auto& c : cases) {
    object.box.m_center = c.centre;
    object.box.m_size = c.size;
    EXPECT_EQ(camera.isObjectInFrustum(&object), c.in) << c.what;
    EXPECT_EQ(camera.isBoxInFrustum(object.box), c.in) << c.what;
  }
  // Without bounds an object cannot be proved invisible.
  object.hasBounds = false;
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_TRUE);
  TraceCapture traces;
  EXPECT_EQ(camera.isObjectInFrustum(nullptr), QN_FALSE);
  EXPECT_TRUE(traces.contains("qnCamera::isObjectInFrustum(): no object given."));
}

TEST_F(FrustumTest, FollowsEveryChangeOfViewAndProjection) {
  FakeObject object;
  object.box.m_center = point(0, 0, -50);
  object.box.m_size = direction(2, 2, 2);
  camera.update();
  ASSERT_EQ(camera.isObjectInFrustum(&object), QN_TRUE);
  // Turned round: the object is behind.
  camera.setViewParams(point(0, 0, 0), point(0, 0, 1), nullptr);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_FALSE);
  camera.setViewParams(point(0, 0, 0), point(0, 0, -1), nullptr);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_TRUE);
  // Strafed far to the side, then back.
  camera.horizontalStrafePosition(200);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_FALSE);
  camera.horizontalStrafePosition(-200);
  // Far plane pulled in before the object.
  camera.setProjPerspParams(90, 1, 1, 40);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_FALSE);
  // Narrow field of view: (10, 0, -50) is in at 90 degrees, out at 10.
  camera.setProjPerspParams(90, 1, 1, 100);
  object.box.m_center = point(10, 0, -50);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_TRUE);
  camera.setProjPerspParams(10, 1, 1, 100);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_FALSE);
  // A wide picture sees further to the side than a square one.
  camera.setProjPerspParams(10, 3, 1, 100);
  EXPECT_EQ(camera.isObjectInFrustum(&object), QN_TRUE);
}

// ---------------------------------------------------------------------------
// Camera manager

TEST(CameraMgr, MakesNamedCamerasAndRefusesBadNamesWithTheLastError) {
  qnCameraMgr* manager = qnCameraMgr::getInstance();
  ASSERT_EQ(manager, qnCameraMgr::getInstance());
  const int before = manager->getNumCameras();

  qnCamera* camera = manager->createCameraPerspective("Main_Camera", 60, 800.0f / 600.0f, 1, 2000);
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(camera->getName(), "Main_Camera");
  EXPECT_EQ(camera->getFieldOfView(), 60.0f);
  EXPECT_EQ(camera->getFarPlane(), 2000.0f);
  EXPECT_EQ(manager->getCamera("Main_Camera"), camera);
  EXPECT_EQ(manager->getCamera("nobody"), nullptr);

  TraceCapture traces;
  qnError::getInstance()->clear();
  EXPECT_EQ(manager->createCameraPerspective("Main_Camera", 60, 1, 1, 10), nullptr);
  EXPECT_EQ(qnError::getInstance()->getCode(), QN_RETURN_CODE_BAD_PARAMETER);
  char description[qnError::DESCRIPTION_SIZE];
  EXPECT_STREQ(qnError::getInstance()->getDescription(description, sizeof(description)),
               "qnCameraMgr: camera [Main_Camera] already exists.");
  EXPECT_EQ(manager->createCameraPerspective("", 60, 1, 1, 10), nullptr);
  EXPECT_EQ(manager->createCameraPerspective(nullptr, 60, 1, 1, 10), nullptr);
  EXPECT_EQ(manager->getNumCameras(), before + 1);

  // Bad projection parameters do not cost the camera: it keeps its defaults.
  qnCamera* flat = manager->createCameraPerspective("flat", 60, 0, 1, 2000);
  ASSERT_NE(flat, nullptr);
  EXPECT_GT(flat->getAspectRatio(), 0.0f);
  EXPECT_TRUE(traces.contains("qnCamera::setProjPerspParams()"));

  EXPECT_EQ(manager->destroyCamera(flat), QN_RETURN_CODE_OK);
  EXPECT_EQ(manager->destroyCamera(flat), QN_RETURN_CODE_BAD_PARAMETER);  // already gone
  EXPECT_EQ(manager->destroyCamera(nullptr), QN_RETURN_CODE_BAD_PARAMETER);
  qnCamera foreign("foreign");
  EXPECT_EQ(manager->destroyCamera(&foreign), QN_RETURN_CODE_BAD_PARAMETER);
  manager->destroyAllCameras();
  EXPECT_EQ(manager->getNumCameras(), 0);
  EXPECT_EQ(manager->getCamera("Main_Camera"), nullptr);
}

// ---------------------------------------------------------------------------
// Timer

class ScriptedTimer : public qnTimer {
 public:
  uint64_t now = 0;

 protected:
  uint64_t _readClockMicroseconds() const override { return now; }
};

TEST(Timer, CountsMicrosecondsSinceResetIn32Bits) {
  ScriptedTimer timer;
  timer.now = 5'000'000'000ull;
  timer.reset();
  timer.now += 1500;
  EXPECT_EQ(timer.getMicroseconds(1, 0), 1500u);
  timer.now += 250;
  EXPECT_EQ(timer.getMicroseconds(1, 0), 1750u);
  // Lap readings count from the previous reading.
  timer.now += 40;
  EXPECT_EQ(timer.getMicroseconds(0, 0), 40u);
  // Restart makes the reading the new reset point.
  timer.now += 10;
  EXPECT_EQ(timer.getMicroseconds(1, 1), 1800u);
  timer.now += 7;
  EXPECT_EQ(timer.getMicroseconds(1, 0), 7u);

  // After 2^32 microseconds (71.6 minutes) the reading wraps, and the
  // frame loop's unsigned difference still gives the true interval.
  timer.reset();
  timer.now += 0xFFFFFF00ull;
  const uint32_t before = timer.getMicroseconds(1, 0);
  timer.now += 0x200;
  const uint32_t after = timer.getMicroseconds(1, 0);
  EXPECT_EQ(before, 0xFFFFFF00u);
  EXPECT_EQ(after, 0x100u);
  EXPECT_EQ(static_cast<uint32_t>(after - before), 0x200u);
  // A clock that steps back reads as no time.
  timer.now -= 0x10000;
  EXPECT_EQ(timer.getMicroseconds(0, 0), 0u);
}

TEST(Timer, FollowsTheRealClock) {
  qnTimer timer;
  timer.reset();
  const uint32_t start = timer.getMicroseconds(1, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint32_t later = timer.getMicroseconds(1, 0);
  EXPECT_LT(start, 20'000u);
  EXPECT_GE(later - start, 20'000u);
  EXPECT_LT(later - start, 5'000'000u);
}
