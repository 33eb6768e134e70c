// qnQuaternion: an orientation as a unit quaternion (x, y, z, w), w the
// scalar part. The four floats are laid out like a qnVector4 so an
// orientation can be copied into a vector array and sent to a shader as it
// is; toMatrix builds the very matrix the instancing shaders build from those
// four values, so CPU-placed and GPU-placed instances agree.
//
// Conventions (right-handed, as GL):
// - Angles are in degrees, like every angle the engine takes.
// - A positive angle about an axis turns counter-clockwise when the axis
//   points at the viewer: +90 about x takes +y to +z, about y takes +z to +x,
//   about z takes +x to +y.
// - a * b is the rotation b followed by the rotation a.
#pragma once

#include <cmath>

#include "qnConfig.h"
#include "qnMatrix4.h"
#include "qnRecordBasics.h"

namespace Quarnel_nsp {

class QN_API qnQuaternion {
 public:
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_z = 0.0f;
  float m_w = 1.0f;

  // The identity orientation.
  qnQuaternion() = default;
  qnQuaternion(float x, float y, float z, float w) : m_x(x), m_y(y), m_z(z), m_w(w) {}

  void set(float x, float y, float z, float w) {
    m_x = x;
    m_y = y;
    m_z = z;
    m_w = w;
  }

  // Fills this quaternion from three angles in degrees: the turn about the
  // fixed x axis is applied first, then about y, then about z
  // (R = Rz * Ry * Rx). Returns *this.
  qnQuaternion& EulerAnglesToQuaternion(float x, float y, float z);

  // Fills this quaternion with a turn of `degrees` about `axis` (x, y, z;
  // need not be unit length). A zero or non-finite axis gives the identity
  // and a warning trace. Returns *this.
  qnQuaternion& fromAxisAngle(const qnVector4& axis, float degrees);

  qnQuaternion operator*(const qnQuaternion& other) const;

  qnQuaternion conjugate() const { return qnQuaternion(-m_x, -m_y, -m_z, m_w); }
  float length() const { return std::sqrt(m_x * m_x + m_y * m_y + m_z * m_z + m_w * m_w); }
  // Scales to unit length; false (and unchanged) when the length is zero or
  // not finite, since such a quaternion is no orientation. Inline: the
  // tripod normalises every orientation it is given, once per instance in
  // the demo's culled mode.
  bool normalize() {
    const float l = length();
    if (!(l > 1e-20f) || !std::isfinite(l)) return false;
    const float inverse = 1.0f / l;
    set(m_x * inverse, m_y * inverse, m_z * inverse, m_w * inverse);
    return true;
  }

  // The direction or point v turned by this orientation (x, y, z; w kept).
  qnVector4 rotate(const qnVector4& v) const;

  // Rotation matrix of a unit quaternion, column-major, no translation.
  void toMatrix(qnMatrix4* out) const;
  qnMatrix4 toMatrix() const;

  qnVector4 asVector4() const { return qnVector4(m_x, m_y, m_z, m_w); }
};
static_assert(sizeof(qnQuaternion) == sizeof(qnVector4), "an orientation fills one 4-float vector slot");

}  // namespace Quarnel_nsp
