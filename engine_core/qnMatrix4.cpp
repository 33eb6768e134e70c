/*
 * Builds identity and perspective matrices and multiplies them with each other and with vectors.
 * Elements are reached by row and column and vectors stand on the right, so in a * b the transform
 * b acts first.
 */
#include "qnMatrix4.h"

#include <cmath>

namespace Quarnel_nsp {

qnMatrix4::qnMatrix4() : m_data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

qnMatrix4 qnMatrix4::perspective(float fovyDegrees, float aspect, float zNear, float zFar) {
  const double halfAngle = fovyDegrees * (3.14159265358979323846 / 360.0);
  const double f = std::cos(halfAngle) / std::sin(halfAngle);
  const double depth = static_cast<double>(zNear) - zFar;
  qnMatrix4 m;
  m.at(0, 0) = static_cast<float>(f / aspect);
  m.at(1, 1) = static_cast<float>(f);
  // Maps z = -zNear to -1 and z = -zFar to 1 after division by w = -z. With planes 1 and 3 this
  // row is -2, -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
  m.at(2, 2) = static_cast<float>((static_cast<double>(zFar) + zNear) / depth);
  m.at(2, 3) = static_cast<float>(2.0 * zFar * zNear / depth);
  m.at(3, 2) = -1.0f;
  m.at(3, 3) = 0.0f;
  return m;
}

qnMatrix4 qnMatrix4::operator*(const qnMatrix4& other) const {
  qnMatrix4 result;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += at(row, k) * other.at(k, column);
      result.at(row, column) = sum;
    }
  }
  return result;
}

qnVector4 qnMatrix4::transform(const qnVector4& v) const {
  const float in[4] = {v.m_x, v.m_y, v.m_z, v.m_w};
  float out[4];
  for (int row = 0; row < 4; ++row)
    out[row] = at(row, 0) * in[0] + at(row, 1) * in[1] + at(row, 2) * in[2] + at(row, 3) * in[3];
  return qnVector4(out[0], out[1], out[2], out[3]);
}

}  // namespace Quarnel_nsp
