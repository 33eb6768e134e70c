// Message boxes, dialog boxes, icons and cursors. Menus and menu bars are
// in win32_menus.cpp, display modes in win32_display_modes.cpp, threads
// and waits in win32_threads.cpp.
//
// Boxes, dialogs and menu bars are plain X11 windows drawn with core fonts.
// Each opens its own connection to the server: the layer's shared
// connection is pumped by whichever thread asks for messages, and an event
// read there for a window the layer does not know is dropped.
#include "platform/win32_ui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/platform_internal.h"
#include "platform/win32_ui_draw.h"
#include "platform/win32_ui_internal.h"

namespace qnPlatformInternal {

namespace {

::Window xWindowOf(HWND hwnd) {
  if (!hwnd) return 0;
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hwnd);
  return w ? w->xwin : 0;
}


// While a modal box or dialog is open the thread's other windows keep
// getting their messages (painting, sizing, commands) but no input. Thread
// messages and WM_QUIT are put back once the box closes, so that the
// caller's own loop sees them.
//
// Closing one of the thread's windows (its close box, Alt+F4 on it, or its
// X window destroyed) closes the box as cancelled; the close request is put
// back too, so the program handles it as soon as the box is gone instead of
// being left behind a box that nobody will answer.
struct ModalPump {
  std::vector<MSG> held;
  bool quit = false;
  int quitCode = 0;
  bool closing = false;

  static bool closeRequest(const MSG& m) {
    if (m.message == WM_CLOSE) return true;
    return m.message == WM_SYSKEYDOWN && m.wParam == VK_F4 &&
           (static_cast<unsigned long>(m.lParam) & (1UL << 29));
  }

  void run() {
    MSG m;
    while (!closing && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(m.wParam);
      } else if (!m.hwnd) {
        held.push_back(m);
      } else if (closeRequest(m)) {
        held.push_back(m);
        closing = true;
      } else if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                 (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)) {
        // the owner is disabled while the box is up
      } else {
        DispatchMessageA(&m);
      }
    }
  }
  ~ModalPump() {
    for (const MSG& m : held) {
      if (m.hwnd) {
        PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
      } else {
        PostThreadMessageA(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
      }
    }
    if (quit) PostQuitMessage(quitCode);
  }
};

// ---- buttons shared by boxes and dialogs ----------------------------------

struct Button {
  int id = 0;
  std::string label;
  int x = 0, y = 0, width = 0, height = 0;
  bool isDefault = false;
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

void drawButton(UiConnection& ui, ::Window w, const Button& b, bool focused, bool pressed) {
  ui.fill(w, ui.pal().face, b.x, b.y, b.width, b.height);
  int x = b.x, y = b.y, width = b.width, height = b.height;
  if (focused || b.isDefault) {
    XSetForeground(ui.dpy(), ui.gc(), ui.pal().text);
    XDrawRectangle(ui.dpy(), w, ui.gc(), x, y, static_cast<unsigned>(width - 1),
                   static_cast<unsigned>(height - 1));
    ++x, ++y, width -= 2, height -= 2;
  }
  ui.bevel(w, x, y, width, height, pressed);
  std::string plain = UiConnection::plainText(b.label);
  int tx = b.x + (b.width - ui.textWidth(plain)) / 2 + (pressed ? 1 : 0);
  int ty = b.y + (b.height - ui.lineHeight()) / 2 + (pressed ? 1 : 0);
  ui.text(w, ui.pal().text, tx, ty, b.label);
  if (focused) {
    XSetForeground(ui.dpy(), ui.gc(), ui.pal().shadow);
    XSetLineAttributes(ui.dpy(), ui.gc(), 1, LineOnOffDash, CapButt, JoinMiter);
    XDrawRectangle(ui.dpy(), w, ui.gc(), b.x + 4, b.y + 4, static_cast<unsigned>(b.width - 9),
                   static_cast<unsigned>(b.height - 9));
    XSetLineAttributes(ui.dpy(), ui.gc(), 1, LineSolid, CapButt, JoinMiter);
  }
}

// A top-level window for a box or dialog, marked as a dialog for the window
// manager and transient for its owner, not yet shown (showDialogWindow).
// With `at` it opens there (screen coordinates): a dialog goes where its
// template says, and its procedure may move it before it is shown. Without,
// it is centred over its owner (or the screen), as the system places its
// message boxes.
::Window createDialogWindow(UiConnection& ui, HWND owner, int width, int height,
                            const std::string& title, const POINT* at = nullptr) {
  Display* dpy = ui.dpy();
  int screen = DefaultScreen(dpy);
  int x = (DisplayWidth(dpy, screen) - width) / 2;
  int y = (DisplayHeight(dpy, screen) - height) / 2;
  ::Window ownerX = xWindowOf(owner);
  if (at) {
    x = at->x;
    y = at->y;
  } else {
    if (ownerX) {
      XWindowAttributes a;
      ::Window child;
      int ox = 0, oy = 0;
      if (XGetWindowAttributes(dpy, ownerX, &a) &&
          XTranslateCoordinates(dpy, ownerX, DefaultRootWindow(dpy), 0, 0, &ox, &oy, &child)) {
        x = ox + (a.width - width) / 2;
        y = oy + (a.height - height) / 2;
      }
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
  }
  XSetWindowAttributes attrs{};
  attrs.background_pixel = ui.pal().face;
  attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | StructureNotifyMask | FocusChangeMask;
  ::Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  setWindowTitle(dpy, w, title);
  XClassHint hint;
  char name[] = "qnDialog";
  hint.res_name = name;
  hint.res_class = name;
  XSetClassHint(dpy, w, &hint);
  Atom del = uiAtom(dpy, "WM_DELETE_WINDOW");
  XSetWMProtocols(dpy, w, &del, 1);
  Atom type = uiAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(dpy, w, uiAtom(dpy, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  Atom modal = uiAtom(dpy, "_NET_WM_STATE_MODAL");
  XChangeProperty(dpy, w, uiAtom(dpy, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&modal), 1);
  XSizeHints sh{};
  sh.flags = PPosition | PSize | PMinSize | PMaxSize | USPosition;
  sh.x = x;
  sh.y = y;
  sh.width = sh.min_width = sh.max_width = width;
  sh.height = sh.min_height = sh.max_height = height;
  XSetWMNormalHints(dpy, w, &sh);
  if (ownerX) XSetTransientForHint(dpy, w, ownerX);
  // The window exists for the layer's other connection (GetWindowRect,
  // SetWindowPos from the dialog procedure) once this returns.
  XSync(dpy, False);
  return w;
}

void showDialogWindow(UiConnection& ui, ::Window w) {
  Display* dpy = ui.dpy();
  XMapRaised(dpy, w);
  // Take the keyboard once the server shows the window; without a window
  // manager nobody else gives it the focus.
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) break;
    usleep(2000);
  }
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XFlush(dpy);
}

// Where a dialog template's position (dialog units already made pixels)
// puts the dialog: from the top-left corner of the owner's client area, or
// of the screen without an owner.
POINT dialogPosition(HWND owner, int x, int y) {
  POINT at{x, y};
  Display* dpy = display();
  TableGuard guard(tableLock());
  WindowRecord* w = owner ? findWindow(owner) : nullptr;
  int rx = 0, ry = 0;
  ::Window child;
  if (w && dpy && XTranslateCoordinates(dpy, w->xwin, DefaultRootWindow(dpy), 0, w->menuHeight, &rx, &ry, &child)) {
    at.x += rx;
    at.y += ry;
  }
  return at;
}

// What a key does in a box or dialog: 0 nothing, otherwise a button id, or
// -1/-2 to move the focus forward/back, -3 to press the focused button.
int keyAction(KeySym sym, const std::vector<Button>& buttons, int cancelId) {
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
    case XK_space:
      return -3;
    case XK_Escape:
      return cancelId;
    case XK_Tab:
    case XK_Right:
    case XK_Down:
      return -1;
    case XK_ISO_Left_Tab:
    case XK_Left:
    case XK_Up:
      return -2;
    default:
      break;
  }
  // Mnemonic letters: the buttons' underlined letters, either case.
  int letter = (sym >= XK_a && sym <= XK_z)   ? static_cast<int>(sym - XK_a) + 'a'
               : (sym >= XK_A && sym <= XK_Z) ? static_cast<int>(sym - XK_A) + 'a'
                                              : 0;
  if (!letter) return 0;
  for (const Button& b : buttons) {
    size_t amp = b.label.find('&');
    if (amp == std::string::npos || amp + 1 >= b.label.size()) continue;
    if (std::tolower(static_cast<unsigned char>(b.label[amp + 1])) == letter) return b.id;
  }
  return 0;
}

// Runs the event loop of a box or dialog window until `finished` says so.
// `draw` paints the static parts; `command` is called with a button id.
void runModal(UiConnection& ui, ::Window w, std::vector<Button>& buttons, int cancelId,
              const std::function<void()>& draw, const std::function<void(int)>& command,
              const std::function<bool()>& finished) {
  Display* dpy = ui.dpy();
  int focus = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].isDefault) focus = static_cast<int>(i);
  }
  int pressed = -1;
  auto paint = [&]() {
    draw();
    for (size_t i = 0; i < buttons.size(); ++i) {
      drawButton(ui, w, buttons[i], static_cast<int>(i) == focus, static_cast<int>(i) == pressed);
    }
    ui.flush();
  };
  Atom protocols = uiAtom(dpy, "WM_PROTOCOLS");
  Atom del = uiAtom(dpy, "WM_DELETE_WINDOW");
  ModalPump pump;
  while (!finished()) {
    pump.run();
    if (pump.closing) {
      if (cancelId) command(cancelId);
      break;
    }
    if (finished()) break;
    XEvent ev;
    if (!waitEvent(dpy, &ev, 20)) continue;
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) paint();
        break;
      case MapNotify:
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        break;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.message_type) == protocols &&
            static_cast<Atom>(ev.xclient.data.l[0]) == del && cancelId) {
          command(cancelId);
        }
        break;
      case KeyPress: {
        KeySym sym = XLookupKeysym(&ev.xkey, (ev.xkey.state & ShiftMask) ? 1 : 0);
        if (sym == XK_F4 && (ev.xkey.state & Mod1Mask)) {
          // Alt+F4 closes the box itself, as its close box does.
          if (cancelId) command(cancelId);
          break;
        }
        int action = keyAction(sym, buttons, cancelId);
        int count = static_cast<int>(buttons.size());
        if (action == -1 && count) focus = (focus + 1) % count;
        if (action == -2 && count) focus = (focus + count - 1) % count;
        if (action == -1 || action == -2) paint();
        if (action == -3 && count) command(buttons[static_cast<size_t>(focus)].id);
        if (action > 0) command(action);
        break;
      }
      case ButtonPress:
        if (ev.xbutton.button != Button1) break;
        for (size_t i = 0; i < buttons.size(); ++i) {
          if (buttons[i].contains(ev.xbutton.x, ev.xbutton.y)) {
            pressed = focus = static_cast<int>(i);
            paint();
          }
        }
        break;
      case ButtonRelease:
        if (ev.xbutton.button != Button1 || pressed < 0) break;
        {
          const Button& b = buttons[static_cast<size_t>(pressed)];
          bool inside = b.contains(ev.xbutton.x, ev.xbutton.y);
          int id = b.id;
          pressed = -1;
          paint();
          if (inside) command(id);
        }
        break;
      default:
        break;
    }
  }
}

// ---- message boxes ---------------------------------------------------------

std::vector<std::string> wrapText(const UiConnection& ui, const std::string& text, int maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    std::string current;
    size_t pos = 0;
    while (pos <= para.size()) {
      size_t space = para.find(' ', pos);
      std::string word = para.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
      std::string candidate = current.empty() ? word : current + " " + word;
      if (!current.empty() && ui.textWidth(candidate) > maxWidth) {
        lines.push_back(current);
        current = word;
      } else {
        current = candidate;
      }
      if (space == std::string::npos) break;
      pos = space + 1;
    }
    lines.push_back(current);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void drawBoxIcon(UiConnection& ui, ::Window w, UINT iconKind, int x, int y) {
  if (!iconKind) return;
  unsigned long fillRgb = iconKind == MB_ICONHAND ? 0xD02020 : iconKind == MB_ICONEXCLAMATION ? 0xF0C000 : 0x2050C0;
  const char* glyph = iconKind == MB_ICONHAND ? "X" : iconKind == MB_ICONQUESTION ? "?"
                      : iconKind == MB_ICONEXCLAMATION ? "!" : "i";
  Display* dpy = ui.dpy();
  XSetForeground(dpy, ui.gc(), colour(dpy, fillRgb));
  XFillArc(dpy, w, ui.gc(), x, y, 32, 32, 0, 360 * 64);
  XSetForeground(dpy, ui.gc(), ui.pal().dark);
  XDrawArc(dpy, w, ui.gc(), x, y, 32, 32, 0, 360 * 64);
  int gw = ui.textWidth(glyph);
  ui.text(w, iconKind == MB_ICONEXCLAMATION ? ui.pal().text : ui.pal().white, x + 16 - gw / 2,
          y + 16 - ui.lineHeight() / 2, glyph);
}

int scriptedAnswer(UINT buttonsKind) {
  const char* env = getenv("QN_MESSAGEBOX_ANSWER");
  if (!env || !*env) return 0;
  std::string a = lowerCase(env);
  int id = a == "yes" ? IDYES : a == "no" ? IDNO : a == "ok" ? IDOK : a == "cancel" ? IDCANCEL : 0;
  if (!id) return 0;
  // An answer the box does not offer becomes the box's own way out.
  switch (buttonsKind) {
    case MB_OK:
      return IDOK;
    case MB_OKCANCEL:
      return (id == IDOK || id == IDYES) ? IDOK : IDCANCEL;
    case MB_YESNO:
      return (id == IDYES || id == IDOK) ? IDYES : IDNO;
    default:
      return id == IDOK ? IDYES : id;
  }
}

}  // namespace

namespace {

// ---- icons -------------------------------------------------------------------

struct IconRecord {
  const qnIconGroupTemplate* group = nullptr;
};

std::map<HICON, IconRecord>& icons() {
  static std::map<HICON, IconRecord> table;
  return table;
}

void setWindowIcons(::Window xwin, std::initializer_list<HICON> handles) {
  Display* dpy = display();
  if (!dpy) return;
  std::vector<unsigned long> data;  // _NET_WM_ICON: width, height, ARGB..., as longs
  TableGuard guard(tableLock());
  for (HICON h : handles) {
    auto it = icons().find(h);
    if (it == icons().end() || !it->second.group) continue;
    const qnIconGroupTemplate* g = it->second.group;
    for (int i = 0; i < g->count; ++i) {
      const qnIconImage& img = g->images[i];
      if (img.width <= 0 || img.height <= 0 || !img.pixels) continue;
      data.push_back(static_cast<unsigned long>(img.width));
      data.push_back(static_cast<unsigned long>(img.height));
      for (int p = 0; p < img.width * img.height; ++p) data.push_back(img.pixels[p]);
    }
  }
  if (data.empty()) return;
  XChangeProperty(dpy, xwin, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(dpy);
}

}  // namespace

void uiSetWindowIcons(::Window xwin, HICON icon, HICON smallIcon) { setWindowIcons(xwin, {icon, smallIcon}); }

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;


// ---- message boxes -------------------------------------------------------------

int WINAPI MessageBoxA(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text ? text : "";
  const std::string title = caption ? caption : "Error";
  const UINT buttonsKind = type & 0x0F;
  const UINT iconKind = type & 0xF0;
  if (int answer = scriptedAnswer(buttonsKind)) {
    // Nobody sees the box: its text must reach the log.
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: message box \"%s\" answered by QN_MESSAGEBOX_ANSWER: %s",
          title.c_str(), body.c_str());
    return answer;
  }
  trace(QN_PLATFORM_TRACE_DEBUG, "qnPlatform: message box \"%s\": %s", title.c_str(), body.c_str());

  UiConnection ui;
  if (!ui.dpy()) {
    trace(QN_PLATFORM_TRACE_ERROR, "qnPlatform: no X server for the message box \"%s\": %s",
          title.c_str(), body.c_str());
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return 0;
  }
  std::vector<Button> buttons;
  int cancelId = 0;
  auto add = [&](int id, const char* label) {
    Button b;
    b.id = id;
    b.label = label;
    buttons.push_back(b);
  };
  switch (buttonsKind) {
    case MB_OKCANCEL:
      add(IDOK, "OK"), add(IDCANCEL, "Cancel"), cancelId = IDCANCEL;
      break;
    case MB_YESNOCANCEL:
      add(IDYES, "&Yes"), add(IDNO, "&No"), add(IDCANCEL, "Cancel"), cancelId = IDCANCEL;
      break;
    case MB_YESNO:
      add(IDYES, "&Yes"), add(IDNO, "&No"), cancelId = IDNO;
      break;
    default:
      add(IDOK, "OK"), cancelId = IDOK;
      break;
  }
  buttons.front().isDefault = true;

  const int lineH = ui.lineHeight();
  const int iconSpace = iconKind ? 32 + 14 : 0;
  std::vector<std::string> lines = wrapText(ui, body, 560);
  int textW = 0;
  for (const std::string& l : lines) textW = std::max(textW, ui.textWidth(l));
  const int buttonW = std::max(75, ui.averageCharWidth() * 12);
  const int buttonH = std::max(23, lineH + 10);
  const int rowW = static_cast<int>(buttons.size()) * (buttonW + 8) - 8;
  const int textH = static_cast<int>(lines.size()) * lineH;
  const int contentH = std::max(textH, iconKind ? 32 : 0);
  const int width = std::max(std::max(12 + iconSpace + textW + 16, rowW + 24), 180);
  const int height = 16 + contentH + 18 + buttonH + 12;
  int bx = (width - rowW) / 2;
  for (Button& b : buttons) {
    b.x = bx;
    b.y = height - 12 - buttonH;
    b.width = buttonW;
    b.height = buttonH;
    bx += buttonW + 8;
  }
  ::Window w = createDialogWindow(ui, hWnd, width, height, title);
  showDialogWindow(ui, w);
  int result = 0;
  auto draw = [&]() {
    ui.fill(w, ui.pal().face, 0, 0, width, height);
    drawBoxIcon(ui, w, iconKind, 12, 16);
    int ty = 16 + (contentH - textH) / 2;
    for (const std::string& l : lines) {
      XSetForeground(ui.dpy(), ui.gc(), ui.pal().text);
      XDrawString(ui.dpy(), w, ui.gc(), 12 + iconSpace, ty + ui.ascent(), l.data(),
                  static_cast<int>(l.size()));
      ty += lineH;
    }
  };
  runModal(ui, w, buttons, cancelId, draw, [&](int id) { result = id; }, [&]() { return result != 0; });
  if (!result) result = cancelId;
  XDestroyWindow(ui.dpy(), w);
  XSync(ui.dpy(), False);
  return result;
}

// ---- dialogs -----------------------------------------------------------------

namespace {

struct DialogState {
  bool ended = false;
  INT_PTR result = 0;
  ::Window xwin = 0;
};

std::map<HWND, DialogState*>& dialogs() {
  static std::map<HWND, DialogState*> table;
  return table;
}

::Window dialogXWindow(HWND hDlg) {
  TableGuard guard(tableLock());
  auto it = dialogs().find(hDlg);
  return it == dialogs().end() ? 0 : it->second->xwin;
}

}  // namespace

namespace qnPlatformInternal {

bool uiDialogRect(HWND hDlg, RECT* rect) {
  Display* dpy = display();
  ::Window xwin = dialogXWindow(hDlg);
  if (!xwin || !dpy || !rect) return false;
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy, xwin, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(dpy, xwin, root, 0, 0, &x, &y, &child))
    return false;
  rect->left = x;
  rect->top = y;
  rect->right = x + static_cast<int>(width);
  rect->bottom = y + static_cast<int>(height);
  return true;
}

bool uiSetDialogPos(HWND hDlg, int x, int y, int cx, int cy, UINT flags) {
  Display* dpy = display();
  ::Window xwin = dialogXWindow(hDlg);
  if (!xwin || !dpy) return false;
  XSizeHints sh{};
  long supplied = 0;
  XGetWMNormalHints(dpy, xwin, &sh, &supplied);
  if (!(flags & SWP_NOMOVE)) {
    XMoveWindow(dpy, xwin, x, y);
    sh.x = x;
    sh.y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    sh.width = sh.min_width = sh.max_width = std::max(cx, 1);
    sh.height = sh.min_height = sh.max_height = std::max(cy, 1);
    XResizeWindow(dpy, xwin, static_cast<unsigned>(sh.width), static_cast<unsigned>(sh.height));
  }
  XSetWMNormalHints(dpy, xwin, &sh);
  if (flags & SWP_SHOWWINDOW) XMapRaised(dpy, xwin);
  // Done before the dialog's own connection shows the window.
  XSync(dpy, False);
  return true;
}

}  // namespace qnPlatformInternal

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR result) {
  TableGuard guard(tableLock());
  auto it = dialogs().find(hDlg);
  if (it == dialogs().end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  it->second->ended = true;
  it->second->result = result;
  return TRUE;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam) {
  HRSRC res = FindResourceA(hInstance, templateName, RT_DIALOG);
  const qnDialogTemplate* t =
      res ? static_cast<const qnDialogTemplate*>(LockResource(LoadResource(hInstance, res))) : nullptr;
  if (!t || SizeofResource(hInstance, res) < sizeof(qnDialogTemplate) || (t->itemCount && !t->items)) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: DialogBoxParamA: no usable dialog template.");
    SetLastError(1813L);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return -1;
  }
  UiConnection ui;
  if (!ui.dpy()) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return -1;
  }
  // Dialog units: a quarter of the average character width across, an
  // eighth of the line height down.
  const int baseX = ui.averageCharWidth(), baseY = ui.lineHeight();
  auto px = [&](int du) { return du * baseX / 4; };
  auto py = [&](int du) { return du * baseY / 8; };
  const int width = std::max(px(t->cx), 60), height = std::max(py(t->cy), 30);

  std::vector<Button> buttons;
  for (int i = 0; i < t->itemCount; ++i) {
    const qnDialogItemTemplate& it = t->items[i];
    if (it.kind != QN_DLG_BUTTON) continue;
    Button b;
    b.id = it.id;
    b.label = it.text ? it.text : "";
    b.x = px(it.x), b.y = py(it.y), b.width = px(it.cx), b.height = py(it.cy);
    b.isDefault = (it.style & BS_DEFPUSHBUTTON) != 0;
    buttons.push_back(b);
  }

  DialogState state;
  HWND hDlg = reinterpret_cast<HWND>(newHandleValue());
  {
    TableGuard guard(tableLock());
    dialogs()[hDlg] = &state;
  }
  const POINT at = dialogPosition(parent, px(t->x), py(t->y));
  ::Window w = createDialogWindow(ui, parent, width, height, t->caption ? t->caption : "", &at);
  {
    TableGuard guard(tableLock());
    state.xwin = w;
  }
  // As on Windows, the procedure sees the dialog before it is shown: it may
  // move it (GetWindowRect and SetWindowPos take the dialog's handle).
  if (dialogProc) dialogProc(hDlg, WM_INITDIALOG, 0, initParam);
  showDialogWindow(ui, w);
  auto draw = [&]() {
    ui.fill(w, ui.pal().face, 0, 0, width, height);
    for (int i = 0; i < t->itemCount; ++i) {
      const qnDialogItemTemplate& it = t->items[i];
      if (it.kind != QN_DLG_STATIC || !it.text) continue;
      std::string s = it.text;
      int x = px(it.x);
      if (it.style & SS_CENTER) x += (px(it.cx) - ui.textWidth(UiConnection::plainText(s))) / 2;
      ui.text(w, ui.pal().text, x, py(it.y), s);
    }
  };
  auto command = [&](int id) {
    if (dialogProc) dialogProc(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  };
  auto finished = [&]() {
    TableGuard guard(tableLock());
    return state.ended;
  };
  runModal(ui, w, buttons, IDCANCEL, draw, command, finished);
  {
    TableGuard guard(tableLock());
    dialogs().erase(hDlg);
    // Closed with its owner while the procedure kept it open: cancelled.
    if (!state.ended) state.result = IDCANCEL;
  }
  XDestroyWindow(ui.dpy(), w);
  XSync(ui.dpy(), False);
  return state.result;
}

// ---- icons and cursors ---------------------------------------------------------

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR iconName) {
  if (!iconName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const qnIconGroupTemplate* group = nullptr;
  if (hInstance || !IS_INTRESOURCE(iconName) || LOWORD(iconName) < 32512) {
    HRSRC res = FindResourceA(hInstance, iconName, RT_GROUP_ICON);
    if (!res) return nullptr;
    group = static_cast<const qnIconGroupTemplate*>(LockResource(LoadResource(hInstance, res)));
    if (!group || SizeofResource(hInstance, res) < sizeof(qnIconGroupTemplate)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  }
  TableGuard guard(tableLock());
  // One handle per icon, as Windows shares loaded icons.
  for (auto& entry : icons()) {
    if (entry.second.group == group && group) return entry.first;
  }
  HICON handle = reinterpret_cast<HICON>(newHandleValue());
  icons()[handle].group = group;
  return handle;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR cursorName) {
  // Only the system cursors exist; X shows the arrow unless told otherwise.
  if (hInstance || !cursorName || !IS_INTRESOURCE(cursorName)) {
    SetLastError(1814L);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  static const uintptr_t kCursorBase = 0x7F000000u;
  return reinterpret_cast<HCURSOR>(kCursorBase + LOWORD(cursorName));
}

int WINAPI ShowCursor(BOOL show) {
  static std::atomic<int> counter{0};
  int before = counter.load();
  int now = show ? ++counter : --counter;
  if ((before < 0) == (now < 0)) return now;
  Display* dpy = display();
  if (!dpy) return now;
  // Crossing zero hides or shows the pointer over the thread's windows.
  Cursor blank = None;
  if (now < 0) {
    static const char empty[8] = {0};
    Pixmap p = XCreateBitmapFromData(dpy, DefaultRootWindow(dpy), empty, 8, 8);
    XColor black{};
    blank = XCreatePixmapCursor(dpy, p, p, &black, &black, 0, 0);
    XFreePixmap(dpy, p);
  }
  {
    TableGuard guard(tableLock());
    for (HWND h : windowsOfThread(GetCurrentThreadId())) {
      WindowRecord* w = findWindow(h);
      if (!w) continue;
      if (now < 0) XDefineCursor(dpy, w->xwin, blank);
      else XUndefineCursor(dpy, w->xwin);
      if (w->glChild) {
        if (now < 0) XDefineCursor(dpy, w->glChild, blank);
        else XUndefineCursor(dpy, w->glChild);
      }
    }
  }
  if (blank != None) XFreeCursor(dpy, blank);
  XFlush(dpy);
  return now;
}
