// Quarnel: the engine singleton. It starts the engine (loading the image
// loader), loads and starts the renderer plug-in, makes the render windows,
// the meshes, skyboxes and grids, presents frames, and gives everything back
// at shutdown.
//
// Typical order: startup, initializeRenderer, createRenderWindow and its
// create, setCurrentRenderWindow, startupRenderer, ... frames ...,
// destroyRenderWindow, shutdown.
#pragma once

#include <string>
#include <vector>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

class qnRenderWindow;
class qnMesh;
class qnSkybox;
class qnGrid;
class qnSceneObject;
class qnImageLoader;
class qnPluginLibrary;
class qnRenderer;

class QN_API Quarnel {
 public:
  static Quarnel* getInstance();

  // Starts the engine: relative file names are read from `basePath` (null
  // or "" for the working directory) and the image loader
  // qnImageLoaderFreeImage.qnp is loaded and started. A missing image loader
  // is traced and reported (ERROR) but the engine runs on without images.
  // A second startup without shutdown only changes the base path.
  QN_RETURN_CODE startup(const char* basePath);

  // Loads the renderer plug-in of that type (QN_RENDERER_OPENGL:
  // qnRendererOpenGL.qnp) and makes it the engine's renderer
  // (qnRenderer::getInstance). Returns the type the renderer says it is, or
  // QN_RENDERER_NONE (with the last error set) when none could be made. A
  // renderer already loaded is kept and its type returned.
  QN_RENDERER_TYPE initializeRenderer(QN_RENDERER_TYPE type);

  // A new, not yet created render window (qnRenderWindow::create opens it);
  // null without a renderer.
  qnRenderWindow* createRenderWindow();
  // Gives its context back and deletes it; windows Quarnel did not make are
  // refused (BAD_PARAMETER).
  QN_RETURN_CODE destroyRenderWindow(qnRenderWindow* window);
  // Makes the window's context current for this thread (null: none).
  QN_RETURN_CODE setCurrentRenderWindow(qnRenderWindow* window);
  qnRenderWindow* getCurrentRenderWindow() const { return m_pCurrentWindow; }

  // The renderer's startup on the current render window: probes the driver.
  QN_RETURN_CODE startupRenderer();

  // Presents the current render window's finished frame.
  QN_RETURN_CODE displayCurrentRenderWindow();

  // Scene objects owned by the engine until shutdown (or destroyObject).
  // Null, with the last error set, for a missing name.
  qnMesh* createMesh(const char* name);
  qnSkybox* createSkybox(const char* name);
  qnGrid* createGrid(const char* name);
  QN_RETURN_CODE destroyObject(qnSceneObject* object);

  // Releases everything the engine made (scenes, cameras, objects,
  // materials, effects, textures, render windows), shuts the renderer and
  // the image loader down and unloads them. GPU objects are deleted while a
  // render window is still current; once the windows are gone their
  // contexts took the GPU objects with them.
  QN_RETURN_CODE shutdown();

  // --- for the engine's own objects -----------------------------------------
  qnImageLoader* getImageLoader() const;
  qnRenderer* getRenderer() const;
  // A renderer and a current render window: GL work may be done now.
  bool canRender() const;
  // `path` as the engine reads it: absolute paths as they are, others under
  // the base path.
  std::string resolvePath(const char* path) const;
  const char* getBasePath() const { return m_basePath.c_str(); }

 private:
  Quarnel();
  ~Quarnel();
  Quarnel(const Quarnel&) = delete;
  Quarnel& operator=(const Quarnel&) = delete;

  template <class T>
  T* _createObject(const char* method, const char* name);

  bool m_started;
  std::string m_basePath;
  qnPluginLibrary* m_pImageLoaderLibrary;
  qnPluginLibrary* m_pRendererLibrary;
  std::vector<qnRenderWindow*> m_windows;
  qnRenderWindow* m_pCurrentWindow;
  std::vector<qnSceneObject*> m_objects;
};

}  // namespace Quarnel_nsp
