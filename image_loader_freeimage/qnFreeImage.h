// FreeImage.h for the plug-in and its tests. Built for Windows it declares
// its own BOOL, DWORD and friends unless the Win32 headers came first, and
// marks them as included, cutting short any later windows.h: so the Win32
// names come in before it.
#pragma once

#include "platform/win32_record_types.h"

#include <FreeImage.h>
