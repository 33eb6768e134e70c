// Arithmetic on qnVector4 for the engine's maths and its callers.
//
// The record stays four plain floats; the operations live here so that code
// which only passes vectors around does not pay for them.
//
// Conventions:
// - +, - and scalar * act on all four components. With w = 1 for points and
//   w = 0 for directions this is affine arithmetic: point - point is a
//   direction, point + direction a point, direction * s a direction.
// - The geometric helpers (dot3, cross3, length3, normalize3, distance3) read
//   x, y, z only; the directions they return have w = 0.
#pragma once

#include <cmath>

#include "qnRecordBasics.h"

namespace Quarnel_nsp {

inline qnVector4 operator+(const qnVector4& a, const qnVector4& b) {
  return qnVector4(a.m_x + b.m_x, a.m_y + b.m_y, a.m_z + b.m_z, a.m_w + b.m_w);
}

inline qnVector4 operator-(const qnVector4& a, const qnVector4& b) {
  return qnVector4(a.m_x - b.m_x, a.m_y - b.m_y, a.m_z - b.m_z, a.m_w - b.m_w);
}

inline qnVector4 operator-(const qnVector4& a) { return qnVector4(-a.m_x, -a.m_y, -a.m_z, -a.m_w); }

inline qnVector4 operator*(const qnVector4& a, float s) {
  return qnVector4(a.m_x * s, a.m_y * s, a.m_z * s, a.m_w * s);
}

inline qnVector4 operator*(float s, const qnVector4& a) { return a * s; }

inline qnVector4& operator+=(qnVector4& a, const qnVector4& b) { return a = a + b; }

inline qnVector4& operator-=(qnVector4& a, const qnVector4& b) { return a = a - b; }

inline float dot3(const qnVector4& a, const qnVector4& b) { return a.m_x * b.m_x + a.m_y * b.m_y + a.m_z * b.m_z; }

inline qnVector4 cross3(const qnVector4& a, const qnVector4& b) {
  return qnVector4(a.m_y * b.m_z - a.m_z * b.m_y, a.m_z * b.m_x - a.m_x * b.m_z, a.m_x * b.m_y - a.m_y * b.m_x, 0.0f);
}

inline float length3(const qnVector4& a) { return std::sqrt(dot3(a, a)); }

inline float distance3(const qnVector4& a, const qnVector4& b) {
  return length3(qnVector4(a.m_x - b.m_x, a.m_y - b.m_y, a.m_z - b.m_z, 0.0f));
}

// The unit direction of a, or the zero direction when a is too short to have
// one: callers test the result instead of dividing by zero.
inline qnVector4 normalize3(const qnVector4& a) {
  const float length = length3(a);
  if (!(length > 1e-20f)) return qnVector4(0.0f, 0.0f, 0.0f, 0.0f);
  const float inverse = 1.0f / length;
  return qnVector4(a.m_x * inverse, a.m_y * inverse, a.m_z * inverse, 0.0f);
}

inline bool isFinite3(const qnVector4& a) {
  return std::isfinite(a.m_x) && std::isfinite(a.m_y) && std::isfinite(a.m_z);
}

}  // namespace Quarnel_nsp
