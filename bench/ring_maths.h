// The raw-GL ring's arithmetic, written inline as a hand-written GL program
// would have it: column-major matrices, the camera's frustum planes and the
// F1 culling rule. Shared by the raw-GL ring and the per-instance CPU
// benchmark, which sets it against the engine's own F1 work.
#pragma once

#include <cmath>

#include "demo_logic.h"

namespace ringmaths {

using demo::qnVector4;

// --- matrices (column-major, as GL takes them) ------------------------------------
struct Mat4 {
  float m[16];
};

inline Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

inline Mat4 perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  const float f = 1.0f / std::tan(fovYDegrees * 3.14159265f / 360.0f);
  Mat4 r{};
  r.m[0] = f / aspect;
  r.m[5] = f;
  r.m[10] = (zFar + zNear) / (zNear - zFar);
  r.m[11] = -1.0f;
  r.m[14] = 2.0f * zFar * zNear / (zNear - zFar);
  return r;
}

inline Mat4 lookAt(const qnVector4& eye, const qnVector4& target) {
  float f[3] = {target.m_x - eye.m_x, target.m_y - eye.m_y, target.m_z - eye.m_z};
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& v : f) v /= fl;
  const float up[3] = {0.0f, 1.0f, 0.0f};
  float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
  const float sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (float& v : s) v /= sl;
  const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  Mat4 r{};
  r.m[0] = s[0], r.m[4] = s[1], r.m[8] = s[2];
  r.m[1] = u[0], r.m[5] = u[1], r.m[9] = u[2];
  r.m[2] = -f[0], r.m[6] = -f[1], r.m[10] = -f[2];
  r.m[12] = -(s[0] * eye.m_x + s[1] * eye.m_y + s[2] * eye.m_z);
  r.m[13] = -(u[0] * eye.m_x + u[1] * eye.m_y + u[2] * eye.m_z);
  r.m[14] = f[0] * eye.m_x + f[1] * eye.m_y + f[2] * eye.m_z;
  r.m[15] = 1.0f;
  return r;
}

// Rotation of quaternion q with translation p: the matrix the effects build.
inline Mat4 instanceMatrix(const qnVector4& q, const qnVector4& p) {
  const float xx = q.m_x * q.m_x, yy = q.m_y * q.m_y, zz = q.m_z * q.m_z;
  const float xy = q.m_x * q.m_y, xz = q.m_x * q.m_z, yz = q.m_y * q.m_z;
  const float wx = q.m_w * q.m_x, wy = q.m_w * q.m_y, wz = q.m_w * q.m_z;
  return Mat4{{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f, 2.0f * (xy - wz),
               1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f, 2.0f * (xz + wy), 2.0f * (yz - wx),
               1.0f - 2.0f * (xx + yy), 0.0f, p.m_x, p.m_y, p.m_z, 1.0f}};
}

// The six planes of projection x view (Gribb and Hartmann), normalised, for
// a bounding-sphere test like the camera's.
struct Frustum {
  float plane[6][4];
};

inline Frustum frustumPlanes(const Mat4& clip) {
  Frustum fr;
  const float* m = clip.m;
  for (int p = 0; p < 6; ++p) {
    const int axis = p / 2;
    const float sign = (p % 2) ? -1.0f : 1.0f;
    float* pl = fr.plane[p];
    for (int k = 0; k < 4; ++k) pl[k] = m[k * 4 + 3] + sign * m[k * 4 + axis];
    const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
    for (int k = 0; k < 4; ++k) pl[k] /= len;
  }
  return fr;
}

// The culling rule of the demo's F1: the element's vertex bounds, widened by
// a tenth of their size on every side, turned and moved by the instance's
// matrix into a world-axis box (centre and half extents), which is in view
// unless it lies wholly outside one of the planes.
struct Box {
  float centre[3];
  float half[3];
};

inline bool boxInFrustum(const Frustum& fr, const Box& local, const Mat4& model) {
  const float* m = model.m;
  float c[3], h[3];
  for (int row = 0; row < 3; ++row) {
    c[row] = m[12 + row];
    h[row] = 0.0f;
    for (int col = 0; col < 3; ++col) {
      c[row] += m[col * 4 + row] * local.centre[col];
      h[row] += std::fabs(m[col * 4 + row]) * local.half[col];
    }
  }
  for (const auto& pl : fr.plane) {
    const float reach = h[0] * std::fabs(pl[0]) + h[1] * std::fabs(pl[1]) + h[2] * std::fabs(pl[2]);
    if (!(pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3] >= -reach)) return false;
  }
  return true;
}

}  // namespace ringmaths
