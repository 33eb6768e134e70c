// Collects every trace line while it lives, so a test can check what was said.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "qnTraceMgr.h"

// Registers with the shared trace manager when constructed and leaves it when destroyed, copying
// each line sent in between into `lines`, which the queries search in order of arrival. The
// manager is given this object's address, so copying is forbidden. Lines traced before
// construction are not seen.
struct TraceCapture {
  struct Line {
    int level;
    std::string text;
  };

  TraceCapture() { Quarnel_nsp::qnTraceMgr::getInstance()->addListener(&TraceCapture::_listen, this); }
  ~TraceCapture() { Quarnel_nsp::qnTraceMgr::getInstance()->removeListener(&TraceCapture::_listen, this); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  bool contains(const std::string& part) const {
    for (const Line& line : lines)
      if (line.text.find(part) != std::string::npos) return true;
    return false;
  }

  int count(int level) const {
    int n = 0;
    for (const Line& line : lines) n += line.level == level;
    return n;
  }

  std::vector<Line> lines;

 private:
  static void _listen(void* user, int level, const char* text) {
    static_cast<TraceCapture*>(user)->lines.push_back({level, text});
  }
};
