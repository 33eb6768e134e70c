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

// A plain overlapped window whose client area, where GL draws, is width x
// height: Windows counts the frame and caption in the size CreateWindowExA
// takes (the Linux port's AdjustWindowRect leaves the rect as it is).
inline HWND qnCreatePlainWindow(const char* title, int width, int height) {
  RECT rect = {0, 0, width, height};
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowExA(0, qnPlainWindowClass(), title, WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                         rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}
