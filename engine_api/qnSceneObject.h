// qnSceneObject: what every object a scene holds has in common: a name, a
// tripod that places it, a set of numbered object states and the update /
// render pair the frame drives. It also gives the camera its world bounds.
#pragma once

#include <string>

#include "qnBoundedObject.h"
#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecords.h"
#include "qnTripod.h"

// Numbered switches of a scene object (setObjectState / getObjectState).
// The numbers are part of what callers pass, so they never change. Every
// state starts FALSE; a number not listed here is refused with a trace.
enum QN_OBJECT_STATE : int {
  // Background object: drawn with depth test and depth writes off, so that
  // everything drawn after it lies in front of it (the skybox).
  QN_OBJECT_STATE_BACKGROUND = 5,
  // render() first asks the scene's active camera whether the object's world
  // bounds touch its frustum and draws nothing when they do not.
  QN_OBJECT_STATE_FRUSTUM_CULLING = 9,
  // render() also outlines the object's world bounding box (a debugging aid).
  QN_OBJECT_STATE_SHOW_BOUNDING_BOX = 18,
  // render() also draws the object's local axes (a debugging aid).
  QN_OBJECT_STATE_SHOW_AXES = 19,
  // update() turns the object by its automatic spin angles (degrees per
  // second about its own x, y and z axes).
  QN_OBJECT_STATE_AUTO_SPIN = 22,
  // On a scene: beginRender clears the colour buffer with the scene's
  // background colour (without it the colour buffer is left alone).
  QN_OBJECT_STATE_CLEAR_COLOR_BUFFER = 50
};

namespace Quarnel_nsp {

class qnScene;

class QN_API qnSceneObject : public qnBoundedObject {
 public:
  explicit qnSceneObject(const char* name);
  ~qnSceneObject() override;

  virtual const char* getName() const { return m_name.c_str(); }
  virtual qnTripod* getTripod() { return &m_tripod; }

  // Unknown states are refused with a warning trace (and read as FALSE).
  virtual void setObjectState(int state, QN_BOOLEAN value);
  virtual QN_BOOLEAN getObjectState(int state) const;

  // Degrees per second about the object's own x, y, z axes, applied by
  // update() while QN_OBJECT_STATE_AUTO_SPIN is set.
  virtual void setAutoSpinAngles(float x, float y, float z);

  // Advances the object by `seconds` (automatic spin) and brings its tripod
  // and world bounds up to date; update(0) only refreshes them.
  virtual void update(float seconds);

  // Draws the object through the renderer; does nothing without a renderer
  // or when culled (QN_OBJECT_STATE_FRUSTUM_CULLING).
  virtual void render(float seconds);

  // World bounds from the local bounds and the tripod; false before the
  // object has any geometry.
  bool getWorldBoundingBox(qnBoundingBox* box) const override;

  // The scene the object was added to (null when none); the scene sets it.
  qnScene* getScene() const { return m_pScene; }
  void _setScene(qnScene* scene) { m_pScene = scene; }

  static bool isKnownObjectState(int state);

 protected:
  // What render() draws once the object is not culled.
  virtual void _draw(float seconds) = 0;
  // Local bounds; the default has none.
  virtual bool _getLocalBoundingBox(qnBoundingBox* /*box*/) const { return false; }

  std::string m_name;
  qnTripod m_tripod;
  qnVector4 m_autoSpinAngles;
  qnScene* m_pScene;

 private:
  qnSceneObject(const qnSceneObject&) = delete;
  qnSceneObject& operator=(const qnSceneObject&) = delete;

  bool m_states[64];
};

}  // namespace Quarnel_nsp
