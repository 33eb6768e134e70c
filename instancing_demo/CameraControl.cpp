/*
 * Turns window size, mouse, wheel and key input into viewport, projection and view changes on the
 * camera passed in. The orbit is held as a target, a yaw and a pitch: drags and coasting change
 * the angles and placeCameraOnOrbit turns them into a position, while strafing shifts the target.
 * A button press has to come before the moves of a drag, because it stores the mouse position from
 * which the first delta is taken. The speeds of the last orbit move outlive the release and feed
 * the coasting.
 */
#include "CameraControl.h"

#include <cmath>

namespace demo {

using Quarnel_nsp::qnCamera;

void CameraControl::applyResize(qnCamera* camera, int width, int height, float fieldOfView) {
  if (!camera) return;
  camera->setViewport(0, 0, width, height);
  camera->setProjPerspParams(fieldOfView, resizeAspect(width, height), 1.0f, 5000.0f);
}

// The start position has to be set before the orbit placement, because placeCameraOnOrbit works
// from the camera's current position.
void CameraControl::resetCamera(qnCamera* camera, int width, int height, float fieldOfView) {
  if (!camera) return;
  applyResize(camera, width, height, fieldOfView);
  const qnVector4 position(0.0f, 50.0f, 180.0f, 1.0f);
  const qnVector4 target(0.0f, 0.0f, 0.0f, 1.0f);
  const qnVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
  camera->setViewParams(&position, &target, &up);
  orbitTarget = target;
  orbitYaw = 90.0f;
  orbitPitch = 20.0f;
  yawSpeed = 0.0f;
  pitchSpeed = 0.0f;
  // These literals repeat the orbitPitch and orbitYaw set above; if they differed, the first drag
  // would make the view jump.
  placeCameraOnOrbit(camera, orbitTarget, 20.0f, 90.0f);
}

void CameraControl::placeCameraOnOrbit(qnCamera* camera, const qnVector4& target, float pitch, float yaw) {
  if (!camera) return;
  const qnVector4 position = orbitPosition(camera->getPosition(), target, pitch, yaw);
  camera->setViewParams(&position, &target, nullptr);
}

// With moveSpeed 50, a key held for a frame of 0.02 seconds asks for a move of 1 unit.
void CameraControl::moveCamera(qnCamera* camera, float amount) {
  if (!camera) return;
  // Only forward moves are stopped near the origin, so the camera can always back out.
  const float distance = allowedMoveDistance(camera->getPosition(), camera->getDirection(), amount * moveSpeed);
  if (distance == 0.0f) return;
  camera->movePositionAlongDirection(distance);
}

void CameraControl::strafeCamera(qnCamera* camera, float dx, float dy) {
  if (!camera) return;
  const qnVector4 a = camera->horizontalStrafePosition(-dx * strafeSpeed);
  const qnVector4 b = camera->verticalStrafePosition(dy * strafeSpeed);
  // The target follows the camera so the orbit keeps its distance and direction.
  orbitTarget.m_x += a.m_x + b.m_x;
  orbitTarget.m_y += a.m_y + b.m_y;
  orbitTarget.m_z += a.m_z + b.m_z;
}

void CameraControl::applyKeys(qnCamera* camera, DemoFlags* flags, float seconds) {
  if (!camera) return;
  if (_keyDown(KEY_UP) || _keyDown('W')) flags->set(FLAG_FORWARD, 1);
  if (_keyDown(KEY_DOWN) || _keyDown('S')) flags->set(FLAG_BACKWARD, 1);
  if (_keyDown(KEY_LEFT) || _keyDown('A')) flags->set(FLAG_STRAFE_LEFT, 1);
  if (_keyDown(KEY_RIGHT) || _keyDown('D')) flags->set(FLAG_STRAFE_RIGHT, 1);

  if (flags->get(FLAG_FORWARD)) moveCamera(camera, seconds);
  if (flags->get(FLAG_BACKWARD)) moveCamera(camera, -seconds);
  // Key strafing is per frame, not per second.
  if (flags->get(FLAG_STRAFE_LEFT)) strafeCamera(camera, 4.0f, 0.0f);
  // The amounts stand for mouse pixels, so the right key acts like a drag of four pixels to the
  // left.
  if (flags->get(FLAG_STRAFE_RIGHT)) strafeCamera(camera, -4.0f, 0.0f);

  // Keys only ever raise the flags, so without this a released key would go on moving the camera.
  flags->set(FLAG_FORWARD, 0);
  flags->set(FLAG_BACKWARD, 0);
  flags->set(FLAG_STRAFE_LEFT, 0);
  flags->set(FLAG_STRAFE_RIGHT, 0);
}

void CameraControl::applyCameraInertia(qnCamera* camera, DemoFlags* flags, float seconds) {
  if (!camera || !flags->get(FLAG_COASTING)) return;
  yawSpeed = decaySpeed(yawSpeed, seconds);
  pitchSpeed = decaySpeed(pitchSpeed, seconds);
  // The comparison is exact, so coasting ends only once decaySpeed has returned a true zero for
  // both axes.
  if (yawSpeed == 0.0f && pitchSpeed == 0.0f) {
    flags->set(FLAG_COASTING, 0);
    return;
  }
  // The speeds are added once per call, unscaled; seconds affects only their decay.
  orbitYaw += yawSpeed;
  orbitPitch = clampPitch(orbitPitch + pitchSpeed);
  placeCameraOnOrbit(camera, orbitTarget, orbitPitch, orbitYaw);
}

// Both last positions are set, so either kind of drag starts with a delta of zero.
void CameraControl::onLeftButtonDown(DemoFlags* flags, int x, int y) {
  lastStrafeMouse[0] = x;
  lastStrafeMouse[1] = y;
  flags->set(FLAG_LEFT_BUTTON, 1);
  flags->set(FLAG_COASTING, 0);
  lastOrbitMouse[0] = x;
  lastOrbitMouse[1] = y;
}

void CameraControl::onLeftButtonUp(DemoFlags* flags) {
  flags->set(FLAG_LEFT_BUTTON, 0);
  flags->set(FLAG_COASTING, 1);
}

void CameraControl::onMouseMove(qnCamera* camera, DemoFlags* flags, bool control, int x, int y) {
  if (!camera || !flags->get(FLAG_LEFT_BUTTON)) return;
  if (control)
    _strafeDrag(camera, x, y);
  else
    _orbitDrag(camera, x, y);
}

void CameraControl::_strafeDrag(qnCamera* camera, int x, int y) {
  const int dx = x - lastStrafeMouse[0];
  const int dy = y - lastStrafeMouse[1];
  lastStrafeMouse[0] = x;
  lastStrafeMouse[1] = y;
  strafeCamera(camera, static_cast<float>(dx), static_cast<float>(dy));
}

void CameraControl::_orbitDrag(qnCamera* camera, int x, int y) {
  const int dx = x - lastOrbitMouse[0];
  const int dy = y - lastOrbitMouse[1];
  lastOrbitMouse[0] = x;
  lastOrbitMouse[1] = y;
  // A move of 30 pixels to the right gives a speed of 3, taking a yaw of 90 to 93.
  yawSpeed = 0.1f * static_cast<float>(dx);
  pitchSpeed = 0.1f * static_cast<float>(dy);
  orbitYaw += yawSpeed;
  orbitPitch = clampPitch(orbitPitch + pitchSpeed);
  placeCameraOnOrbit(camera, orbitTarget, orbitPitch, orbitYaw);
}

void CameraControl::onMouseWheel(qnCamera* camera, uintptr_t wParam) {
  if (!camera) return;
  // moveCamera multiplies this amount by moveSpeed as well.
  const float amount = wheelMoveAmount(wParam, wheelSpeed);
  if (amount != 0.0f) moveCamera(camera, amount);
}

}  // namespace demo
