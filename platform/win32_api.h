// The one header through which the engine, its plug-ins and its programs
// reach the Win32, GDI and WGL calls they are written against. On this
// system the calls are implemented by the platform library over Xlib and GLX.
#pragma once

#include "platform/win32_types.h"
#include "platform/win32_window.h"
#include "platform/win32_gdi_wgl.h"
#include "platform/win32_fonts.h"
#include "platform/win32_system.h"
#include "platform/win32_resources.h"
#include "platform/win32_ui.h"
#include "platform/platform_trace.h"
