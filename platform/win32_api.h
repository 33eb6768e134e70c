// The one header through which the engine, its plug-ins and its programs
// reach the Win32, GDI and WGL calls they are written against. On Windows
// those are the system's own; elsewhere the platform library implements
// them over Xlib and GLX.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/wglext.h>

// How paths are written where the program runs: the separator put between a
// folder and a name, the characters whose presence in a name means it holds
// a folder (on Windows also a drive), and the separator between the folders
// of a search list such as QN_PLUGIN_PATH.
#define QN_PATH_SEPARATOR "\\"
#define QN_PATH_FOLDER_MARKS "/\\:"
#define QN_PATH_LIST_SEPARATOR ';'

#else

#include "platform/win32_types.h"
#include "platform/win32_window.h"
#include "platform/win32_gdi_wgl.h"
#include "platform/win32_fonts.h"
#include "platform/win32_system.h"
#include "platform/win32_resources.h"
#include "platform/win32_ui.h"
#include "platform/platform_trace.h"

// How paths are written here (see above).
#define QN_PATH_SEPARATOR "/"
#define QN_PATH_FOLDER_MARKS "/"
#define QN_PATH_LIST_SEPARATOR ':'

#endif
