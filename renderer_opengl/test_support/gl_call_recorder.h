// Records the GL calls the renderer makes, around the real driver.
//
// Two kinds of entry point reach the driver:
// - OpenGL 1.1 and GLU functions the plug-in links against directly: the test
//   program defines them itself (gl_call_recorder.cpp) and exports them (the
//   list in CMakeLists.txt), so the plug-in, loaded later with dlopen, binds
//   to these definitions first; each records and forwards to the library's
//   own, found with dlsym(RTLD_NEXT). Calls that pass a vector by pointer
//   (glLightfv, glLoadMatrixf, ...) are recorded with the values it points
//   to, which is what a test compares.
// - Optional entry points the renderer resolved at startup: wrapEntryPoints
//   swaps the pointers of its table for recording trampolines that forward to
//   the resolved ones.
// Nothing is recorded unless a GLCallLog is alive.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "_gl_entry_points.h"

struct GLCall {
  std::string name;
  // Integers, enums and floats as they are; pointers as their address.
  std::vector<double> args;

  GLCall() = default;
  GLCall(std::string n, std::initializer_list<double> a) : name(std::move(n)), args(a) {}
  bool operator==(const GLCall& other) const { return name == other.name && args == other.args; }
};

std::ostream& operator<<(std::ostream& out, const GLCall& call);

// Starts recording; stops when it goes out of scope. One at a time.
class GLCallLog {
 public:
  GLCallLog();
  ~GLCallLog();
  GLCallLog(const GLCallLog&) = delete;
  GLCallLog& operator=(const GLCallLog&) = delete;

  const std::vector<GLCall>& calls() const;
  // The recorded calls of one function, in order.
  std::vector<GLCall> named(const std::string& name) const;
  void clear();
};

// Makes the table's entry points record: buffers, shaders, framebuffers,
// textures and multitexturing, vertex attributes and instanced draws,
// queries, swap control, separate stencil and point parameters. Call after
// every startup (it resolves them anew).
void wrapEntryPoints(qnGLEntryPoints* table);

// Appends a call to the log, for stand-ins of entry points this driver lacks.
void recordGLCall(const GLCall& call);

// A pointer argument as the log holds it.
inline double ptrArg(const void* p) { return static_cast<double>(reinterpret_cast<uintptr_t>(p)); }
