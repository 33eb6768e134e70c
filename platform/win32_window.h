// Windows, window classes, messages and keyboard/mouse input.
// Windows are X11 windows; messages come from X events translated into the
// WM_ codes the engine's programs handle, queued per thread.
#pragma once

#include "platform/win32_types.h"

// A window procedure receives wParam and lParam whose meaning depends wholly on the message code.
// Both class structures below store one of these pointers.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSEXA {
  // On Win32 the caller sets this to sizeof(WNDCLASSEXA) before RegisterClassExA. WNDCLASSA has no
  // such field.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *LPWNDCLASSEXA;

// This has the fields of WNDCLASSEXA in the same order, minus cbSize and hIconSm. Because style
// comes first here and second there, a pointer to one can't be cast to the other.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;

// The fields run in exactly the reverse order of CreateWindowExA's arguments, from param up to
// exStyle, so cy precedes cx and y precedes x. A positional initializer written in the usual x, y
// order would swap them. WM_NCCREATE and WM_CREATE pass a pointer to this structure in lParam,
// which is how a window procedure reaches lpCreateParams.
typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

// One message loop pass fills this through GetMessageA or PeekMessageA, then hands the same
// structure to TranslateMessage and DispatchMessageA. On Win32 pt is in screen coordinates, unlike
// the client coordinates in the lParam of button and move messages.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  // Nonzero tells the program that the background still needs erasing, as happens when
  // WM_ERASEBKGND returned zero.
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_GLOBALCLASS 0x4000

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// This is WS_BORDER and WS_DLGFRAME together (0x00800000 + 0x00400000), so testing for a title bar
// means comparing style & WS_CAPTION with WS_CAPTION, not just with zero.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// These two values reuse the bits of WS_GROUP and WS_TABSTOP. The meaning depends on the window:
// boxes on a captioned window, keyboard navigation on a dialog control.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// The sum is 0x00CF0000. WS_OVERLAPPED adds nothing because it is zero, so no bit test can detect
// it.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_APPWINDOW 0x00040000L

// The cast gives the most negative int, matching the int position and size parameters of
// CreateWindowExA and staying clear of any plausible coordinate.
#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// WM_SIZE wParam.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// SetWindowPos.
#define HWND_TOP ((HWND)0)
// The SWP_NO flags suppress parts of the change, so leaving one out means its arguments are
// applied. For example, SWP_NOMOVE | SWP_NOZORDER (0x0006) ignores x, y and insertAfter but still
// applies cx and cy.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// Window data indices.
#define GWL_WNDPROC (-4)
// Predefined indices are negative because on Win32 zero and up are byte offsets into the
// cbWndExtra storage of the window.
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// The GWLP values equal their GWL counterparts, so an index means the same slot under either
// spelling.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
// On Win32 this arrives before WM_CREATE, and WM_NCDESTROY arrives after WM_DESTROY, which makes
// the latter pair's last message the place to release per-window data.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
// The FIRST and LAST names are inclusive bounds for the filter arguments of GetMessageA and
// PeekMessageA. This range, 0x0100 to 0x0109, takes in the character and system key messages too.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// On Win32 a double-click message replaces the second button-down, and only for windows whose
// class has CS_DBLCLKS. Without that style the program sees two plain presses.
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// The high word of wParam holds a signed distance in units of WHEEL_DELTA, so it must be read as a
// 16-bit signed value: 0xFF88 is -120, one notch back.
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_USER 0x0400
#define WM_APP 0x8000

// Win32 uses the low four bits of WM_SYSCOMMAND's wParam internally, so mask it with 0xFFF0 before
// comparing it with these codes.
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100

// Mouse key-state flags (wParam of mouse messages).
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define WHEEL_DELTA 120

// PeekMessage.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
// Function keys are consecutive, so Fn is VK_F1 + n - 1: F12 is 0x70 + 11 = 0x7B. The numpad
// digits run on from VK_NUMPAD0 likewise.
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// Key messages on Win32 carry the side-neutral VK_SHIFT, VK_CONTROL or VK_MENU; these sided codes
// serve key state queries.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// Stock objects (GetStockObject).
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYMENU 15

// Window classes.
QN_WIN32_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc);
QN_WIN32_API ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
QN_WIN32_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE hInstance);

// Windows.
QN_WIN32_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                         DWORD style, int x, int y, int width, int height,
                                         HWND parent, HMENU menu, HINSTANCE hInstance,
                                         LPVOID param);
// This forwards to CreateWindowExA with an extended style of 0. Being a real function and not a
// macro, it evaluates and type-checks each argument once.
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu,
                          HINSTANCE hInstance, LPVOID param) {
  return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu,
                         hInstance, param);
}
QN_WIN32_API BOOL WINAPI DestroyWindow(HWND hWnd);
QN_WIN32_API BOOL WINAPI IsWindow(HWND hWnd);
QN_WIN32_API BOOL WINAPI IsWindowVisible(HWND hWnd);
QN_WIN32_API BOOL WINAPI ShowWindow(HWND hWnd, int cmdShow);
QN_WIN32_API BOOL WINAPI UpdateWindow(HWND hWnd);
QN_WIN32_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT rect);
QN_WIN32_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT rect);
// Width and height are sizes, while a RECT holds edges. A rectangle from GetWindowRect with left
// 100 and right 740 needs a width of 640 here.
QN_WIN32_API BOOL WINAPI MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
QN_WIN32_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy,
                                      UINT flags);
QN_WIN32_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR text);
// On Win32 maxCount includes the terminating null, so a 16-byte buffer receives at most 15
// characters.
QN_WIN32_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR text, int maxCount);
QN_WIN32_API HWND WINAPI GetParent(HWND hWnd);
// On Win32 these return LONG, which holds a pointer only on 32-bit Windows.
// Here they carry a LONG_PTR so that code written for 32-bit Windows, which
// reads GWL_HINSTANCE or GWL_USERDATA through them, stays correct on LP64.
QN_WIN32_API LONG_PTR WINAPI GetWindowLongA(HWND hWnd, int index);
QN_WIN32_API LONG_PTR WINAPI SetWindowLongA(HWND hWnd, int index, LONG_PTR value);
QN_WIN32_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int index);
QN_WIN32_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value);
// The rectangle goes in as the wanted client area and is overwritten with the window area.
// Starting from 0, 0 the left and top may turn negative, so take the size as right - left and
// bottom - top.
QN_WIN32_API BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
QN_WIN32_API BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
QN_WIN32_API int WINAPI GetSystemMetrics(int index);
QN_WIN32_API HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

// Painting.
QN_WIN32_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT paint);
QN_WIN32_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* paint);
QN_WIN32_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
QN_WIN32_API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* rect);
QN_WIN32_API HGDIOBJ WINAPI GetStockObject(int object);

// Messages.
QN_WIN32_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A replacement window procedure uses this to pass messages on to the one it displaced, whose
// pointer SetWindowLongA returned when GWL_WNDPROC was set.
QN_WIN32_API LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam,
                                            LPARAM lParam);
// Despite the BOOL type, Win32 defines three outcomes: nonzero for a message, 0 for WM_QUIT and -1
// for an error, so a loop should test for greater than zero. Passing 0 for both filter bounds
// accepts every message.
QN_WIN32_API BOOL WINAPI GetMessageA(LPMSG msg, HWND hWnd, UINT msgFilterMin, UINT msgFilterMax);
QN_WIN32_API BOOL WINAPI PeekMessageA(LPMSG msg, HWND hWnd, UINT msgFilterMin, UINT msgFilterMax,
                                      UINT removeMsg);
// Call this before DispatchMessageA. On Win32 it leaves the key message unchanged and posts a
// separate WM_CHAR for the loop to fetch later.
QN_WIN32_API BOOL WINAPI TranslateMessage(const MSG* msg);
QN_WIN32_API LRESULT WINAPI DispatchMessageA(const MSG* msg);
QN_WIN32_API BOOL WINAPI PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Such a message has no window, so DispatchMessageA has no procedure to give it to; the receiving
// thread's loop must handle it.
QN_WIN32_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam,
                                            LPARAM lParam);
QN_WIN32_API void WINAPI PostQuitMessage(int exitCode);
// Unlike PostMessageA, this returns the window procedure's result, so the caller waits until the
// message has been handled.
QN_WIN32_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Keyboard state.
QN_WIN32_API SHORT WINAPI GetAsyncKeyState(int vKey);
// A negative result means the key is down, and the lowest bit holds the toggle state of keys such
// as VK_CAPITAL.
QN_WIN32_API SHORT WINAPI GetKeyState(int vKey);
// The caller supplies 256 bytes, one for each virtual-key code.
QN_WIN32_API BOOL WINAPI GetKeyboardState(BYTE* keyState);
QN_WIN32_API BOOL WINAPI AttachThreadInput(DWORD attachFrom, DWORD attachTo, BOOL attach);
