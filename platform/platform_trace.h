// Diagnostics of the platform layer itself (lost X connection, X protocol
// errors, refused GLX requests). Windows reports such failures only through
// GetLastError; here the cause is often worth more than the code, so the
// layer also writes a line. By default lines go to stderr; the engine can
// route them into its own trace log.
#pragma once

#include "platform/win32_types.h"

enum QN_PLATFORM_TRACE_LEVEL {
  QN_PLATFORM_TRACE_ERROR = 1,
  QN_PLATFORM_TRACE_WARNING = 2,
  QN_PLATFORM_TRACE_DEBUG = 8
};

typedef void (*qnPlatformTraceSink)(int level, const char* text);

// Installs the sink (null restores stderr). Returns the previous sink.
QN_WIN32_API qnPlatformTraceSink qnPlatformSetTraceSink(qnPlatformTraceSink sink);
