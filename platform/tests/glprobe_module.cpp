// Built like a plug-in: it calls GL straight from the GL library and knows
// nothing of the platform layer or its script.
#include <GL/gl.h>

extern "C" __attribute__((visibility("default"))) const char* probeGLString(GLenum name) {
  return reinterpret_cast<const char*>(glGetString(name));
}

extern "C" __attribute__((visibility("default"))) int probeGLInteger(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

extern "C" __attribute__((visibility("default"))) float probeGLFloat(GLenum name) {
  GLfloat value = -1.0f;
  glGetFloatv(name, &value);
  return value;
}
