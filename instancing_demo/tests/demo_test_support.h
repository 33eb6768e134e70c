// What the shell gives the demo object in the program, for test programs that
// drive the object on a window of their own: error boxes are collected
// instead of shown, and a plain window stands in for the demo window.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_api.h"

// Every text showErrorBox was given since the last clear.
extern std::vector<std::string> g_errorBoxes;

// A visible top-level window of the given client size, or null.
HWND createDemoTestWindow(int width, int height);
