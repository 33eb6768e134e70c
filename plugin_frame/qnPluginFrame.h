// The frame both plug-in libraries are built on: the createPlugin pattern,
// the identity block and the printf-style log functions over the engine's
// trace manager. It keeps no state, so every part of it may run on any thread.
#pragma once

#include <cstdarg>
#include <new>

#include "qnKma.h"
#include "qnPlugin.h"

namespace qnPluginFrame {

// The author text stored in every identity block (fits the 32-byte field).
extern const char* const kAuthor;

// Builds the plug-in object of class T in a qnKma block tagged with the
// plug-in's main unit and the allocation line. Null when the allocator has
// nothing; a constructor that throws leaks the block, so only plug-ins whose
// constructor cannot throw use this form.
template <class T>
T* create(const char* tag, int line) {
  void* block = Quarnel_nsp::qnKma::heap_alloc(sizeof(T), tag, line);
  if (!block) return nullptr;
  return ::new (block) T();
}

// As create, but if the constructor throws the block goes back to qnKma
// before the exception leaves.
template <class T>
T* createGuarded(const char* tag, int line) {
  void* block = Quarnel_nsp::qnKma::heap_alloc(sizeof(T), tag, line);
  if (!block) return nullptr;
  try {
    return ::new (block) T();
  } catch (...) {
    Quarnel_nsp::qnKma::_set_next_free(tag, line);
    Quarnel_nsp::qnKma::heap_free(block);
    throw;
  }
}

struct Identity {
  int type;  // QN_PLUGIN_TYPE
  const char* name;
  const char* description;
  const char* buildInfoFormat;  // takes the build date, then the build time
  int info1, info2, info3;
};

// Writes each text with its terminating NUL (cut to the field) and leaves the
// rest of each array as it was. `buildDate` and `buildTime` are the plug-in's
// __DATE__ ("Feb 25 2008") and __TIME__ ("12:44:00").
void fillIdentity(Quarnel_nsp::qnPlugin* plugin, const Identity& identity, const char* buildDate,
                  const char* buildTime);

enum { LOG_BUFFER_SIZE = 1024 };

// Formats into a cleared 1024-byte buffer (a longer message is cut at 1023
// characters) and hands it to qnTraceMgr::logTrace(level, outerFormat, buffer).
void logV(int level, const char* outerFormat, const char* format, va_list args);

}  // namespace qnPluginFrame
