// Immediate-mode vertex attributes: one GL call each, no checks, since they
// sit inside glBegin/glEnd loops and per-instance paths.
#include <GL/gl.h>

#include "qnRendererOpenGL.h"

void qnRendererOpenGL::emitVertex4fv(const float v[4]) { glVertex4fv(v); }

void qnRendererOpenGL::setColor4fv(const float c[4]) { glColor4fv(c); }

void qnRendererOpenGL::setNormal3fv(const float n[3]) { glNormal3fv(n); }
