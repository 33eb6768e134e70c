/*
 * Builds rotations from Euler angles or an axis with an angle, both in degrees, and combines them,
 * applies them to vectors or turns them into 4x4 matrices. The builders overwrite the object and
 * return it, so a call can be chained into rotate() or toMatrix(). Both consumers assume unit
 * length and do not normalise. In a product a * b, b acts first.
 */
#include "qnQuaternion.h"

#include <cmath>

#include "qnTraceMgr.h"
#include "qnVectorOps.h"

namespace Quarnel_nsp {
namespace {

// Pi / 360 converts and halves in one step, as a quaternion stores half the angle: 90 degrees
// becomes pi / 4.
constexpr float kHalfDegreeInRadians = static_cast<float>(3.14159265358979323846 / 360.0);

}  // namespace

qnQuaternion& qnQuaternion::EulerAnglesToQuaternion(float x, float y, float z) {
  const float cx = std::cos(x * kHalfDegreeInRadians), sx = std::sin(x * kHalfDegreeInRadians);
  const float cy = std::cos(y * kHalfDegreeInRadians), sy = std::sin(y * kHalfDegreeInRadians);
  const float cz = std::cos(z * kHalfDegreeInRadians), sz = std::sin(z * kHalfDegreeInRadians);
  // qz * qy * qx multiplied out: one quaternion per instance and frame, so
  // no intermediate products.
  m_x = sx * cy * cz - cx * sy * sz;
  m_y = cx * sy * cz + sx * cy * sz;
  m_z = cx * cy * sz - sx * sy * cz;
  m_w = cx * cy * cz + sx * sy * sz;
  return *this;
}

qnQuaternion& qnQuaternion::fromAxisAngle(const qnVector4& axis, float degrees) {
  const qnVector4 unit = normalize3(axis);
  // A zero vector has no direction to turn about. Going on would give (0, 0, 0, cos), which is not
  // of unit length in general.
  if (unit.m_x == 0.0f && unit.m_y == 0.0f && unit.m_z == 0.0f) {
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                        "qnQuaternion::fromAxisAngle(): the axis (%g, %g, %g) has no direction; "
                                        "identity used.",
                                        axis.m_x, axis.m_y, axis.m_z);
    set(0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
  }
  const float s = std::sin(degrees * kHalfDegreeInRadians);
  set(unit.m_x * s, unit.m_y * s, unit.m_z * s, std::cos(degrees * kHalfDegreeInRadians));
  return *this;
}

qnQuaternion qnQuaternion::operator*(const qnQuaternion& o) const {
  return qnQuaternion(
      m_w * o.m_x + m_x * o.m_w + m_y * o.m_z - m_z * o.m_y, m_w * o.m_y - m_x * o.m_z + m_y * o.m_w + m_z * o.m_x,
      m_w * o.m_z + m_x * o.m_y - m_y * o.m_x + m_z * o.m_w, m_w * o.m_w - m_x * o.m_x - m_y * o.m_y - m_z * o.m_z);
}

qnVector4 qnQuaternion::rotate(const qnVector4& v) const {
  // v' = v + 2w (q x v) + 2 q x (q x v), the sandwich q v q* without building q*.
  const qnVector4 q(m_x, m_y, m_z, 0.0f);
  const qnVector4 t = cross3(q, v) * 2.0f;
  const qnVector4 r = cross3(q, t);
  return qnVector4(v.m_x + m_w * t.m_x + r.m_x, v.m_y + m_w * t.m_y + r.m_y, v.m_z + m_w * t.m_z + r.m_z, v.m_w);
}

// Column-major, with the translation in m[12] to m[14] left at zero. For 90 degrees about z, m_z
// and m_w are both about 0.7071, so m[0] = 0 and m[1] = 1: the x axis lands on y.
void qnQuaternion::toMatrix(qnMatrix4* out) const {
  if (!out) return;
  const float xx = m_x * m_x, yy = m_y * m_y, zz = m_z * m_z;
  const float xy = m_x * m_y, xz = m_x * m_z, yz = m_y * m_z;
  const float wx = m_w * m_x, wy = m_w * m_y, wz = m_w * m_z;
  float* m = out->m_data;
  m[0] = 1.0f - 2.0f * (yy + zz);
  m[1] = 2.0f * (xy + wz);
  m[2] = 2.0f * (xz - wy);
  m[3] = 0.0f;
  m[4] = 2.0f * (xy - wz);
  m[5] = 1.0f - 2.0f * (xx + zz);
  m[6] = 2.0f * (yz + wx);
  m[7] = 0.0f;
  m[8] = 2.0f * (xz + wy);
  m[9] = 2.0f * (yz - wx);
  m[10] = 1.0f - 2.0f * (xx + yy);
  m[11] = 0.0f;
  m[12] = 0.0f;
  m[13] = 0.0f;
  m[14] = 0.0f;
  m[15] = 1.0f;
}

qnMatrix4 qnQuaternion::toMatrix() const {
  qnMatrix4 m;
  toMatrix(&m);
  return m;
}

}  // namespace Quarnel_nsp
