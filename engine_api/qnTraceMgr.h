// qnTraceMgr: every diagnostic of the engine and its plug-ins goes through
// logTrace. Lines at or above the trace level's importance go to standard
// error and, when one is open, to a log file; every line also reaches the
// registered listeners whatever the level, which is how tests read traces.
#pragma once

#include <cstdio>

#include "qnConfig.h"
#include "qnEnums.h"

namespace Quarnel_nsp {

class QN_API qnTraceMgr {
 public:
  typedef void (*Listener)(void* user, int level, const char* text);

  static qnTraceMgr* getInstance();

  void logTrace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Lines whose level value is at most `level` are written out: ERROR (1),
  // WARNING (2), INFO (4), DEBUG (8).
  void setTraceLevel(int level);
  int getTraceLevel() const;

  void setEchoToStderr(bool echo);

  // Appends written lines to `path` too; false when it cannot be opened.
  bool openLogFile(const char* path);
  void closeLogFile();

  void addListener(Listener listener, void* user);
  void removeListener(Listener listener, void* user);

 private:
  qnTraceMgr();
  qnTraceMgr(const qnTraceMgr&) = delete;
  qnTraceMgr& operator=(const qnTraceMgr&) = delete;
};

}  // namespace Quarnel_nsp
