// qnTimer: a microsecond stopwatch on the monotonic clock.
//
// Readings are unsigned 32-bit microsecond counts. They wrap after about 71
// minutes, so callers measure intervals as the unsigned difference of two
// readings, which stays right across the wrap.
#pragma once

#include <cstdint>

#include "qnConfig.h"

namespace Quarnel_nsp {

class QN_API qnTimer {
 public:
  // Starts counting at construction, as if reset() had been called.
  qnTimer();
  virtual ~qnTimer();

  // Starts counting from now; also the reference of the next lap reading.
  virtual void reset();

  // Microseconds elapsed, cut to 32 bits.
  // sinceReset: nonzero counts from the last reset(), zero counts from the
  //   previous reading (a lap time; the first lap starts at the reset).
  // restart: nonzero makes this reading the new reset point.
  virtual uint32_t getMicroseconds(int sinceReset, int restart);

 protected:
  // The clock in microseconds from an arbitrary origin; tests replace it.
  virtual uint64_t _readClockMicroseconds() const;

 private:
  uint64_t m_resetTime;
  uint64_t m_lastReading;
};

}  // namespace Quarnel_nsp
