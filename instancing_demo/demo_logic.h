// The demo's arithmetic, kept apart from the engine calls that act on it so
// that it can be checked (and reused by the benchmark runner) without a
// window: the ring generator, the per-instance step, batching, the figures
// and texts of the overlay, and the camera-input maths.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_api/qnRecordBasics.h"

namespace demo {

using Quarnel_nsp::qnVector4;

// --- flags -------------------------------------------------------------------
// Indices into the demo's flag array. The mode flags are written by the UI
// thread and read by the render thread, so every entry is atomic.
constexpr int FLAG_RUNNING = 0;
constexpr int FLAG_LEFT_BUTTON = 2;
constexpr int FLAG_COASTING = 3;
constexpr int FLAG_MODE_F1 = 8;  // F1..F6 are 8..13
constexpr int FLAG_FORWARD = 14;
constexpr int FLAG_BACKWARD = 15;
constexpr int FLAG_STRAFE_RIGHT = 16;
constexpr int FLAG_STRAFE_LEFT = 17;
constexpr int NUM_FLAGS = 19;
constexpr int NUM_MODES = 6;

class DemoFlags {
 public:
  DemoFlags();
  // Indices outside 0..18 are ignored on set and read as 0.
  void set(int index, int value);
  int get(int index) const;
  // Sets the flag of mode 0..5 (F1..F6) and clears the other five.
  void selectMode(int mode);
  // The first mode (0..5) whose flag is set, in the order F1..F6; -1 when none.
  int selectedMode() const;

 private:
  std::atomic<int> m_flags[NUM_FLAGS];
};

// --- ring ----------------------------------------------------------------------
// The 15-bit generator the ring is drawn from. The state starts at 1 and is
// never seeded, so the ring is the same at every start.
class RingRandom {
 public:
  int next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7fff);
  }
  uint32_t state() const { return m_state; }

 private:
  uint32_t m_state = 1;
};

struct RingData {
  int count = 0;
  std::vector<qnVector4> gpuPositions;
  std::vector<qnVector4> basePositions;
  std::vector<qnVector4> gpuRotations;
  std::vector<qnVector4> eulerAngles;
  std::vector<qnVector4> angularSpeeds;

  // Sizes the five arrays for `instances` entries (default-constructed vectors).
  void resize(int instances);
};

// Fills the angles, speeds and base positions of every instance from `random`
// (nine draws per instance, in the fixed order).
void generateRing(RingData* ring, RingRandom* random);

// The step every mode applies to instance i once per frame: the orientation of
// the angles before the advance goes to `rotation`, then the angles grow by
// `seconds` times their speeds; with `writeGpu` the instance's GPU copies are
// refreshed too (modes F3..F6).
void stepInstance(RingData* ring, int i, float seconds, bool writeGpu, qnVector4* rotation);

// --- modes and batches ---------------------------------------------------------------
constexpr int GI_UNIFORM_BATCH = 400;  // mode F5: length of the effect's uniform arrays
constexpr int GI_ATTRIB_BATCH = 2;     // mode F6: two instances through four texture coordinates

// Calls fn(start, count) for the batches of at most `batchSize` that cover
// `instances` in index order (nothing for a batch size below 1). Inline and
// allocation-free: modes F5 and F6 draw through it every frame.
template <typename Fn>
inline void forEachBatch(int instances, int batchSize, Fn&& fn) {
  if (batchSize <= 0) return;
  for (int start = 0, remaining = instances; remaining > 0; start += batchSize, remaining -= batchSize)
    fn(start, remaining < batchSize ? remaining : batchSize);
}

// The render-call figure of the instanced modes (a constant of the ring size);
// -1 for the modes that count their draws.
int instancedRenderCalls(int mode, int instances);

// --- overlay ---------------------------------------------------------------------
const char* modeSelectorText(int mode);  // "" for no mode
std::string modeDescriptionText(int mode, int renderCalls);  // "" for no mode

// The maker's web page, named by the overlay and the About dialog.
#define QN_DEMO_HOMEPAGE "https://quarnel.dev"

// The frame rate as the overlay prints it: the nearest whole number.
int roundedFramesPerSecond(double framesPerSecond);

// Triangles and vertices a second for the whole ring, in units of 2^20, from
// the measured (unrounded) frame rate, so that frames slower than a second
// still show their throughput. Computed in 64 bits: the product overflows 32
// bits at high frame rates.
int64_t megaPerSecond(int perElement, double framesPerSecond, int instances);

struct HudLine {
  std::string text;
  int x;
  int y;
  float r, g, b;
};
struct HudInput {
  double framesPerSecond;  // measured over the last counting window; 0 before the first
  int mode;  // -1: none
  int renderCalls;
  int elementFaces;
  int elementVertices;
  int instances;
  const char* hardwareModel;
  bool fullscreen;
};
std::vector<HudLine> makeHudLines(const HudInput& in);

// --- camera maths ----------------------------------------------------------------
// Aspect ratio of the camera on a resize: 1.333 for a window without height.
float resizeAspect(int width, int height);
// Aspect ratio given to the camera's creation: the width itself below 1 pixel of height.
float creationAspect(int width, int height);
// The point at the same distance from `target` as `position`, at pitch and yaw
// (degrees); w kept from `position`.
qnVector4 orbitPosition(const qnVector4& position, const qnVector4& target, float pitch, float yaw);
float clampPitch(float pitch);
// One speed moved toward 0 by 2 x seconds, stopping at 0.
float decaySpeed(float speed, float seconds);
// Forward moves stop within this distance of the world origin.
constexpr float MOVE_BLOCK_DISTANCE = 70.0f;
// How much of a move of `distance` along the unit vector `direction` from
// `position` may be made. Backward moves (distance 0 or less) go all the
// way. A forward move goes nowhere from within MOVE_BLOCK_DISTANCE of the
// origin, and otherwise stops where it would come that close: a long step
// on a slow frame must not carry the camera into the planet.
float allowedMoveDistance(const qnVector4& position, const qnVector4& direction, float distance);
// The move amount of one wheel message (0: none).
float wheelMoveAmount(uintptr_t wParam, float wheelSpeed);

// --- frame timing -------------------------------------------------------------------
// The render loop's clock arithmetic, fed with the engine timer's readings
// (microseconds, unsigned 32-bit, wrapping) so that it runs the same on a
// scripted clock.
class FrameTimer {
 public:
  // One frame advances the animation by at most this much.
  static constexpr uint32_t MAX_STEP_MICROSECONDS = 2000000u;
  // The frame rate is measured over windows of at least this much frame time.
  static constexpr uint32_t COUNTING_WINDOW_MICROSECONDS = 1000000u;

  // Counting starts at this reading; no frame is under way yet.
  void start(uint32_t now);
  // A frame begins at `now`: the time since the previous one in seconds,
  // capped at MAX_STEP_MICROSECONDS, for the animation step. The frame that
  // ran until now is counted here, with its whole (uncapped) interval, so
  // that every frame counted brings its own time: the first frame after
  // start is counted by the second, when its time is known. Once the
  // counted frames span the counting window, the rate becomes their number
  // over their time and counting starts again.
  float beginFrame(uint32_t now);
  // No frames are drawn from `now` (the window is minimized) until the next
  // beginFrame: the frame under way ends here and is counted with its time;
  // the gap that follows is no frame's time and the rate leaves it out. The
  // animation step across it is still capped as usual.
  void pause(uint32_t now);

  // Frames per second of the last full window; 0 until the first has closed.
  double framesPerSecond() const { return m_framesPerSecond; }

 private:
  // Counts the frame that began at m_lastTimestamp and ended at `now`.
  void _countFrame(uint32_t now);

  uint32_t m_lastTimestamp = 0;
  // A frame began at m_lastTimestamp and is not counted yet.
  bool m_frameUnderWay = false;
  uint64_t m_microsecondsCounted = 0;
  int m_framesCounted = 0;
  double m_framesPerSecond = 0.0;
};

// --- process set-up -----------------------------------------------------------------
// Keeps freed blocks of up to 32 MB in the C heap instead of handing them
// back to the system. A software GL driver such as llvmpipe allocates
// vertex and bin memory of a few hundred kilobytes per draw; with glibc's
// default policy those blocks are mapped and unmapped on every draw, and
// the page faults alone cost several times the drawing. glibc raises its
// threshold on its own once a larger block has been freed (as the demo's
// texture decoding does), so without this a frame's cost depends on what
// the process happened to allocate before. Called first thing by every
// program that draws the ring, so all of them run under the same policy.
void keepLargeBlocksInHeap();

}  // namespace demo
