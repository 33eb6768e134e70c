// GL queries of a scripted driver, for test executables only (linked as
// the object library qnPlatformScriptedGL and exported from the executable;
// see scripted_driver.h). Names the script does not know go to the real
// driver.
#include <GL/gl.h>
#include <dlfcn.h>

#include "platform/scripted_driver.h"

namespace {

void* realSymbol(const char* name) {
  void* sym = dlsym(RTLD_NEXT, name);
  if (sym) return sym;
  // The GL library may have been loaded privately (by a plug-in) only.
  static const char* const kLibraries[] = {"libOpenGL.so.0", "libGL.so.1"};
  for (const char* lib : kLibraries) {
    void* handle = dlopen(lib, RTLD_LAZY | RTLD_GLOBAL);
    if (handle && (sym = dlsym(handle, name)) != nullptr) return sym;
  }
  return nullptr;
}

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(realSymbol(name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const GLubyte* glGetString(GLenum name) {
  const unsigned char* value = nullptr;
  if (qnScriptedDriver::lookupGLString(name, &value)) return value;
  typedef const GLubyte* (*Fn)(GLenum);
  static Fn fn = real<Fn>("glGetString");
  return fn ? fn(name) : nullptr;
}

extern "C" __attribute__((visibility("default"))) void glGetIntegerv(GLenum pname, GLint* data) {
  if (data && qnScriptedDriver::lookupGLIntegers(pname, data)) return;
  typedef void (*Fn)(GLenum, GLint*);
  static Fn fn = real<Fn>("glGetIntegerv");
  if (fn) fn(pname, data);
}

extern "C" __attribute__((visibility("default"))) void glGetFloatv(GLenum pname, GLfloat* data) {
  if (data && qnScriptedDriver::lookupGLFloats(pname, data)) return;
  typedef void (*Fn)(GLenum, GLfloat*);
  static Fn fn = real<Fn>("glGetFloatv");
  if (fn) fn(pname, data);
}
