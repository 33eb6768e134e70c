/*
 * Formats printf-style messages and passes each one to the registered listeners, then to stderr
 * and a log file if its level allows. The settings live in one process-wide state behind a mutex,
 * which also keeps the output of concurrent calls from mixing. Formatting happens before the lock
 * is taken, so threads wait for each other only during delivery.
 */
#include "qnTraceMgr.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quarnel_nsp {
namespace {

struct TraceState {
  std::mutex mutex;
  // Atomic because the level is set and read without the mutex; the fields below are accessed only
  // under it.
  std::atomic<int> level{QN_TRACE_LEVEL_INFO};
  bool echo = true;
  FILE* file = nullptr;
  std::vector<std::pair<qnTraceMgr::Listener, void*>> listeners;
};

TraceState& _state() {
  static TraceState* state = new TraceState();  // never destroyed: traces may come during static teardown
  return *state;
}

const char* _levelName(int level) {
  switch (level) {
    case QN_TRACE_LEVEL_ERROR: return "ERROR";
    case QN_TRACE_LEVEL_WARNING: return "WARNING";
    case QN_TRACE_LEVEL_INFO: return "INFO";
    case QN_TRACE_LEVEL_DEBUG: return "DEBUG";
    default: return "TRACE";
  }
}

}  // namespace

qnTraceMgr::qnTraceMgr() {}

qnTraceMgr* qnTraceMgr::getInstance() {
  static qnTraceMgr* instance = new qnTraceMgr();
  return instance;
}

void qnTraceMgr::logTrace(int level, const char* format, ...) {
  if (!format) return;
  TraceState& state = _state();

  char stackText[1024];
  std::string heapText;
  const char* text = stackText;
  va_list args;
  va_start(args, format);
  va_list argsCopy;
  // The first vsnprintf uses up args, so a second pass over a long message needs its own copy.
  va_copy(argsCopy, args);
  const int needed = std::vsnprintf(stackText, sizeof(stackText), format, args);
  va_end(args);
  if (needed < 0) {
    std::strcpy(stackText, format);
  } else if (static_cast<size_t>(needed) >= sizeof(stackText)) {
    // vsnprintf reports the length without the terminator: 1023 characters still fit the stack
    // buffer, 1024 do not. The extra byte here holds the terminator.
    heapText.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(&heapText[0], heapText.size(), format, argsCopy);
    text = heapText.c_str();
  }
  va_end(argsCopy);

  std::lock_guard<std::mutex> lock(state.mutex);
  // Listeners come before the level test and so receive messages of every level. They run with the
  // mutex held, and std::mutex is not recursive: a listener must not trace or add or remove
  // listeners.
  for (const auto& listener : state.listeners) listener.first(listener.second, level, text);
  if (level > state.level.load(std::memory_order_relaxed)) return;
  if (state.echo) std::fprintf(stderr, "[%s] %s\n", _levelName(level), text);
  if (state.file) {
    std::fprintf(state.file, "[%s] %s\n", _levelName(level), text);
    // Flushed per message, so the lines already written survive a crash of the process.
    std::fflush(state.file);
  }
}

void qnTraceMgr::setTraceLevel(int level) { _state().level.store(level); }

int qnTraceMgr::getTraceLevel() const { return _state().level.load(); }

void qnTraceMgr::setEchoToStderr(bool echo) {
  TraceState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.echo = echo;
}

bool qnTraceMgr::openLogFile(const char* path) {
  if (!path || !*path) return false;
  // Opened before the old file is closed, so a failed open leaves the current log in use.
  FILE* file = std::fopen(path, "a");
  if (!file) return false;
  TraceState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.file) std::fclose(state.file);
  state.file = file;
  return true;
}

void qnTraceMgr::closeLogFile() {
  TraceState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.file) std::fclose(state.file);
  state.file = nullptr;
}

void qnTraceMgr::addListener(Listener listener, void* user) {
  if (!listener) return;
  TraceState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.listeners.emplace_back(listener, user);
}

// Removes one registration that matches both values; a pair added twice needs two removals.
void qnTraceMgr::removeListener(Listener listener, void* user) {
  TraceState& state = _state();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (auto it = state.listeners.begin(); it != state.listeners.end(); ++it) {
    if (it->first == listener && it->second == user) {
      state.listeners.erase(it);
      return;
    }
  }
}

}  // namespace Quarnel_nsp
