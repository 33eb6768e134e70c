#include "qnTripod.h"

#include <cfloat>
#include <cmath>

#include "qnTraceMgr.h"
#include "qnVectorOps.h"

namespace Quarnel_nsp {

qnTripod::qnTripod() : m_position(0.0f, 0.0f, 0.0f, 1.0f), m_dirty(true) {}

void qnTripod::setPosition(const qnVector4& position) {
  if (!isFinite3(position)) {
    qnTraceMgr::getInstance()->logTrace(
        QN_TRACE_LEVEL_WARNING, "qnTripod::setPosition(): position (%g, %g, %g) is not finite; kept (%g, %g, %g).",
        position.m_x, position.m_y, position.m_z, m_position.m_x, m_position.m_y, m_position.m_z);
    return;
  }
  m_position.set(position.m_x, position.m_y, position.m_z, 1.0f);
  m_dirty = true;
}

void qnTripod::setOrientation(const qnQuaternion& orientation) {
  // Callers on the per-object path pass unit quaternions (the demo's ring, ten
  // thousand a frame): one within float rounding of unit length is kept as
  // given, and only the others pay for the square root and the division.
  const float squared = orientation.m_x * orientation.m_x + orientation.m_y * orientation.m_y +
                        orientation.m_z * orientation.m_z + orientation.m_w * orientation.m_w;
  if (std::fabs(squared - 1.0f) <= 4.0f * FLT_EPSILON) {
    m_orientation = orientation;
    m_dirty = true;
    return;
  }
  qnQuaternion unit = orientation;
  if (!unit.normalize()) {
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                        "qnTripod::setOrientation(): (%g, %g, %g, %g) is no orientation; the previous "
                                        "one is kept.",
                                        orientation.m_x, orientation.m_y, orientation.m_z, orientation.m_w);
    return;
  }
  m_orientation = unit;
  m_dirty = true;
}

void qnTripod::pitch(float degrees, int space) { rotate(qnVector4(1.0f, 0.0f, 0.0f, 0.0f), degrees, space); }

void qnTripod::yaw(float degrees, int space) { rotate(qnVector4(0.0f, 1.0f, 0.0f, 0.0f), degrees, space); }

void qnTripod::roll(float degrees, int space) { rotate(qnVector4(0.0f, 0.0f, 1.0f, 0.0f), degrees, space); }

void qnTripod::rotate(const qnVector4& axis, float degrees, int space) {
  if (space != QN_TRANSFORM_SPACE_LOCAL && space != QN_TRANSFORM_SPACE_PARENT && space != QN_TRANSFORM_SPACE_WORLD) {
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING,
                                        "qnTripod::rotate(): unknown transform space %d; no turn.", space);
    return;
  }
  if (!std::isfinite(degrees)) {
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTripod::rotate(): angle %g is not finite; no turn.",
                                        degrees);
    return;
  }
  qnQuaternion turn;
  turn.fromAxisAngle(axis, degrees);
  // A local turn happens before the present orientation (about the turned
  // axes); a parent or world turn after it (about the fixed axes).
  qnQuaternion turned = space == QN_TRANSFORM_SPACE_LOCAL ? m_orientation * turn : turn * m_orientation;
  // Renormalising keeps many small turns from drifting off unit length.
  if (turned.normalize()) {
    m_orientation = turned;
    m_dirty = true;
  }
}

void qnTripod::_refresh() const {
  m_orientation.toMatrix(&m_absoluteTransform);
  m_absoluteTransform.m_data[12] = m_position.m_x;
  m_absoluteTransform.m_data[13] = m_position.m_y;
  m_absoluteTransform.m_data[14] = m_position.m_z;
  m_dirty = false;
}

}  // namespace Quarnel_nsp
