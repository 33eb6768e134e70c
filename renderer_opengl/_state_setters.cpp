// Fixed-function state setters and frame-level GL calls.
#include <GL/gl.h>

#include "qnRendererOpenGL.h"

// Only 2 asks for a full pipeline drain; other values are the engine's own.
void qnRendererOpenGL::finish(int flag) {
  if (flag == 2) glFinish();
}

void qnRendererOpenGL::flush() { glFlush(); }

int qnRendererOpenGL::getNumSamples() {
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  return samples;
}
