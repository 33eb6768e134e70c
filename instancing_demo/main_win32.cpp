// The demo's application shell: the start-up question, the display mode, the
// window and its menu, the render thread, the message loop, the About dialog
// and the error box. All engine work happens on the render thread inside
// g_demo; this thread only dispatches messages and hands input over.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "InstancingDemo.h"
#include "demo_shell.h"
#include "platform/win32_api.h"
#include "qnKma.h"
#include "qnTimer.h"
#include "qnTraceMgr.h"
#include "resources/shell_resource_ids.h"

InstancingDemo g_demo;

// Run state shared by the UI thread and the render thread. Each value has a
// single writer at a time; atomics make the hand-over visible and ordered.
static std::atomic<int> quitRequested{0};
static std::atomic<int> fullscreenActive{0};
static std::atomic<int> windowActive{0};
static std::atomic<int> initDone{0};
// Set by the render thread when InstancingDemo::init failed (its error box
// was shown): the process then reports failure.
static std::atomic<int> startFailed{0};

static HWND mainWindow = nullptr;
static HINSTANCE instanceHandle = nullptr;
static int windowWidth = 1024;
static int windowHeight = 600;
static DWORD uiThreadId = 0;
static HANDLE renderThread = nullptr;
static DWORD renderThreadId = 0;

static const char kWindowClass[] = "Quarnel_Demo";
static bool windowCreatedOnce = false;

void showErrorBox(const char* format, ...) {
  char text[16384];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  MessageBoxA(NULL, text, "Quarnel Demo Error", MB_ICONERROR);
}

static bool changeDisplayMode(int width, int height, bool restore) {
  if (restore) {
    ChangeDisplaySettingsA(NULL, 0);
    fullscreenActive = 0;
    return true;
  }
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode)) return false;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
    fullscreenActive = 1;
    return true;
  }
  fullscreenActive = 0;
  return false;
}

static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

static void registerWindowClass(bool withMenu) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instanceHandle;
  wc.hIcon = LoadIconA(instanceHandle, MAKEINTRESOURCEA(IDI_DEMO));
  wc.hIconSm = LoadIconA(instanceHandle, MAKEINTRESOURCEA(IDI_DEMO_SMALL));
  wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = withMenu ? MAKEINTRESOURCEA(IDR_MAINMENU) : NULL;
  wc.lpszClassName = kWindowClass;
  RegisterClassExA(&wc);  // a class left from an earlier attempt is fine
}

static int showMainWindow(int showCommand) {
  if (!mainWindow) return 0;
  windowCreatedOnce = true;
  ShowWindow(mainWindow, showCommand);
  UpdateWindow(mainWindow);
  return 1;
}

static int createWindowedWindow(int showCommand) {
  registerWindowClass(true);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  RECT rect = {0, 0, 1024, 600};
  AdjustWindowRect(&rect, style, TRUE);
  mainWindow = CreateWindowExA(0, kWindowClass, kWindowClass, style, 0, 0, rect.right - rect.left,
                               rect.bottom - rect.top, NULL, NULL, instanceHandle, NULL);
  return showMainWindow(showCommand);
}

static int createFullscreenWindow(int showCommand) {
  registerWindowClass(false);
  mainWindow = CreateWindowExA(0, kWindowClass, kWindowClass, WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0,
                               0, 1280, 1024, NULL, NULL, instanceHandle, NULL);
  return showMainWindow(showCommand);
}

static DWORD WINAPI renderThreadProc(LPVOID) {
  AttachThreadInput(GetCurrentThreadId(), uiThreadId, TRUE);
  const bool windowed = fullscreenActive == 0;
  if (windowed) {
    SetWindowTextA(mainWindow, ".:[ Quarnel OpenGL Instancing Test ]:. | Init data in progress...");
  }
  g_demo.setFullscreenActive(fullscreenActive);
  if (g_demo.init(mainWindow, windowWidth, windowHeight) != 0) {
    startFailed = 1;
    if (fullscreenActive == 1) {
      ShowCursor(TRUE);
      changeDisplayMode(0, 0, true);
    }
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ExitThread(0);
  }
  initDone = 1;
  UpdateWindow(mainWindow);
  if (windowed) {
    char title[128];
    std::snprintf(title, sizeof(title), ".:[ Quarnel OpenGL Instancing Test ]:. | Running - Thread ID: %d",
                  static_cast<int>(GetCurrentThreadId()));
    SetWindowTextA(mainWindow, title);
  }

  Quarnel_nsp::qnTimer timer;
  timer.reset();
  demo::FrameTimer frameTimer;
  frameTimer.start(timer.getMicroseconds(1, 0));
  while (quitRequested == 0) {
    if (windowActive == 0) {
      frameTimer.pause(timer.getMicroseconds(1, 0));
      Sleep(50);
      continue;
    }
    // Beginning a frame counts the one before it, so the overlay of this
    // frame shows the rate up to now.
    const float seconds = frameTimer.beginFrame(timer.getMicroseconds(1, 0));
    g_demo.setFramesPerSecond(frameTimer.framesPerSecond());
    g_demo.renderFrame(seconds);
  }
  g_demo.shutdown();
  PostThreadMessageA(uiThreadId, WM_CLOSE, 0, 0);
  ExitThread(0);
}

static void shutdownApp() {
  if (renderThread) {
    // The window must outlive the render thread: its GL context and its
    // render window are released there. Messages sent to this thread in the
    // meantime are answered, so the render thread never waits on us.
    while (WaitForSingleObject(renderThread, 20) == WAIT_TIMEOUT) {
      MSG pending;
      PeekMessageA(&pending, NULL, 0, 0, PM_NOREMOVE);
    }
    CloseHandle(renderThread);
    renderThread = nullptr;
  }
  if (fullscreenActive == 1) {
    ShowCursor(TRUE);
    ChangeDisplaySettingsA(NULL, 0);
    fullscreenActive = 0;
  }
  if (mainWindow) {
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
  }
}

// Centres the dialog on its owner, as a user expects of an About box. Done
// here, before the dialog is shown, so that Windows and the Linux port place
// it by the same rule: the dialog template's DS_CENTER would centre it on
// the monitor's work area instead.
static void centreOnOwner(HWND dialog, HWND owner) {
  RECT ownerRect, dialogRect;
  if (!owner || !GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &dialogRect)) return;
  const int width = dialogRect.right - dialogRect.left;
  const int height = dialogRect.bottom - dialogRect.top;
  const int x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
  const int y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
  SetWindowPos(dialog, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The About dialog; its owner comes as the initialisation parameter.
static INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      centreOnOwner(hDlg, reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_CREATE:
      windowActive = 1;
      return 0;
    case WM_SIZE:
      g_demo.onResize(LOWORD(lParam), HIWORD(lParam));
      windowActive = wParam == SIZE_MINIMIZED ? 0 : 1;
      return 0;
    case WM_CLOSE:
      quitRequested = 1;
      return 0;
    case WM_ERASEBKGND:
      if (initDone) return initDone;
      break;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE:
          quitRequested = 1;
          break;
        case VK_F1:
        case VK_F2:
        case VK_F3:
        case VK_F4:
        case VK_F5:
        case VK_F6:
          g_demo.onModeKey(static_cast<int>(wParam - VK_F1));
          break;
        default:
          break;
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDM_ABOUT) {
        DialogBoxParamA(instanceHandle, MAKEINTRESOURCEA(IDD_ABOUTBOX), hWnd, AboutDlgProc,
                        reinterpret_cast<LPARAM>(hWnd));
      } else if (LOWORD(wParam) == IDM_EXIT) {
        quitRequested = 1;
      }
      break;
    case WM_MOUSEMOVE:
      g_demo.onMouseMove(wParam, x, y);
      break;
    case WM_LBUTTONDOWN:
      g_demo.onLeftButtonDown(x, y);
      break;
    case WM_LBUTTONUP:
      g_demo.onLeftButtonUp();
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      break;
    case WM_MOUSEWHEEL:
      g_demo.onMouseWheel(wParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int showCommand) {
  SetProcessAffinityMask(GetCurrentProcess(), 1);
  instanceHandle = hInstance;
  uiThreadId = GetCurrentThreadId();

  if (MessageBoxA(NULL, "1280x1024 Fullscreen Mode ?", "Quarnel Demo - Startup Options",
                  MB_YESNO | MB_ICONQUESTION) == IDYES) {
    windowWidth = 1280;
    windowHeight = 1024;
    changeDisplayMode(1280, 1024, false);
  }
  if (fullscreenActive) {
    if (!createFullscreenWindow(showCommand)) return 0;
  } else {
    windowWidth = 1024;
    windowHeight = 600;
    if (!createWindowedWindow(showCommand)) return 0;
  }

  renderThread = CreateThread(NULL, 0, renderThreadProc, NULL, CREATE_SUSPENDED, &renderThreadId);
  if (renderThread) {
    ResumeThread(renderThread);
  } else {
    showErrorBox("Could not start the render thread. Demo startup failed.");
    startFailed = 1;
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
  }

  MSG msg = {};
  while (GetMessageA(&msg, NULL, 0, 0)) {
    if (msg.message == WM_QUIT || msg.message == WM_CLOSE) {
      quitRequested = 1;
      break;
    }
    DispatchMessageA(&msg);
    if (quitRequested == 1) break;
  }
  shutdownApp();
  return static_cast<int>(msg.wParam);
}

// WinMain answers with the last message's wParam (Esc leaves 27 there), which
// is no verdict on the run: the process reports success once a window was
// shown and the demo started, and failure when no window could be created or
// the start failed (its error box said why).
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  demo::keepLargeBlocksInHeap();
  static char commandLine[] = "";
  const int result = WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOWNORMAL);
  // The engine is down by now: whatever the allocator still holds leaked.
  const long live = Quarnel_nsp::qnKma::getLiveBlockCount();
  std::fprintf(stderr, "instancing_demo: %ld qnKma blocks live at exit.\n", live);
  if (live) Quarnel_nsp::qnKma::traceLiveBlocks(QN_TRACE_LEVEL_ERROR);
  if (startFailed) return 1;
  return windowCreatedOnce ? 0 : (result ? result : 1);
}
