/*
 * Holds one process-wide error, a code and a text, shared between threads. Setters replace the
 * stored values and getters copy them out, each under the state's mutex, so no caller ever holds a
 * pointer into the shared text.
 */
#include "qnError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Quarnel_nsp {
namespace {

// Errors are set on the render thread and read on the UI thread.
struct ErrorState {
  std::mutex mutex;
  int code = 0;
  char description[qnError::DESCRIPTION_SIZE] = {};
};

ErrorState& _state() {
  // Allocated once and not deleted here, so it can still be used during static teardown.
  static ErrorState* state = new ErrorState();
  return *state;
}

}  // namespace

qnError::qnError() {}

qnError* qnError::getInstance() {
  static qnError* instance = new qnError();
  return instance;
}

void qnError::setCode(int code) {
  ErrorState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.code = code;
}

void qnError::setDescription(const char* format, ...) {
  // Formatting happens before the lock is taken, which keeps the lock short. A null format leaves
  // the zeroed buffer, so the description becomes empty.
  char text[DESCRIPTION_SIZE] = {};
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
  }
  ErrorState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::memcpy(state.description, text, sizeof(text));
}

int qnError::getCode() const {
  ErrorState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.code;
}

const char* qnError::getDescription(char* out, int outSize) const {
  if (!out || outSize <= 0) return out;
  ErrorState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Cuts the text to fit and terminates it: with outSize 4, "error" arrives as "err".
  std::snprintf(out, static_cast<size_t>(outSize), "%s", state.description);
  return out;
}

void qnError::clear() {
  ErrorState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.code = 0;
  state.description[0] = '\0';
}

}  // namespace Quarnel_nsp
