// The user-interface pieces a Windows program expects from the system:
// message boxes, menu bars, dialog boxes, icons and cursors, display modes,
// and the kernel's threads and waits. Boxes, menus and dialogs are real X11
// windows drawn with the server's core fonts; each runs on its own X
// connection so that no other thread's message pump can take its events.
#pragma once

#include "platform/win32_types.h"
#include "platform/win32_window.h"

// ---- message boxes ---------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Shows a modal box and returns the id of the button chosen: Enter takes
// the focused button (the first one at the start), Escape and the close box
// take Cancel or No (OK for a box without either), Y and N take Yes and No,
// Tab and the arrow keys move the focus. While it is open the calling
// thread's other windows still get their messages, but no input.
//
// Without a user (tests, scripted runs) the environment variable
// QN_MESSAGEBOX_ANSWER (yes, no, ok or cancel) answers every box at once;
// the box's text is still written to the platform trace. Returns 0 when no
// X server can be reached and no answer is set.
QN_WIN32_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type);

// ---- resource templates ----------------------------------------------------
// The layout of the RT_MENU, RT_DIALOG and RT_GROUP_ICON blocks a program
// registers with qnPlatformRegisterResource. They are plain records rather
// than Windows' binary templates: programs are compiled, not linked with a
// resource compiler.
#define MF_STRING 0x0000
#define MF_SEPARATOR 0x0800
#define MF_POPUP 0x0010

typedef struct qnMenuItemTemplate {
  UINT flags;          // MF_POPUP opens the next `count` entries as a popup
  UINT id;             // command id of a plain item
  const char* text;    // '&' marks the mnemonic
  UINT count;          // entries of a popup (they follow it)
} qnMenuItemTemplate;

typedef struct qnMenuTemplate {
  UINT count;  // entries in items
  const qnMenuItemTemplate* items;
} qnMenuTemplate;

#define QN_DLG_STATIC 1
#define QN_DLG_BUTTON 2

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define DS_MODALFRAME 0x80L
#define DS_SETFONT 0x40L

typedef struct qnDialogItemTemplate {
  int kind;  // QN_DLG_STATIC or QN_DLG_BUTTON
  DWORD style;
  int id;
  short x, y, cx, cy;  // dialog units
  const char* text;
} qnDialogItemTemplate;

typedef struct qnDialogTemplate {
  DWORD style;
  short x, y;    // dialog units, from the owner's client area (the screen without an owner)
  short cx, cy;  // dialog units
  const char* caption;
  const char* fontName;
  int pointSize;
  int itemCount;
  const qnDialogItemTemplate* items;
} qnDialogTemplate;

// One image of an icon group: 32-bit ARGB pixels, row by row from the top.
typedef struct qnIconImage {
  int width, height;
  const uint32_t* pixels;
} qnIconImage;

typedef struct qnIconGroupTemplate {
  int count;
  const qnIconImage* images;
} qnIconGroupTemplate;

// ---- menus -----------------------------------------------------------------
// A window whose class names a menu (or that gets a menu handle) shows it as
// a strip along the top of the window; choosing an item posts WM_COMMAND
// with the item's id in the low word of wParam.
QN_WIN32_API HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR menuName);
QN_WIN32_API BOOL WINAPI DestroyMenu(HMENU menu);
QN_WIN32_API HMENU WINAPI GetMenu(HWND hWnd);

// ---- dialogs ---------------------------------------------------------------
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#define BN_CLICKED 0

// Runs the dialog modally; returns the value given to EndDialog, or -1 when
// the template is missing or no X server can be reached.
QN_WIN32_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR templateName,
                                            HWND parent, DLGPROC dialogProc, LPARAM initParam);
QN_WIN32_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR result);

// ---- icons and cursors -----------------------------------------------------
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// An icon of the program (RT_GROUP_ICON) or a system icon (hInstance null).
QN_WIN32_API HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR iconName);
QN_WIN32_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR cursorName);
// The display counter of the pointer: below 0 the pointer is hidden over
// the process's windows.
QN_WIN32_API int WINAPI ShowCursor(BOOL show);

// ---- display modes ---------------------------------------------------------
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

typedef struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  POINT dmPosition;
  DWORD dmDisplayOrientation;
  DWORD dmDisplayFixedOutput;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;

#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFREQUENCY 0x00400000L

#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// Modes are the XRandR modes of the output that shows the X screen's
// origin. Without XRandR (or with a server that offers a single mode, as
// Xvfb does) the only mode is the screen's size and any other is refused
// with DISP_CHANGE_BADMODE or DISP_CHANGE_FAILED.
QN_WIN32_API BOOL WINAPI EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* devMode);
// A null mode restores the mode the desktop had before the first change.
QN_WIN32_API LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* devMode, DWORD flags);

// ---- threads, waits and the process ---------------------------------------
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define CREATE_SUSPENDED 0x00000004
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define STILL_ACTIVE 259

QN_WIN32_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize,
                                        LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                        DWORD creationFlags, LPDWORD threadId);
// Returns the previous suspend count, or (DWORD)-1 for a bad handle.
QN_WIN32_API DWORD WINAPI ResumeThread(HANDLE thread);
// Ends the calling thread; for a thread made by CreateThread the exit code
// is what GetExitCodeThread reports.
QN_WIN32_API void WINAPI ExitThread(DWORD exitCode) __attribute__((noreturn));
QN_WIN32_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Waits for a thread handle to be signalled (its thread ended).
QN_WIN32_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
QN_WIN32_API BOOL WINAPI CloseHandle(HANDLE handle);
QN_WIN32_API HANDLE WINAPI GetCurrentProcess(void);
// Bit n of the mask is the process's n-th allowed processor.
QN_WIN32_API BOOL WINAPI SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
QN_WIN32_API void WINAPI Sleep(DWORD milliseconds);
