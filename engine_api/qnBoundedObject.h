// qnBoundedObject: what the camera needs from an object to cull it. Scene
// objects implement it; the camera never has to know what kind of object it
// is testing.
#pragma once

#include "qnConfig.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

class QN_API qnBoundedObject {
 public:
  virtual ~qnBoundedObject() = default;

  // Fills `box` with an axis-aligned box in world space (centre and full
  // size) that encloses the object as it is placed now, and returns true.
  // Returns false when the object has no bounds to give (nothing built yet):
  // the camera then keeps the object, since it cannot prove it invisible.
  virtual bool getWorldBoundingBox(qnBoundingBox* box) const = 0;
};

}  // namespace Quarnel_nsp
