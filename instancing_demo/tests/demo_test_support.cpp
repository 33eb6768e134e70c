#include "demo_test_support.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "demo_shell.h"

std::atomic<int> framesPerSecond{0};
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
  static const char* const className = [] {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "qnDemoTestWindow";
    RegisterClassA(&wc);
    return "qnDemoTestWindow";
  }();
  HWND window = CreateWindowExA(0, className, "demo test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}
