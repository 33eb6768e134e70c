// qnGrid: a reference grid of lines in the x-z plane around its tripod's
// position, a help for finding one's way in a scene.
#pragma once

#include "qnConfig.h"
#include "qnRecords.h"
#include "qnSceneObject.h"

namespace Quarnel_nsp {

class QN_API qnGrid : public qnSceneObject {
 public:
  explicit qnGrid(const char* name);
  ~qnGrid() override;

  // Extent along x and z (default 100 by 100); values that are not
  // positive are refused with a trace.
  virtual void setSize(float width, float depth);
  // Cells along each side (default 10, at least 1 and at most 1000).
  virtual void setNumberOfSubdivisions(int subdivisions);
  virtual void setColor(float r, float g, float b, float a);

  float getWidth() const { return m_width; }
  float getDepth() const { return m_depth; }
  int getNumberOfSubdivisions() const { return m_subdivisions; }
  // Lines drawn: one more than the subdivisions in each direction.
  int getNumLines() const { return 2 * (m_subdivisions + 1); }

 protected:
  void _draw(float seconds) override;
  bool _getLocalBoundingBox(qnBoundingBox* box) const override;

 private:
  float m_width;
  float m_depth;
  int m_subdivisions;
  qnVector4 m_color;
};

}  // namespace Quarnel_nsp
