// InstancingDemo: the one application object of the instancing benchmark.
// It brings the engine up on a window, builds the scene (planet, ring,
// ground, sky), draws frames in one of six ways of submitting the ring, and
// steers the orbit camera.
//
// Threads: init, renderFrame and shutdown run on the render thread, which
// owns the GL context. The input handlers (onResize, onMouse..., onModeKey,
// setFlag) may be called from the UI thread: flags are atomic, and resize,
// mouse and wheel input is queued and applied at the start of the next
// frame, so engine objects are only ever touched by the render thread.
// Input is taken from the moment init begins: a resize is kept (the latest
// wins) until the camera exists, mouse and wheel input counts once it does.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "CameraControl.h"
#include "demo_logic.h"
#include "platform/win32_api.h"
#include "qnRecords.h"

namespace Quarnel_nsp {
class qnRenderWindow;
class qnScene;
class qnCamera;
class qnSkybox;
class qnGrid;
class qnGpuShader;
class qnMesh;
}  // namespace Quarnel_nsp

class InstancingDemo {
 public:
  // The two build constants of a configuration.
  InstancingDemo(int ringSubdivisions, int ringInstances);
  // The configuration this program was built for.
  InstancingDemo();

  // 0 on success; 1 on failure, the reason already shown with showErrorBox.
  int init(HWND window, int width, int height);
  void shutdown();
  // One frame; nothing unless the demo is running.
  void renderFrame(float seconds);

  void onResize(int width, int height);
  void onMouseMove(WPARAM keys, int x, int y);
  void onLeftButtonDown(int x, int y);
  void onLeftButtonUp();
  void onMouseWheel(WPARAM wParam);

  // The flag array: 0 running, 2 left button, 3 coasting, 8..13 modes F1..F6,
  // 14..17 movement keys. Indices above 18 are ignored / read as 0.
  void setFlag(int index, int value) { m_flags.set(index, value); }
  int getFlag(int index) const { return m_flags.get(index); }
  // Selects mode 0..5 (F1..F6): its flag set, the other five cleared.
  void selectMode(int mode) { m_flags.selectMode(mode); }
  // The key of mode 0..5 (F1..F6): selects it, except that the two
  // hardware-instancing modes are refused with an error box on a controller
  // without hardware instancing (the running mode stays). Whether the
  // controller has it is decided during bring-up: a key that comes before
  // is held, and the latest one held is applied on the render thread as
  // soon as the decision is made (a bring-up that fails drops it).
  void onModeKey(int mode);
  static constexpr int FLAG_MODE_F1 = demo::FLAG_MODE_F1;

  // 1 with hardware instancing, 0 without, -1 while bring-up has not decided.
  int hwInstancingAvailable() const { return m_hwInstancingAvailable.load(); }

  // The overlay starts higher while the desktop runs in the demo's
  // full-screen mode; the shell tells the demo when that is the case.
  void setFullscreenActive(int active) { m_fullscreenActive.store(active); }
  // The frame rate the shell measured (frames per second of its last counting
  // window, 0 before the first), shown by the overlay.
  void setFramesPerSecond(double framesPerSecond) { m_framesPerSecond.store(framesPerSecond); }

  // For the benchmark runner and tests.
  // With 0 the frame draws only the ring (no sky, planet, ground or
  // overlay): the GL work the raw-GL baseline issues. 1 (the default) is
  // the demo's full frame.
  void setSceneDrawn(int drawn) { m_sceneDrawn.store(drawn); }
  int ringSubdivisions() const { return m_ringSubdivisions; }
  int ringInstances() const { return m_ringInstances; }
  // Draw calls the ring took in the last frame (the overlay's figure).
  int lastRenderCalls() const { return m_lastRenderCalls.load(); }
  // The overlay's lines of the last frame that drew it (render thread).
  const std::vector<demo::HudLine>& hudLines() const { return m_hudLines; }
  const demo::RingData& ringData() const { return m_ring; }
  Quarnel_nsp::qnMesh* ringElement() const { return m_pSphereSat; }
  Quarnel_nsp::qnCamera* activeCamera() const;
  Quarnel_nsp::qnScene* scene() const { return m_pScene; }
  demo::CameraControl& cameraControl() { return m_cameraControl; }
  // Told right before and right after the ring is drawn, on the render
  // thread, so that the benchmark runner can time the ring's work alone.
  class RingProbe {
   public:
    virtual ~RingProbe() = default;
    virtual void ringBegins() = 0;
    virtual void ringEnds() = 0;
  };
  void setRingProbe(RingProbe* probe) { m_pRingProbe = probe; }

 private:
  InstancingDemo(const InstancingDemo&) = delete;
  InstancingDemo& operator=(const InstancingDemo&) = delete;

  int startupEngine(HWND window, int width, int height);
  // A failed start: the engine shut down with everything it made, input closed.
  void _abandonStart();
  void _closeInput();
  void initLights();
  int createShaders();
  void createCamera();
  void createSkybox();
  void createGrid();
  void createMaterials();
  void createMeshes();
  void resetCamera();

  int loadShaderSource(int resourceId, char* buffer);
  Quarnel_nsp::qnGpuShader* createGpuShader(const char* name, const char* vertexText, const char* pixelText,
                                            bool quiet);
  int buildEffect(Quarnel_nsp::qnGpuShader** effect, const char* name, int vertexId, int pixelId, bool lit,
                  bool quiet);

  // Frame parts.
  void drainInput();
  void pollKeyboard(float seconds);
  void applyCameraInertia(float seconds);
  void prepareRingElement();
  void releaseRingElement();
  // The key's effect: the mode selected, or the error box.
  void _applyModeKey(int mode);
  // Publishes the bring-up's decision on hardware instancing and applies
  // the mode key held until then.
  void _decideHwInstancing(int available);
  int drawRing(int mode, float seconds);
  void drawHud(int mode, int renderCalls);

  struct InputEvent {
    enum Kind { MOUSE_MOVE, BUTTON_DOWN, BUTTON_UP, WHEEL } kind;
    uintptr_t wParam;
    int x;
    int y;
  };
  void queueInput(const InputEvent& event);

  const int m_ringSubdivisions;
  const int m_ringInstances;

  // -1 until bring-up decides. The UI thread stores a mode key in
  // m_pendingModeKey before it looks here, the render thread publishes the
  // decision before it looks there, and both take the key with an exchange:
  // whichever comes second applies it, exactly once.
  std::atomic<int> m_hwInstancingAvailable{-1};
  std::atomic<int> m_pendingModeKey{-1};
  // Render thread, during bring-up: the decision being made.
  int m_hwInstancingFound = 0;
  std::atomic<int> m_sceneDrawn{1};
  demo::DemoFlags m_flags;
  Quarnel_nsp::qnRenderWindow* m_pRenderWindow = nullptr;
  int m_width = 0;
  int m_height = 0;
  Quarnel_nsp::qnScene* m_pScene = nullptr;
  Quarnel_nsp::qnCamera* m_pCamera = nullptr;
  float m_fieldOfView = 70.0f;
  int m_classifyPending = 0;
  Quarnel_nsp::qnVector4 m_lightPositions[2];
  Quarnel_nsp::qnVector4 m_lightDiffuse[2];
  Quarnel_nsp::qnSkybox* m_pSkybox = nullptr;
  Quarnel_nsp::qnGrid* m_pGrid = nullptr;
  Quarnel_nsp::qnGpuShader* m_pEffectGI = nullptr;
  Quarnel_nsp::qnGpuShader* m_pEffectGIv2 = nullptr;
  Quarnel_nsp::qnGpuShader* m_pEffect7 = nullptr;
  Quarnel_nsp::qnGpuShader* m_pEffect7v2 = nullptr;
  Quarnel_nsp::qnGpuShader* m_pPseudoInstancing = nullptr;
  Quarnel_nsp::qnGpuShader* m_pRingShader = nullptr;
  Quarnel_nsp::qnMesh* m_pSphere = nullptr;
  Quarnel_nsp::qnMesh* m_pSphereSat = nullptr;
  Quarnel_nsp::qnMesh* m_pMeshPlane = nullptr;
  demo::RingData m_ring;
  Quarnel_nsp::qnFont m_font;
  demo::CameraControl m_cameraControl;

  // Set during bring-up: the controller reports instanced drawing but the
  // GPU database does not vouch for it, so the instancing effects decide.
  bool m_hwInstancingCandidate = false;
  std::atomic<int> m_fullscreenActive{0};
  std::atomic<int> m_lastRenderCalls{0};
  std::atomic<double> m_framesPerSecond{0.0};
  RingProbe* m_pRingProbe = nullptr;
  float m_frameSeconds = 0.0f;
  std::vector<demo::HudLine> m_hudLines;

  enum InputStage { INPUT_CLOSED, INPUT_RESIZE_ONLY, INPUT_OPEN };
  std::atomic<int> m_inputStage{INPUT_CLOSED};
  std::mutex m_inputMutex;
  std::vector<InputEvent> m_inputQueue;
  bool m_resizePending = false;
  int m_pendingWidth = 0;
  int m_pendingHeight = 0;

  std::vector<char> m_vertexText;
  std::vector<char> m_pixelText;
};
extern InstancingDemo g_demo;
