// What the texture units share: the one mapping from the engine's texture
// type to a GL target, and the checks in front of the optional entry points
// they call.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "qnRendererOpenGL.h"

// Every texture operation that needs a target maps the type this way;
// unknown types act as 2D.
inline GLenum _textureTarget(QN_TEXTURE_TYPE type) {
  switch (type) {
    case QN_TEXTURE_TYPE_1D:
      return GL_TEXTURE_1D;
    case QN_TEXTURE_TYPE_3D:
      return GL_TEXTURE_3D;
    case QN_TEXTURE_TYPE_RECTANGLE:
      return GL_TEXTURE_RECTANGLE_ARB;
    case QN_TEXTURE_TYPE_CUBE_MAP:
      return GL_TEXTURE_CUBE_MAP;
    case QN_TEXTURE_TYPE_2D:
    default:
      return GL_TEXTURE_2D;
  }
}

// A flag decided at startup, and the entry point behind it: a driver may
// set the flag's version or extension yet not export every name.
template <typename EntryPoint>
bool _canCall(qnRendererOpenGL* renderer, QN_GPU_CAP cap, EntryPoint entryPoint) {
  return renderer->getHardwareCaps()->getGPUCap(cap) == QN_TRUE && entryPoint != nullptr;
}
