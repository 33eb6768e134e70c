// Hooks between the window code and the user-interface pieces (menu bars,
// window icons, the pointer). Only the layer's own source units include this.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32_api.h"

namespace qnPlatformInternal __attribute__((visibility("hidden"))) {

// A top-level window was created: shows its menu (the class menu, or the
// menu handle given to CreateWindowExA) and sets its icons. Called without
// the table lock held. Returns the height of the menu strip along the top of
// the window (0 when it has none).
int uiWindowCreated(HWND hwnd, ::Window xwin, HINSTANCE instance, LPCSTR classMenu,
                     HMENU menu, HICON icon, HICON smallIcon);
// The window is being destroyed: closes its menu bar. Called without the
// table lock held, before the X window goes away.
void uiWindowDestroying(HWND hwnd);
// Sets the window manager icons of a top-level window (win32_ui.cpp).
void uiSetWindowIcons(::Window xwin, HICON icon, HICON smallIcon);
// Opens the popup of the window's menu bar whose title has the mnemonic
// `letter` (upper case), or the first popup for 0, with its first item
// highlighted for the keyboard. False when there is no such popup.
bool uiOpenMenu(HWND hwnd, int letter);
// GetWindowRect and SetWindowPos on a dialog's handle (DialogBoxParamA):
// false when the handle is no open dialog.
bool uiDialogRect(HWND hDlg, RECT* rect);
bool uiSetDialogPos(HWND hDlg, int x, int y, int cx, int cy, UINT flags);

}  // namespace qnPlatformInternal
