// The Win32 handle and GDI font types the engine records carry, for headers
// that need no more of the Win32 calls than these names. On Windows they are
// the system's own; on Linux the platform layer declares them here and its
// other headers take them from here.
#pragma once

#ifdef _WIN32

#include "platform/win32_api.h"

#else

typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
typedef struct HFONT__* HFONT;
typedef void* HGDIOBJ;

// Outline glyph metrics, as wglUseFontOutlinesA fills them.
struct POINTFLOAT {
  float x;
  float y;
};
struct GLYPHMETRICSFLOAT {
  float gmfBlackBoxX;
  float gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  float gmfCellIncX;
  float gmfCellIncY;
};
typedef GLYPHMETRICSFLOAT* LPGLYPHMETRICSFLOAT;

#endif
