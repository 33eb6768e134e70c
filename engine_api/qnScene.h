// qnScene: a named set of scene objects and cameras with a background
// colour; it drives the objects' update and sets up each frame's rendering
// from a camera. qnSceneMgr makes and keeps the scenes by name.
//
// The scene does not own its objects or cameras: meshes, skyboxes and grids
// belong to the engine (Quarnel) and cameras to qnCameraMgr.
#pragma once

#include <string>
#include <vector>

#include "qnCamera.h"
#include "qnConfig.h"
#include "qnNamedRegistry.h"
#include "qnEnums.h"
#include "qnRecords.h"
#include "qnSceneObject.h"

namespace Quarnel_nsp {

class QN_API qnScene {
 public:
  explicit qnScene(const char* name);
  virtual ~qnScene();

  virtual const char* getName() const { return m_name.c_str(); }

  virtual void setBkgColor(float r, float g, float b, float a);
  virtual void setBkgColor(const qnVector4& color) { setBkgColor(color.m_x, color.m_y, color.m_z, color.m_w); }
  virtual qnVector4 getBkgColor() const { return m_bkgColor; }

  // Scene states share the numbering of object states; the scene knows
  // QN_OBJECT_STATE_CLEAR_COLOR_BUFFER (50). Others are refused with a trace.
  virtual void setObjectState(int state, QN_BOOLEAN value);
  virtual QN_BOOLEAN getObjectState(int state) const;

  // Adds an object (once; again is ignored). The first camera added becomes
  // the active camera.
  virtual void addObject(qnSceneObject* object);
  virtual void addObject(qnCamera* camera);
  // Takes the object or camera out of the scene (an active camera removed
  // leaves none active).
  virtual void removeObject(qnSceneObject* object);
  virtual void removeObject(qnCamera* camera);
  virtual int getNumObjects() const { return static_cast<int>(m_objects.size()); }

  virtual qnCamera* getActiveCamera() const { return m_pActiveCamera; }
  // Only a camera of the scene can become active; others are refused.
  virtual void setActiveCamera(qnCamera* camera);

  // Advances every object by `seconds` (automatic spin) and refreshes their
  // transforms and bounds.
  virtual void update(float seconds);

  // Starts a frame seen from `camera` (null: the active camera): the
  // camera's viewport (the whole render window when the camera has none),
  // projection and view go to the renderer, so that
  // loadModelMatrix draws in the camera's view and shaders read its
  // projection; the colour buffer is cleared with the background colour
  // when QN_OBJECT_STATE_CLEAR_COLOR_BUFFER is set. Does nothing without a
  // renderer, a current render window or a camera.
  virtual void beginRender(qnCamera* camera);
  // Ends the frame: back to the fixed-function pipeline and the bare view;
  // `flush` TRUE also hands the queued GL work to the driver.
  virtual void endRender(QN_BOOLEAN flush);
  // The camera of the frame begun, null outside beginRender/endRender.
  virtual qnCamera* getRenderCamera() const { return m_pRenderCamera; }

 private:
  qnScene(const qnScene&) = delete;
  qnScene& operator=(const qnScene&) = delete;

  std::string m_name;
  qnVector4 m_bkgColor;
  bool m_clearColorBuffer;
  std::vector<qnSceneObject*> m_objects;
  std::vector<qnCamera*> m_cameras;
  qnCamera* m_pActiveCamera;
  qnCamera* m_pRenderCamera;
};

class QN_API qnSceneMgr {
 public:
  static qnSceneMgr* getInstance();

  // Null, with the last error set, for a missing name or one in use; the
  // names, reports and refusals of all managers are qnNamedRegistry's.
  virtual qnScene* createScene(const char* name);
  virtual qnScene* getScene(const char* name) const;
  virtual int getNumScenes() const { return m_scenes.size(); }
  // QN_RETURN_CODE_BAD_PARAMETER, with the last error set, for a scene this
  // manager does not hold.
  virtual QN_RETURN_CODE destroyScene(qnScene* scene);
  virtual void destroyAllScenes();

  // An object being deleted leaves every scene.
  void _forgetObject(qnSceneObject* object);
  void _forgetCamera(qnCamera* camera);

 protected:
  qnSceneMgr();
  virtual ~qnSceneMgr();

 private:
  qnNamedRegistry<qnScene> m_scenes{"qnSceneMgr", "scene", "scenes"};
};

}  // namespace Quarnel_nsp
