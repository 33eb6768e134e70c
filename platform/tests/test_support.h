// Helpers shared by the platform tests: a window with a recording window
// procedure, message pumping with a deadline, and a second X connection
// through which a test plays the user (XTest) or the window manager.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32_api.h"

// Xlib's macros (None, Bool, ...) clash with GoogleTest, so tests include
// Xlib themselves, after gtest.h.
typedef struct _XDisplay Display;

namespace qnPlatformTest {

struct RecordedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message any window of the test class receives, in order.
std::vector<RecordedMessage> recorded();
void clearRecorded();
// Registers the test class once; its procedure records and defers to
// DefWindowProcA.
const char* testClass();

HWND createTestWindow(const char* title, int width, int height, DWORD style = WS_OVERLAPPEDWINDOW);

// Retrieves and dispatches messages until pred holds for one of them or the
// time runs out. Returns the message that matched.
bool pumpUntil(const std::function<bool(const MSG&)>& pred, int timeoutMs, MSG* matched = nullptr);

// The test's own connection to the X server.
Display* testDisplay();
// The X window whose WM_NAME is title (a top-level window of the screen).
unsigned long findXWindow(const char* title);
// What the window manager sends when the user clicks the close box.
void sendCloseBox(unsigned long xwin);

}  // namespace qnPlatformTest
