/*
 * Makes and shows a plain window; failed creation returns null, nothing shown.
 */
#include "demo_test_support.h"

#include "platform/plain_window_class.h"

HWND createDemoTestWindow(int width, int height) {
  HWND window = qnCreatePlainWindow("demo test", width, height);
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}
