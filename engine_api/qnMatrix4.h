// qnMatrix4: a 4x4 float matrix stored the way GL takes it, column-major, so
// ptr() can go straight to the renderer's loadModelMatrix / setViewMatrix and
// to setUniformMatrix4fv. Element (row r, column c) is m_data[c * 4 + r]; the
// translation sits in elements 12, 13 and 14. Matrices act on column vectors:
// (A * B) * v applies B first.
#pragma once

#include "qnConfig.h"
#include "qnRecordBasics.h"

namespace Quarnel_nsp {

struct QN_API qnMatrix4 {
  float m_data[16];

  // Identity.
  qnMatrix4();

  static qnMatrix4 identity() { return qnMatrix4(); }

  // The projection gluPerspective builds: vertical field of view in degrees,
  // width / height aspect, positive near and far distances. The caller checks
  // the parameters (qnCamera refuses bad ones).
  static qnMatrix4 perspective(float fovyDegrees, float aspect, float zNear, float zFar);

  float& at(int row, int column) { return m_data[column * 4 + row]; }
  float at(int row, int column) const { return m_data[column * 4 + row]; }

  float* ptr() { return m_data; }
  const float* ptr() const { return m_data; }

  qnMatrix4 operator*(const qnMatrix4& other) const;

  // All four components, w included: a point (w = 1) picks up the
  // translation, a direction (w = 0) does not.
  qnVector4 transform(const qnVector4& v) const;
};
static_assert(sizeof(qnMatrix4) == 16 * sizeof(float), "qnMatrix4 is handed to GL as 16 packed floats");

}  // namespace Quarnel_nsp
