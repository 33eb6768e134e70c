// What the shell gives the demo object in the program, for test programs that
// drive the object on a window of their own: error boxes are collected
// instead of shown (shell_stub.h), and a plain window stands in for the demo
// window.
#pragma once

#include "platform/win32_api.h"
#include "shell_stub.h"

// A visible top-level window of the given client size, or null.
HWND createDemoTestWindow(int width, int height);
