// The Win32 handle and GDI font types the engine records carry, for headers
// that need no more of the Win32 calls than these names. On Windows they are
// the system's own; on Linux the platform layer declares the very same
// typedefs under the same guards, so whichever header comes first wins and
// the other stays silent.
#pragma once

#ifdef _WIN32

#include "platform/win32_api.h"

#else

#ifndef QN_WIN32_HANDLES_DECLARED
#define QN_WIN32_HANDLES_DECLARED
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
#endif

// Outline glyph metrics are filled by the platform's wglUseFontOutlinesA, so
// the layout must be the platform's.
#ifndef QN_WIN32_FONT_TYPES_DECLARED
#define QN_WIN32_FONT_TYPES_DECLARED
typedef struct HFONT__* HFONT;
typedef void* HGDIOBJ;
struct POINTFLOAT
{
    float x;
    float y;
};
struct GLYPHMETRICSFLOAT
{
    float gmfBlackBoxX;
    float gmfBlackBoxY;
    POINTFLOAT gmfptGlyphOrigin;
    float gmfCellIncX;
    float gmfCellIncY;
};
typedef GLYPHMETRICSFLOAT* LPGLYPHMETRICSFLOAT;
#endif

#endif
