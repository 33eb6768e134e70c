/*
 * Computes what the demo's window code and render loop need, without making engine draw calls or
 * window calls itself. A ring is first sized, then filled from the random generator, and after
 * that stepped one instance at a time, each step reading and advancing the angles stored in
 * RingData. The atomic mode flags carry the user's choice between threads, and the overlay text is
 * built from a plain input record. The camera functions keep no state, while FrameTimer carries
 * its state from call to call and needs start before the first beginFrame.
 */
#include "demo_logic.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>

#include "qnQuaternion.h"

namespace demo {

DemoFlags::DemoFlags() {
  // Before C++20 a default-constructed atomic has no defined value, so each entry needs this store
  // before get can read it.
  for (auto& flag : m_flags) flag.store(0);
}

void DemoFlags::set(int index, int value) {
  if (index < 0 || index >= NUM_FLAGS) return;
  m_flags[index].store(value);
}

int DemoFlags::get(int index) const {
  if (index < 0 || index >= NUM_FLAGS) return 0;
  return m_flags[index].load();
}

void DemoFlags::selectMode(int mode) {
  if (mode < 0 || mode >= NUM_MODES) return;
  // The new flag goes up before the others come down, so a frame reading the
  // flags meanwhile always finds a mode to draw.
  set(FLAG_MODE_F1 + mode, 1);
  // While two flags are up, selectedMode answers with the lower one: going from F2 to F5, it still
  // gives 1 until index 9 is cleared.
  for (int m = 0; m < NUM_MODES; ++m)
    if (m != mode) set(FLAG_MODE_F1 + m, 0);
}

int DemoFlags::selectedMode() const {
  for (int m = 0; m < NUM_MODES; ++m)
    if (get(FLAG_MODE_F1 + m) != 0) return m;
  return -1;
}

void RingData::resize(int instances) {
  // A negative count would turn into a huge size_t in the assign below, so it becomes an empty
  // ring. Old entries are overwritten even when the size stays the same, so generateRing has to
  // run again after a resize.
  count = instances > 0 ? instances : 0;
  for (auto* array : {&gpuPositions, &basePositions, &gpuRotations, &eulerAngles, &angularSpeeds})
    array->assign(static_cast<size_t>(count), qnVector4());
}

void generateRing(RingData* ring, RingRandom* random) {
  const int n = ring->count;
  // Maps 0..32767 onto a half-open range: draw(60, 30) gives -30 for 0, 0 for 16384 and just under
  // 30 for 32767.
  auto draw = [random](float range, float offset) {
    return static_cast<float>(random->next()) * range / 32768.0f - offset;
  };
  for (int i = 0; i < n; ++i) {
    qnVector4& angles = ring->eulerAngles[i];
    angles.m_x = draw(60.0f, 30.0f);
    angles.m_y = draw(60.0f, 30.0f);
    angles.m_z = draw(60.0f, 30.0f);
    qnVector4& speeds = ring->angularSpeeds[i];
    speeds.m_x = draw(20.0f, 10.0f);
    speeds.m_y = draw(20.0f, 10.0f);
    speeds.m_z = draw(20.0f, 10.0f);
    // Spreads the instances evenly round the circle: with n = 4, instance 1 gets pi/2 and sits
    // near x = 100, z = 0 before jitter. An empty ring never reaches this division.
    const float theta = static_cast<float>(i) * 2.0f * static_cast<float>(M_PI) / static_cast<float>(n);
    // Each draw has its own statement because the sequence decides the ring: x jitter, then y,
    // then z. Drawing several inside one call's arguments would leave their order to the compiler.
    const float jx = draw(40.0f, 20.0f);
    qnVector4& base = ring->basePositions[i];
    base.m_x = 100.0f * std::sin(theta) + jx;
    base.m_y = draw(10.0f, 5.0f);
    const float jz = draw(40.0f, 20.0f);
    base.m_z = 100.0f * std::cos(theta) + jz;
    base.m_w = 1.0f;
  }
}

void stepInstance(RingData* ring, int i, float seconds, bool writeGpu, qnVector4* rotation) {
  qnVector4& angles = ring->eulerAngles[i];
  const qnVector4& speeds = ring->angularSpeeds[i];
  Quarnel_nsp::qnQuaternion q;
  // Must come before the angles advance, so that the first step shows the generated angles. An
  // angle of 20 with speed 8 and 0.5 seconds is drawn at 20 now and at 24 on the next step.
  q.EulerAnglesToQuaternion(angles.m_x, angles.m_y, angles.m_z);
  angles.m_x += seconds * speeds.m_x;
  angles.m_y += seconds * speeds.m_y;
  angles.m_z += seconds * speeds.m_z;
  const qnVector4 asVector = q.asVector4();
  if (rotation) *rotation = asVector;
  if (writeGpu) {
    ring->gpuRotations[i] = asVector;
    const qnVector4& base = ring->basePositions[i];
    ring->gpuPositions[i].set(base.m_x, base.m_y, base.m_z, 1.0f);
  }
}

int instancedRenderCalls(int mode, int instances) {
  // One draw per batch, the last one partial when N is not a multiple of
  // the batch (only rings sized on the benchmark's command line).
  if (mode == 4) return (instances + GI_UNIFORM_BATCH - 1) / GI_UNIFORM_BATCH;
  // Rounds up to the number of calls forEachBatch makes for the same sizes: 5 instances in pairs
  // give (5 + 1) / 2 = 3.
  if (mode == 5) return (instances + GI_ATTRIB_BATCH - 1) / GI_ATTRIB_BATCH;
  return -1;
}

const char* modeSelectorText(int mode) {
  static const char* const kSelectors[NUM_MODES] = {
      "Switch Instancing Mode: [F1] F2 F3 F4 F5 F6", "Switch Instancing Mode: F1 [F2] F3 F4 F5 F6",
      "Switch Instancing Mode: F1 F2 [F3] F4 F5 F6", "Switch Instancing Mode: F1 F2 F3 [F4] F5 F6",
      "Switch Instancing Mode: F1 F2 F3 F4 [F5] F6", "Switch Instancing Mode: F1 F2 F3 F4 F5 [F6]"};
  // The fallback is an empty string and not null, because makeHudLines turns the result into a
  // std::string.
  return (mode >= 0 && mode < NUM_MODES) ? kSelectors[mode] : "";
}

std::string modeDescriptionText(int mode, int renderCalls) {
  // Every entry must keep exactly one %d, since the single snprintf below passes one int whichever
  // text is chosen.
  static const char* const kDescriptions[NUM_MODES] = {
      "Ring | Hardware GI OFF - Cam Frustum Test ON - Render Calls=%d",
      "Ring | Hardware GI OFF - Cam Frustum Test OFF - Render Calls=%d",
      "Ring | Hardware GI OFF - Cam Frustum Test OFF - Per-Instance data via uniforms - Render Calls=%d",
      "Ring | Hardware GI OFF - Cam Frustum Test OFF - Pseudo-Instancing - Render Calls=%d",
      "Ring | Hardware GI ON - Cam Frustum Test OFF - Render Calls=%d",
      "Ring | Hardware GI ON - Cam Frustum Test OFF - Persistent Vertex Attributes - Render Calls=%d"};
  if (mode < 0 || mode >= NUM_MODES) return std::string();
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), kDescriptions[mode], renderCalls);
  return buffer;
}

int roundedFramesPerSecond(double framesPerSecond) { return static_cast<int>(std::lround(framesPerSecond)); }

int64_t megaPerSecond(int perElement, double framesPerSecond, int instances) {
  // Whole frame rates give exact products (below 2^53), so these figures
  // match integer arithmetic wherever the rate is a whole number.
  const double product = static_cast<double>(perElement) * framesPerSecond * static_cast<double>(instances);
  // For example, 1000 triangles at 60 frames with 20000 instances make 1.2e9, which is 1144.4
  // units and is reported as 1144.
  return static_cast<int64_t>(std::floor(product / 1048576.0));
}

std::vector<HudLine> makeHudLines(const HudInput& in) {
  const int y0 = in.fullscreen ? 10 : 20;
  char buffer[256];
  std::vector<HudLine> lines;
  auto add = [&](const std::string& text, float r, float g, float b) {
    // The row comes from the number of lines already added, so the order of the add calls is the
    // order on screen. Windowed, the seven lines run from y = 20 to y = 140. With no mode the two
    // mode lines are empty but still take their rows.
    lines.push_back({text, 10, y0 + 20 * static_cast<int>(lines.size()), r, g, b});
  };

  std::snprintf(buffer, sizeof(buffer), "Instancing Test | FPS: %d", roundedFramesPerSecond(in.framesPerSecond));
  add(buffer, 1.0f, 1.0f, 1.0f);
  add(modeSelectorText(in.mode), 1.0f, 0.7f, 0.2f);
  add(modeDescriptionText(in.mode, in.renderCalls), 1.0f, 1.0f, 1.0f);
  // The whole-ring counts in 64 bits: a fine element times a ring the
  // benchmark runner makes (up to millions) passes 2^31.
  std::snprintf(buffer, sizeof(buffer), "Ring element: f=%d - v=%d | Whole Ring: %d instances - f=%lld - v=%lld",
                in.elementFaces, in.elementVertices, in.instances,
                static_cast<long long>(in.elementFaces) * in.instances,
                static_cast<long long>(in.elementVertices) * in.instances);
  add(buffer, 1.0f, 1.0f, 1.0f);
  std::snprintf(buffer, sizeof(buffer), "Ring Stats: %lld MTri/sec - %lld MVerts/sec",
                static_cast<long long>(megaPerSecond(in.elementFaces, in.framesPerSecond, in.instances)),
                static_cast<long long>(megaPerSecond(in.elementVertices, in.framesPerSecond, in.instances)));
  add(buffer, 1.0f, 1.0f, 1.0f);
  // Passing null to %s is undefined, so a missing model prints as nothing.
  std::snprintf(buffer, sizeof(buffer), "Renderer: %s", in.hardwareModel ? in.hardwareModel : "");
  add(buffer, 1.0f, 1.0f, 0.5f);
  add("Quarnel Engine - " QN_DEMO_HOMEPAGE, 0.8f, 0.8f, 0.6f);
  return lines;
}

float resizeAspect(int width, int height) {
  return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.333f;
}

float creationAspect(int width, int height) {
  return height < 1 ? static_cast<float>(width) : static_cast<float>(width) / static_cast<float>(height);
}

qnVector4 orbitPosition(const qnVector4& position, const qnVector4& target, float pitch, float yaw) {
  const float dx = position.m_x - target.m_x;
  const float dy = position.m_y - target.m_y;
  const float dz = position.m_z - target.m_z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float p = pitch * static_cast<float>(M_PI) / 180.0f;
  const float y = yaw * static_cast<float>(M_PI) / 180.0f;
  // Only the distance survives from the old position; its direction is replaced. An offset of (3,
  // 4, 0) has length 5, so pitch 0 and yaw 90 put the result at the target plus (0, 0, 5).
  return qnVector4(target.m_x + d * std::cos(p) * std::cos(y), target.m_y + d * std::sin(p),
                   target.m_z + d * std::cos(p) * std::sin(y), position.m_w);
}

// Staying short of 90 degrees keeps cos(pitch) above zero; at 90 the yaw would no longer move the
// point orbitPosition returns.
float clampPitch(float pitch) {
  if (pitch >= 80.0f) return 80.0f;
  if (pitch <= -80.0f) return -80.0f;
  return pitch;
}

float decaySpeed(float speed, float seconds) {
  const float step = 2.0f * seconds;
  // The comparison with 0 keeps a long step from reversing the motion: 0.5 over 0.1 seconds
  // becomes 0.3, but over 0.3 seconds it becomes 0 and not -0.1.
  if (speed > 0.0f) return speed - step > 0.0f ? speed - step : 0.0f;
  if (speed < 0.0f) return speed + step < 0.0f ? speed + step : 0.0f;
  return 0.0f;
}

float allowedMoveDistance(const qnVector4& position, const qnVector4& direction, float distance) {
  if (distance <= 0.0f) return distance;
  const double px = position.m_x, py = position.m_y, pz = position.m_z;
  const double radius = MOVE_BLOCK_DISTANCE;
  const double c = px * px + py * py + pz * pz - radius * radius;
  if (c <= 0.0) return 0.0f;
  // Where the line p + s d meets the sphere of that radius round the origin:
  // s^2 + 2 b s + c = 0. It is entered at the smaller root when the move
  // heads toward the origin (b < 0) and the line reaches the sphere at all.
  const double b = px * direction.m_x + py * direction.m_y + pz * direction.m_z;
  // From (0, 0, 100) heading along (0, 0, -1), c is 5100, b is -100 and the discriminant 4900, so
  // entry is 100 - 70 = 30. A move of 50 is cut to 30, while one of 20 passes whole. The equation
  // has no factor on s^2 only because the direction has unit length.
  const double discriminant = b * b - c;
  if (b >= 0.0 || discriminant < 0.0) return distance;
  const double entry = -b - std::sqrt(discriminant);
  return entry < distance ? static_cast<float>(entry) : distance;
}

float wheelMoveAmount(uintptr_t wParam, float wheelSpeed) {
  // The cast to short restores the sign of the high word: 0xFF88 must read as -120, not 65416.
  // Only the sign is used below, so a larger delta in one message moves no further.
  const short delta = static_cast<short>((wParam >> 16) & 0xffff);
  if (delta > 0) return -0.016f * wheelSpeed;
  if (delta < 0) return 0.016f * wheelSpeed;
  return 0.0f;
}

// The last measured rate is left in place; only the current window is cleared.
void FrameTimer::start(uint32_t now) {
  m_lastTimestamp = now;
  m_frameUnderWay = false;
  m_microsecondsCounted = 0;
  m_framesCounted = 0;
}

void FrameTimer::_countFrame(uint32_t now) {
  // Unsigned differences stay right across the timer's wrap.
  m_microsecondsCounted += now - m_lastTimestamp;
  ++m_framesCounted;
  m_frameUnderWay = false;
  if (m_microsecondsCounted < COUNTING_WINDOW_MICROSECONDS) return;
  // The window's real length is the divisor, not its nominal second: 25 frames over 1010000
  // microseconds give about 24.75. The return above also keeps the divisor from being zero.
  m_framesPerSecond = static_cast<double>(m_framesCounted) * 1000000.0 / static_cast<double>(m_microsecondsCounted);
  m_framesCounted = 0;
  m_microsecondsCounted = 0;
}

float FrameTimer::beginFrame(uint32_t now) {
  // Has to run before m_lastTimestamp is overwritten, because _countFrame takes the frame's start
  // from it.
  if (m_frameUnderWay) _countFrame(now);
  const uint32_t elapsed = now - m_lastTimestamp;
  m_lastTimestamp = now;
  m_frameUnderWay = true;
  const uint32_t step = elapsed > MAX_STEP_MICROSECONDS ? MAX_STEP_MICROSECONDS : elapsed;
  return static_cast<float>(step) / 1000000.0f;
}

void FrameTimer::pause(uint32_t now) {
  // Polled again while minimized: the frame was counted at the first poll.
  if (m_frameUnderWay) _countFrame(now);
}

void keepLargeBlocksInHeap() {
  constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
  // A C library without these tunables has no mmap threshold to move.
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  // At twice the largest block, freeing a single 32 MB block at the top of the heap is not enough
  // by itself to make glibc trim it.
  mallopt(M_TRIM_THRESHOLD, 2 * kLargestHeapBlock);
#else
  (void)kLargestHeapBlock;
#endif
}

}  // namespace demo
