// qnTripod: where a scene object stands and how it is turned. Its absolute
// transform is the model matrix the renderer's loadModelMatrix takes:
// translation by the position times the rotation of the orientation, so a
// point p of the object lands at position + orientation.rotate(p).
//
// A tripod has no parent yet, so its parent space and world space are the
// same and its absolute transform is its own.
#pragma once

#include "qnConfig.h"
#include "qnMatrix4.h"
#include "qnQuaternion.h"
#include "qnRecordBasics.h"

// Frame a tripod turn is expressed in. Values not fixed by the engine.
enum QN_TRANSFORM_SPACE : int {
  QN_TRANSFORM_SPACE_LOCAL = 0,   // about the tripod's own (already turned) axes
  QN_TRANSFORM_SPACE_PARENT = 1,  // about the parent's axes
  QN_TRANSFORM_SPACE_WORLD = 2    // about the world axes
};

namespace Quarnel_nsp {

class QN_API qnTripod {
 public:
  qnTripod();

  // Only x, y and z are taken; the tripod's position is always a point (w = 1).
  // A non-finite position is refused with a warning trace.
  void setPosition(const qnVector4& position);
  void setPosition(float x, float y, float z) { setPosition(qnVector4(x, y, z, 1.0f)); }
  qnVector4 getPosition() const { return m_position; }

  // The orientation is stored at unit length; a zero or non-finite quaternion
  // is refused with a warning trace.
  void setOrientation(const qnQuaternion& orientation);
  qnQuaternion getOrientation() const { return m_orientation; }

  // Turns by `degrees` about the x (pitch), y (yaw) or z (roll) axis, or
  // about any axis, of the given space. An unknown space is refused with a
  // warning trace.
  void pitch(float degrees, int space);
  void yaw(float degrees, int space);
  void roll(float degrees, int space);
  void rotate(const qnVector4& axis, float degrees, int space);

  // Brings the absolute transform up to date with the position and the
  // orientation. Reading the transform does the same when it is stale, so a
  // caller that forgets update still gets the matrix of what it just set.
  void update() {
    if (m_dirty) _refresh();
  }

  // The model matrix: 16 floats, column-major, valid until this tripod
  // changes again.
  const float* getAbsoluteTransform() const {
    if (m_dirty) _refresh();
    return m_absoluteTransform.m_data;
  }

 private:
  // Rebuilds the absolute transform (called when it is stale).
  void _refresh() const;

  qnVector4 m_position;
  qnQuaternion m_orientation;
  mutable qnMatrix4 m_absoluteTransform;
  mutable bool m_dirty;
};

}  // namespace Quarnel_nsp
