// Immediate-mode vertex attributes: one GL call each, with no checks beyond
// the optional entry points a driver may lack, since they sit inside
// glBegin/glEnd loops and per-instance paths.
#include <GL/gl.h>

#include "qnRendererOpenGL.h"

void qnRendererOpenGL::emitVertex4fv(const float v[4]) { glVertex4fv(v); }

void qnRendererOpenGL::setColor4fv(const float c[4]) { glColor4fv(c); }

void qnRendererOpenGL::setNormal3fv(const float n[3]) { glNormal3fv(n); }

// An optional entry point resolved whatever the version: where the driver
// did not export it there is no secondary colour to set.
void qnRendererOpenGL::setSecondaryColor3f(float r, float g, float b) {
  if (m_gl.glSecondaryColor3f) m_gl.glSecondaryColor3f(r, g, b);
}

// Without multitexturing the only unit is 0, whose coordinate is the plain
// texture coordinate; other units do not exist there.
void qnRendererOpenGL::setMultiTexCoord4fv(const float t[4], int unit) {
  if (m_hardwareCaps.getGPUCap(QN_GPU_CAP_MULTITEXTURING) == QN_TRUE && m_gl.glMultiTexCoord4fv)
    m_gl.glMultiTexCoord4fv(GL_TEXTURE0 + unit, t);
  else if (unit == 0)
    glTexCoord4fv(t);
}
