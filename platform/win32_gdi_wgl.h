// Device contexts, pixel formats and OpenGL rendering contexts (GDI + WGL),
// realised over GLX: pixel formats are the window-capable RGBA FBConfigs of
// the screen, rendering contexts are GLX contexts.
#pragma once

#include "platform/win32_types.h"

// Keeps the member order and widths of the Win32 structure, because callers fill it in and pass it
// by pointer. Two WORDs and a DWORD take 8 bytes, the run of twenty BYTE members brings it to 28,
// and the three masks end it at 40. As 28 is a multiple of 4, no padding arises; adding, removing
// or reordering a member would break that.
typedef struct tagPIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *PPIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

// Stops the build if a base type has the wrong width. A DWORD made from a 64-bit long, for
// instance, would enlarge the structure.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");

#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0
#define PFD_OVERLAY_PLANE 1
// Stored in a BYTE member this becomes 255, which does not compare equal to -1; convert one side
// before comparing.
#define PFD_UNDERLAY_PLANE (-1)

// The flags from here on are single bits of dwFlags, to be combined with | and tested with &.
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_DRAW_TO_BITMAP 0x00000008
#define PFD_SUPPORT_GDI 0x00000010
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_GENERIC_FORMAT 0x00000040
#define PFD_NEED_PALETTE 0x00000080
#define PFD_NEED_SYSTEM_PALETTE 0x00000100
#define PFD_SWAP_EXCHANGE 0x00000200
#define PFD_SWAP_COPY 0x00000400
#define PFD_SWAP_LAYER_BUFFERS 0x00000800
#define PFD_GENERIC_ACCELERATED 0x00001000
#define PFD_SUPPORT_DIRECTDRAW 0x00002000
#define PFD_DIRECT3D_ACCELERATED 0x00004000
#define PFD_SUPPORT_COMPOSITION 0x00008000
// The DONTCARE bits belong to a request: they tell the choice of a format to disregard a property,
// and do not describe a format.
#define PFD_DEPTH_DONTCARE 0x20000000
#define PFD_DOUBLEBUFFER_DONTCARE 0x40000000
// Too large for a 32-bit int, so the literal is unsigned, which suits the unsigned dwFlags.
#define PFD_STEREO_DONTCARE 0x80000000

// WGL_ARB_pixel_format
#define WGL_NUMBER_PIXEL_FORMATS_ARB 0x2000
// From here to WGL_AUX_BUFFERS_ARB come attribute names, used as keys in queries and choice lists.
// The numbers are fixed by the extension, so gaps such as 0x200B must stay.
#define WGL_DRAW_TO_WINDOW_ARB 0x2001
#define WGL_DRAW_TO_BITMAP_ARB 0x2002
#define WGL_ACCELERATION_ARB 0x2003
#define WGL_NEED_PALETTE_ARB 0x2004
#define WGL_NEED_SYSTEM_PALETTE_ARB 0x2005
#define WGL_SWAP_LAYER_BUFFERS_ARB 0x2006
#define WGL_SWAP_METHOD_ARB 0x2007
#define WGL_NUMBER_OVERLAYS_ARB 0x2008
#define WGL_NUMBER_UNDERLAYS_ARB 0x2009
#define WGL_TRANSPARENT_ARB 0x200A
#define WGL_SHARE_DEPTH_ARB 0x200C
#define WGL_SHARE_STENCIL_ARB 0x200D
#define WGL_SHARE_ACCUM_ARB 0x200E
#define WGL_SUPPORT_GDI_ARB 0x200F
#define WGL_SUPPORT_OPENGL_ARB 0x2010
#define WGL_DOUBLE_BUFFER_ARB 0x2011
#define WGL_STEREO_ARB 0x2012
#define WGL_PIXEL_TYPE_ARB 0x2013
#define WGL_COLOR_BITS_ARB 0x2014
#define WGL_RED_BITS_ARB 0x2015
#define WGL_RED_SHIFT_ARB 0x2016
#define WGL_GREEN_BITS_ARB 0x2017
#define WGL_GREEN_SHIFT_ARB 0x2018
#define WGL_BLUE_BITS_ARB 0x2019
#define WGL_BLUE_SHIFT_ARB 0x201A
#define WGL_ALPHA_BITS_ARB 0x201B
#define WGL_ALPHA_SHIFT_ARB 0x201C
#define WGL_ACCUM_BITS_ARB 0x201D
#define WGL_ACCUM_RED_BITS_ARB 0x201E
#define WGL_ACCUM_GREEN_BITS_ARB 0x201F
#define WGL_ACCUM_BLUE_BITS_ARB 0x2020
#define WGL_ACCUM_ALPHA_BITS_ARB 0x2021
#define WGL_DEPTH_BITS_ARB 0x2022
#define WGL_STENCIL_BITS_ARB 0x2023
#define WGL_AUX_BUFFERS_ARB 0x2024
// These are values and not keys: the next three answer WGL_ACCELERATION_ARB, the SWAP ones
// WGL_SWAP_METHOD_ARB, and the TYPE ones WGL_PIXEL_TYPE_ARB.
#define WGL_NO_ACCELERATION_ARB 0x2025
#define WGL_GENERIC_ACCELERATION_ARB 0x2026
#define WGL_FULL_ACCELERATION_ARB 0x2027
#define WGL_SWAP_EXCHANGE_ARB 0x2028
#define WGL_SWAP_COPY_ARB 0x2029
#define WGL_SWAP_UNDEFINED_ARB 0x202A
#define WGL_TYPE_RGBA_ARB 0x202B
#define WGL_TYPE_COLORINDEX_ARB 0x202C
// Keys again, numbered apart from the first group.
#define WGL_TRANSPARENT_RED_VALUE_ARB 0x2037
#define WGL_TRANSPARENT_GREEN_VALUE_ARB 0x2038
#define WGL_TRANSPARENT_BLUE_VALUE_ARB 0x2039
#define WGL_TRANSPARENT_ALPHA_VALUE_ARB 0x203A
#define WGL_TRANSPARENT_INDEX_VALUE_ARB 0x203B

// WGL_ARB_multisample
#define WGL_SAMPLE_BUFFERS_ARB 0x2041
#define WGL_SAMPLES_ARB 0x2042

// Entry points reached through wglGetProcAddress.
typedef const char*(WINAPI* PFNWGLGETEXTENSIONSSTRINGARBPROC)(HDC hdc);
// piAttributes and piValues run in parallel: each holds nAttributes entries, and the value for a
// key is written at the key's index.
typedef BOOL(WINAPI* PFNWGLGETPIXELFORMATATTRIBIVARBPROC)(HDC hdc, int iPixelFormat,
                                                          int iLayerPlane, UINT nAttributes,
                                                          const int* piAttributes,
                                                          int* piValues);
typedef BOOL(WINAPI* PFNWGLGETPIXELFORMATATTRIBFVARBPROC)(HDC hdc, int iPixelFormat,
                                                          int iLayerPlane, UINT nAttributes,
                                                          const int* piAttributes,
                                                          FLOAT* pfValues);
// Both attribute lists are key and value pairs ended by a zero key. piFormats must have room for
// nMaxFormats entries.
typedef BOOL(WINAPI* PFNWGLCHOOSEPIXELFORMATARBPROC)(HDC hdc, const int* piAttribIList,
                                                     const FLOAT* pfAttribFList,
                                                     UINT nMaxFormats, int* piFormats,
                                                     UINT* nNumFormats);
// Takes no device context, because the interval applies to what is current on the calling thread.
typedef BOOL(WINAPI* PFNWGLSWAPINTERVALEXTPROC)(int interval);
typedef int(WINAPI* PFNWGLGETSWAPINTERVALEXTPROC)(void);

// Device contexts.
QN_WIN32_API HDC WINAPI GetDC(HWND hWnd);
QN_WIN32_API int WINAPI ReleaseDC(HWND hWnd, HDC hdc);
QN_WIN32_API HWND WINAPI WindowFromDC(HDC hdc);

// Pixel formats.
QN_WIN32_API int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* pfd);
QN_WIN32_API BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* pfd);
QN_WIN32_API int WINAPI GetPixelFormat(HDC hdc);
QN_WIN32_API int WINAPI DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes,
                                            LPPIXELFORMATDESCRIPTOR ppfd);
QN_WIN32_API BOOL WINAPI SwapBuffers(HDC hdc);

// Rendering contexts.
QN_WIN32_API HGLRC WINAPI wglCreateContext(HDC hdc);
QN_WIN32_API BOOL WINAPI wglDeleteContext(HGLRC hglrc);
QN_WIN32_API BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc);
// Display lists, such as those the font calls compile, belong to a context and can be called from
// another only if the two share lists.
QN_WIN32_API BOOL WINAPI wglShareLists(HGLRC hglrc1, HGLRC hglrc2);
QN_WIN32_API HGLRC WINAPI wglGetCurrentContext(void);
QN_WIN32_API HDC WINAPI wglGetCurrentDC(void);
// The result has a generic function type and must be cast to the matching PFNWGL type above before
// it is called.
QN_WIN32_API PROC WINAPI wglGetProcAddress(LPCSTR name);
