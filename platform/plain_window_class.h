// A window class with the default window procedure, registered on first use:
// for programs and tests that need a window only to draw into with GL and
// handle none of its messages themselves.
#pragma once

#include <cstring>

#include "platform/win32_api.h"

inline const char* qnPlainWindowClass() {
  static const char* const name = [] {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "qnPlainWindow";
    RegisterClassA(&wc);
    return "qnPlainWindow";
  }();
  return name;
}
