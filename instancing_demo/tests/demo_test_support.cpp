#include "demo_test_support.h"

#include <cstdarg>
#include <cstdio>

#include "demo_shell.h"
#include "platform/plain_window_class.h"

std::vector<std::string> g_errorBoxes;

void showErrorBox(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_errorBoxes.push_back(text);
}

HWND createDemoTestWindow(int width, int height) {
  HWND window = CreateWindowExA(0, qnPlainWindowClass(), "demo test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}
