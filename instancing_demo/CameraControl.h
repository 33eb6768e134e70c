// The orbit camera: drag to turn round the target, Ctrl-drag to strafe,
// release to coast, wheel and keys to move. It acts on whatever camera it is
// given (the scene's active one) and does nothing without one, so it runs the
// same on a real scene and on a bare qnCamera in a test.
#pragma once

#include <cstdint>

#include "demo_logic.h"
#include "qnCamera.h"

namespace demo {

class CameraControl {
 public:
  // Virtual-key codes of the movement keys (the Windows values).
  static constexpr int KEY_LEFT = 0x25, KEY_UP = 0x26, KEY_RIGHT = 0x27, KEY_DOWN = 0x28;

  uint8_t keyState[256] = {};
  float moveSpeed = 50.0f;
  float strafeSpeed = 1.0f;
  float wheelSpeed = 5.0f;
  float orbitYaw = 90.0f;
  float orbitPitch = 20.0f;
  float yawSpeed = 0.0f;
  float pitchSpeed = 0.0f;
  qnVector4 orbitTarget = qnVector4(0.0f, 0.0f, 0.0f, 1.0f);
  int lastOrbitMouse[2] = {0, 0};
  int lastStrafeMouse[2] = {0, 0};

  // Viewport and projection for a w x h window, the start view, the orbit
  // reset and the first placement on it.
  void resetCamera(Quarnel_nsp::qnCamera* camera, int width, int height, float fieldOfView);
  static void applyResize(Quarnel_nsp::qnCamera* camera, int width, int height, float fieldOfView);

  void placeCameraOnOrbit(Quarnel_nsp::qnCamera* camera, const qnVector4& target, float pitch, float yaw);
  void moveCamera(Quarnel_nsp::qnCamera* camera, float amount);
  void strafeCamera(Quarnel_nsp::qnCamera* camera, float dx, float dy);

  // Reads keyState (already filled for this frame) into the movement flags,
  // moves, and clears the flags.
  void applyKeys(Quarnel_nsp::qnCamera* camera, DemoFlags* flags, float seconds);
  void applyCameraInertia(Quarnel_nsp::qnCamera* camera, DemoFlags* flags, float seconds);

  void onLeftButtonDown(DemoFlags* flags, int x, int y);
  void onLeftButtonUp(DemoFlags* flags);
  void onMouseMove(Quarnel_nsp::qnCamera* camera, DemoFlags* flags, bool control, int x, int y);
  void onMouseWheel(Quarnel_nsp::qnCamera* camera, uintptr_t wParam);

 private:
  void _strafeDrag(Quarnel_nsp::qnCamera* camera, int x, int y);
  void _orbitDrag(Quarnel_nsp::qnCamera* camera, int x, int y);
  bool _keyDown(int key) const { return (keyState[key & 0xff] & 0x80) != 0; }
};

}  // namespace demo
