#include "qnTimer.h"

#include <chrono>

namespace Quarnel_nsp {
namespace {

uint64_t _steadyMicroseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

// The base clock directly: a virtual call from a constructor would not reach
// a derived clock anyway.
qnTimer::qnTimer() : m_resetTime(_steadyMicroseconds()), m_lastReading(m_resetTime) {}

qnTimer::~qnTimer() {}

void qnTimer::reset() {
  m_resetTime = _readClockMicroseconds();
  m_lastReading = m_resetTime;
}

uint32_t qnTimer::getMicroseconds(int sinceReset, int restart) {
  const uint64_t now = _readClockMicroseconds();
  const uint64_t reference = sinceReset ? m_resetTime : m_lastReading;
  // A clock that steps back (only a replaced one can) reads as no time.
  const uint64_t elapsed = now >= reference ? now - reference : 0;
  m_lastReading = now;
  if (restart) m_resetTime = now;
  return static_cast<uint32_t>(elapsed);
}

uint64_t qnTimer::_readClockMicroseconds() const { return _steadyMicroseconds(); }

}  // namespace Quarnel_nsp
