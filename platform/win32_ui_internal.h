// Hooks between the window code and the user-interface pieces (menu bars,
// window icons, the pointer). Only the layer's own source units include this.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32_api.h"

namespace qnPlatformInternal __attribute__((visibility("hidden"))) {

// A top-level window was created: shows its menu (the class menu, or the
// menu handle given to CreateWindowExA) and sets its icons. Called without
// the table lock held.
void uiWindowCreated(HWND hwnd, ::Window xwin, HINSTANCE instance, LPCSTR classMenu,
                     HMENU menu, HICON icon, HICON smallIcon);
// The window is being destroyed: closes its menu bar. Called without the
// table lock held, before the X window goes away.
void uiWindowDestroying(HWND hwnd);

}  // namespace qnPlatformInternal
