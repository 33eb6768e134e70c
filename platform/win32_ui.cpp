// Message boxes, menu bars, dialog boxes, icons, cursors, display modes,
// threads and waits.
//
// Boxes, dialogs and menu bars are plain X11 windows drawn with core fonts.
// Each opens its own connection to the server: the layer's shared
// connection is pumped by whichever thread asks for messages, and an event
// read there for a window the layer does not know is dropped.
#include "platform/win32_ui.h"

#include <X11/Xatom.h>
#include <dirent.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

#include "platform/platform_internal.h"
#include "platform/win32_ui_internal.h"

namespace qnPlatformInternal {

namespace {

// ---- drawing on a private connection --------------------------------------

struct Palette {
  unsigned long face, light, shadow, dark, text, highlight, highlightText, white;
};

unsigned long colour(Display* dpy, unsigned long rgb) {
  XColor c{};
  c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c)) return c.pixel;
  return (rgb & 0x808080) ? WhitePixel(dpy, DefaultScreen(dpy)) : BlackPixel(dpy, DefaultScreen(dpy));
}

// One private connection with the font, colours and graphics context the
// pieces draw with.
class UiConnection {
 public:
  UiConnection() {
    display();  // the layer's connection first: it calls XInitThreads
    m_dpy = XOpenDisplay(nullptr);
    if (!m_dpy) return;
    const char* names[] = {"-*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1",
                           "-*-dejavu sans-medium-r-normal--12-*-*-*-*-*-iso10646-1", "fixed"};
    for (const char* n : names) {
      m_font = XLoadQueryFont(m_dpy, n);
      if (m_font) break;
    }
    m_gc = XCreateGC(m_dpy, DefaultRootWindow(m_dpy), 0, nullptr);
    if (m_font) XSetFont(m_dpy, m_gc, m_font->fid);
    m_pal.face = colour(m_dpy, 0xD4D0C8);
    m_pal.light = colour(m_dpy, 0xFFFFFF);
    m_pal.shadow = colour(m_dpy, 0x808080);
    m_pal.dark = colour(m_dpy, 0x404040);
    m_pal.text = colour(m_dpy, 0x000000);
    m_pal.highlight = colour(m_dpy, 0x0A246A);
    m_pal.highlightText = colour(m_dpy, 0xFFFFFF);
    m_pal.white = m_pal.light;
  }
  ~UiConnection() {
    if (!m_dpy) return;
    if (m_font) XFreeFont(m_dpy, m_font);
    if (m_gc) XFreeGC(m_dpy, m_gc);
    XCloseDisplay(m_dpy);
  }
  UiConnection(const UiConnection&) = delete;
  UiConnection& operator=(const UiConnection&) = delete;

  Display* dpy() const { return m_dpy; }
  GC gc() const { return m_gc; }
  const Palette& pal() const { return m_pal; }
  int ascent() const { return m_font ? m_font->ascent : 10; }
  int lineHeight() const { return m_font ? m_font->ascent + m_font->descent : 13; }
  int textWidth(const std::string& s) const {
    return m_font ? XTextWidth(m_font, s.data(), static_cast<int>(s.size()))
                  : static_cast<int>(s.size()) * 6;
  }
  int averageCharWidth() const {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return std::max(1, (textWidth(kAlphabet) + 26) / 52);
  }

  void fill(::Window w, unsigned long pixel, int x, int y, int width, int height) {
    XSetForeground(m_dpy, m_gc, pixel);
    XFillRectangle(m_dpy, w, m_gc, x, y, static_cast<unsigned>(std::max(width, 0)),
                   static_cast<unsigned>(std::max(height, 0)));
  }
  void line(::Window w, unsigned long pixel, int x1, int y1, int x2, int y2) {
    XSetForeground(m_dpy, m_gc, pixel);
    XDrawLine(m_dpy, w, m_gc, x1, y1, x2, y2);
  }
  // Text with an '&' mnemonic: the '&' is dropped and the next letter
  // underlined ("&&" is a plain ampersand).
  void text(::Window w, unsigned long pixel, int x, int y, const std::string& label) {
    std::string plain;
    int underline = -1;
    for (size_t i = 0; i < label.size(); ++i) {
      if (label[i] == '&' && i + 1 < label.size()) {
        if (label[i + 1] != '&') underline = static_cast<int>(plain.size());
        ++i;
      }
      plain += label[i];
    }
    XSetForeground(m_dpy, m_gc, pixel);
    XDrawString(m_dpy, w, m_gc, x, y + ascent(), plain.data(), static_cast<int>(plain.size()));
    if (underline >= 0) {
      int ux = x + textWidth(plain.substr(0, static_cast<size_t>(underline)));
      int uw = textWidth(plain.substr(static_cast<size_t>(underline), 1));
      XDrawLine(m_dpy, w, m_gc, ux, y + ascent() + 1, ux + uw - 1, y + ascent() + 1);
    }
  }
  static std::string plainText(const std::string& label) {
    std::string plain;
    for (size_t i = 0; i < label.size(); ++i) {
      if (label[i] == '&' && i + 1 < label.size()) ++i;
      plain += label[i];
    }
    return plain;
  }
  void bevel(::Window w, int x, int y, int width, int height, bool sunken) {
    unsigned long tl = sunken ? m_pal.dark : m_pal.light;
    unsigned long br = sunken ? m_pal.light : m_pal.dark;
    line(w, tl, x, y, x + width - 1, y);
    line(w, tl, x, y, x, y + height - 1);
    line(w, br, x, y + height - 1, x + width - 1, y + height - 1);
    line(w, br, x + width - 1, y, x + width - 1, y + height - 1);
    if (!sunken) {
      line(w, m_pal.shadow, x + 1, y + height - 2, x + width - 2, y + height - 2);
      line(w, m_pal.shadow, x + width - 2, y + 1, x + width - 2, y + height - 2);
    }
  }
  void flush() { XFlush(m_dpy); }

 private:
  Display* m_dpy = nullptr;
  XFontStruct* m_font = nullptr;
  GC m_gc = nullptr;
  Palette m_pal{};
};

Atom uiAtom(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

void setWindowTitle(Display* dpy, ::Window w, const std::string& title) {
  XStoreName(dpy, w, title.c_str());
  XChangeProperty(dpy, w, uiAtom(dpy, "_NET_WM_NAME"), uiAtom(dpy, "UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

::Window xWindowOf(HWND hwnd) {
  if (!hwnd) return 0;
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hwnd);
  return w ? w->xwin : 0;
}

// Waits up to timeoutMs for an event of the private connection.
bool waitEvent(Display* dpy, XEvent* ev, int timeoutMs) {
  if (XPending(dpy)) {
    XNextEvent(dpy, ev);
    return true;
  }
  pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
  poll(&fd, 1, timeoutMs);
  if (XPending(dpy)) {
    XNextEvent(dpy, ev);
    return true;
  }
  return false;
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

// A top-level window for a box or dialog, centred over its owner (or the
// screen), marked as a dialog for the window manager.
::Window createDialogWindow(UiConnection& ui, HWND owner, int width, int height,
                            const std::string& title) {
  Display* dpy = ui.dpy();
  int screen = DefaultScreen(dpy);
  int x = (DisplayWidth(dpy, screen) - width) / 2;
  int y = (DisplayHeight(dpy, screen) - height) / 2;
  ::Window ownerX = xWindowOf(owner);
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
  return w;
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

// ---- menus -----------------------------------------------------------------

namespace {

struct MenuEntry {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
};

struct MenuPopup {
  std::string text;
  std::vector<MenuEntry> entries;
};

struct MenuRecord {
  std::vector<MenuPopup> popups;
};

std::map<HMENU, std::shared_ptr<MenuRecord>>& menus() {
  static std::map<HMENU, std::shared_ptr<MenuRecord>> table;
  return table;
}

std::shared_ptr<MenuRecord> findMenu(HMENU menu) {
  TableGuard guard(tableLock());
  auto it = menus().find(menu);
  return it == menus().end() ? nullptr : it->second;
}

// The strip along the top of a window and its popups, on their own
// connection and thread. The strip takes the top kMenuBarHeight rows of the
// window; the client area, and the GL surface with it, starts below.
class MenuBar {
 public:
  MenuBar(HWND hwnd, ::Window parent, std::shared_ptr<MenuRecord> menu)
      : m_hwnd(hwnd), m_parent(parent), m_menu(std::move(menu)) {}
  ~MenuBar() { stop(); }

  bool start() {
    Display* dpy = m_ui.dpy();
    if (!dpy) return false;
    XWindowAttributes pa;
    if (!XGetWindowAttributes(dpy, m_parent, &pa)) return false;
    m_height = kMenuBarHeight;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = m_ui.pal().face;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       StructureNotifyMask;
    m_strip = XCreateWindow(dpy, m_parent, 0, 0, static_cast<unsigned>(std::max(pa.width, 1)),
                            static_cast<unsigned>(m_height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XSelectInput(dpy, m_parent, StructureNotifyMask);
    XMapRaised(dpy, m_strip);
    XFlush(dpy);
    layout();
    m_thread = std::thread([this] { loop(); });
    return true;
  }

  int height() const { return m_height; }

  // Index of the popup whose title has the mnemonic letter (upper case), or
  // the first popup for 0; -1 when there is none.
  int popupForKey(int letter) const {
    if (m_menu->popups.empty()) return -1;
    if (!letter) return 0;
    for (size_t i = 0; i < m_menu->popups.size(); ++i) {
      if (mnemonicOf(m_menu->popups[i].text) == letter) return static_cast<int>(i);
    }
    return -1;
  }

  // Asks the bar's thread to open a popup for the keyboard; the event wakes
  // its loop at once.
  void requestOpen(int index) {
    m_request = index;
    Display* dpy = m_ui.dpy();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = m_strip;
    ev.xclient.message_type = uiAtom(dpy, "QN_MENU_OPEN");
    ev.xclient.format = 32;
    XSendEvent(dpy, m_strip, False, NoEventMask, &ev);
    XFlush(dpy);
  }

  void stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_thread.join();
    Display* dpy = m_ui.dpy();
    XErrorTrap trap;  // the parent may be gone already, taking the strip with it
    if (m_popup) XDestroyWindow(dpy, m_popup);
    XDestroyWindow(dpy, m_strip);
    XSync(dpy, False);
    (void)trap.failed();
  }

 private:
  void layout() {
    m_titles.clear();
    int x = 2;
    for (const MenuPopup& p : m_menu->popups) {
      int width = m_ui.textWidth(UiConnection::plainText(p.text)) + 14;
      m_titles.push_back({x, width});
      x += width;
    }
  }

  static int mnemonicOf(const std::string& label) {
    size_t amp = label.find('&');
    if (amp == std::string::npos || amp + 1 >= label.size() || label[amp + 1] == '&') return 0;
    return std::toupper(static_cast<unsigned char>(label[amp + 1]));
  }

  void drawStrip() {
    Display* dpy = m_ui.dpy();
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, m_strip, &a)) return;
    m_ui.fill(m_strip, m_ui.pal().face, 0, 0, a.width, m_height);
    m_ui.line(m_strip, m_ui.pal().shadow, 0, m_height - 1, a.width, m_height - 1);
    for (size_t i = 0; i < m_titles.size(); ++i) {
      bool open = static_cast<int>(i) == m_open;
      if (open) {
        m_ui.fill(m_strip, m_ui.pal().highlight, m_titles[i].first, 1, m_titles[i].second, m_height - 2);
      }
      m_ui.text(m_strip, open ? m_ui.pal().highlightText : m_ui.pal().text, m_titles[i].first + 7,
                (m_height - m_ui.lineHeight()) / 2, m_menu->popups[i].text);
    }
    m_ui.flush();
  }

  int entryHeight(const MenuEntry& e) const {
    return (e.flags & MF_SEPARATOR) ? 7 : m_ui.lineHeight() + 6;
  }

  void drawPopup() {
    if (!m_popup || m_open < 0) return;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(m_open)];
    m_ui.fill(m_popup, m_ui.pal().face, 0, 0, m_popupWidth, m_popupHeight);
    m_ui.bevel(m_popup, 0, 0, m_popupWidth, m_popupHeight, false);
    int y = 2;
    for (size_t i = 0; i < p.entries.size(); ++i) {
      const MenuEntry& e = p.entries[i];
      int h = entryHeight(e);
      if (e.flags & MF_SEPARATOR) {
        m_ui.line(m_popup, m_ui.pal().shadow, 4, y + 3, m_popupWidth - 5, y + 3);
      } else {
        bool hot = static_cast<int>(i) == m_hot;
        if (hot) m_ui.fill(m_popup, m_ui.pal().highlight, 2, y, m_popupWidth - 4, h);
        m_ui.text(m_popup, hot ? m_ui.pal().highlightText : m_ui.pal().text, 18, y + 3, e.text);
      }
      y += h;
    }
    m_ui.flush();
  }

  void releaseGrabs() {
    if (!m_grabbed) return;
    XUngrabPointer(m_ui.dpy(), CurrentTime);
    XUngrabKeyboard(m_ui.dpy(), CurrentTime);
    m_grabbed = false;
  }

  void openPopup(int index) {
    if (index < 0 || index >= static_cast<int>(m_menu->popups.size())) {
      closePopup();
      return;
    }
    Display* dpy = m_ui.dpy();
    if (m_popup) XDestroyWindow(dpy, m_popup);  // the next popup takes its place
    m_popup = 0;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(index)];
    m_popupWidth = 120;
    m_popupHeight = 4;
    for (const MenuEntry& e : p.entries) {
      m_popupWidth = std::max(m_popupWidth, m_ui.textWidth(UiConnection::plainText(e.text)) + 40);
      m_popupHeight += entryHeight(e);
    }
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(dpy, m_strip, DefaultRootWindow(dpy), m_titles[static_cast<size_t>(index)].first,
                          m_height, &rx, &ry, &child);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = m_ui.pal().face;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       KeyPressMask;
    m_popup = XCreateWindow(dpy, DefaultRootWindow(dpy), rx, ry, static_cast<unsigned>(m_popupWidth),
                            static_cast<unsigned>(m_popupHeight), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    m_open = index;
    m_hot = -1;
    XMapRaised(dpy, m_popup);
    if (!m_grabbed) {
      // Clicks anywhere else close the popup, as on Windows. The strip holds
      // the grabs for as long as any popup is open, so that moving from one
      // popup to the next never lets a key slip through to the window.
      XGrabPointer(dpy, m_strip, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      XGrabKeyboard(dpy, m_strip, True, GrabModeAsync, GrabModeAsync, CurrentTime);
      m_grabbed = true;
    }
    drawStrip();
    XFlush(dpy);
  }

  // Opened from the keyboard, a popup shows its first item highlighted.
  void selectFirstEntry() {
    if (m_open < 0) return;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(m_open)];
    for (size_t i = 0; i < p.entries.size(); ++i) {
      if (!(p.entries[i].flags & MF_SEPARATOR)) {
        m_hot = static_cast<int>(i);
        break;
      }
    }
    drawPopup();
  }

  void closePopup() {
    if (!m_popup) return;
    Display* dpy = m_ui.dpy();
    releaseGrabs();
    XDestroyWindow(dpy, m_popup);
    m_popup = 0;
    m_open = -1;
    m_hot = -1;
    drawStrip();
  }

  int entryAt(int y) const {
    if (m_open < 0) return -1;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(m_open)];
    int top = 2;
    for (size_t i = 0; i < p.entries.size(); ++i) {
      int h = entryHeight(p.entries[i]);
      if (y >= top && y < top + h) return (p.entries[i].flags & MF_SEPARATOR) ? -1 : static_cast<int>(i);
      top += h;
    }
    return -1;
  }

  int titleAt(int x) const {
    for (size_t i = 0; i < m_titles.size(); ++i) {
      if (x >= m_titles[i].first && x < m_titles[i].first + m_titles[i].second) return static_cast<int>(i);
    }
    return -1;
  }

  void choose(int entry) {
    if (m_open < 0 || entry < 0) return;
    UINT id = m_menu->popups[static_cast<size_t>(m_open)].entries[static_cast<size_t>(entry)].id;
    closePopup();
    PostMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  }

  // Pointer events reach the popup while it grabs the pointer; positions
  // are translated to the strip to switch between popups.
  void pointer(::Window w, int x, int y, int rootX, int rootY, int type) {
    Display* dpy = m_ui.dpy();
    if (w == m_strip && !m_popup) {
      if (type == ButtonPress && y >= 0 && y < m_height) openPopup(titleAt(x));
      return;
    }
    if (!m_popup) return;
    bool inPopup = x >= 0 && y >= 0 && x < m_popupWidth && y < m_popupHeight && w == m_popup;
    int sx = 0, sy = 0;
    ::Window child;
    XTranslateCoordinates(dpy, DefaultRootWindow(dpy), m_strip, rootX, rootY, &sx, &sy, &child);
    bool inStrip = sy >= 0 && sy < m_height && titleAt(sx) >= 0;
    if (type == MotionNotify) {
      if (inPopup) {
        int hot = entryAt(y);
        if (hot != m_hot) {
          m_hot = hot;
          drawPopup();
        }
      } else if (inStrip && titleAt(sx) != m_open) {
        openPopup(titleAt(sx));
      }
    } else if (type == ButtonPress) {
      if (!inPopup && !inStrip) closePopup();
      else if (inStrip && titleAt(sx) == m_open) closePopup();
    } else if (type == ButtonRelease) {
      if (inPopup) choose(entryAt(y));
    }
  }

  void key(XKeyEvent& ev) {
    if (m_open < 0) return;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(m_open)];
    int count = static_cast<int>(p.entries.size());
    KeySym sym = XLookupKeysym(&ev, 0);
    auto step = [&](int dir) {
      for (int n = 0; n < count; ++n) {
        m_hot = ((m_hot < 0 ? (dir > 0 ? -1 : 0) : m_hot) + dir + count) % count;
        if (!(p.entries[static_cast<size_t>(m_hot)].flags & MF_SEPARATOR)) break;
      }
      drawPopup();
    };
    int popups = static_cast<int>(m_menu->popups.size());
    switch (sym) {
      case XK_Escape:
        closePopup();
        return;
      case XK_Down:
        step(1);
        return;
      case XK_Up:
        step(-1);
        return;
      case XK_Left:
        openPopup((m_open + popups - 1) % popups);
        selectFirstEntry();
        return;
      case XK_Right:
        openPopup((m_open + 1) % popups);
        selectFirstEntry();
        return;
      case XK_Return:
      case XK_KP_Enter:
        choose(m_hot);
        return;
      default:
        break;
    }
    for (int i = 0; i < count; ++i) {
      const std::string& t = p.entries[static_cast<size_t>(i)].text;
      size_t amp = t.find('&');
      if (amp != std::string::npos && amp + 1 < t.size() && sym >= XK_a && sym <= XK_z &&
          std::tolower(static_cast<unsigned char>(t[amp + 1])) == static_cast<int>(sym - XK_a + 'a')) {
        choose(i);
        return;
      }
    }
  }

  void loop() {
    Display* dpy = m_ui.dpy();
    drawStrip();
    while (!m_stop) {
      const int request = m_request.exchange(-1);
      if (request >= 0) {
        openPopup(request);
        selectFirstEntry();
      }
      XEvent ev;
      if (!waitEvent(dpy, &ev, 50)) continue;
      switch (ev.type) {
        case Expose:
          if (ev.xexpose.count) break;
          if (ev.xexpose.window == m_strip) drawStrip();
          if (ev.xexpose.window == m_popup) drawPopup();
          break;
        case ConfigureNotify:
          if (ev.xconfigure.window == m_parent) {
            XResizeWindow(dpy, m_strip, static_cast<unsigned>(std::max(ev.xconfigure.width, 1)),
                          static_cast<unsigned>(m_height));
            XFlush(dpy);
          }
          break;
        case ButtonPress:
        case ButtonRelease:
          if (ev.xbutton.button == Button1) {
            pointer(ev.xbutton.window, ev.xbutton.x, ev.xbutton.y, ev.xbutton.x_root,
                    ev.xbutton.y_root, ev.type);
          }
          break;
        case MotionNotify:
          pointer(ev.xmotion.window, ev.xmotion.x, ev.xmotion.y, ev.xmotion.x_root,
                  ev.xmotion.y_root, MotionNotify);
          break;
        case KeyPress:
          key(ev.xkey);
          break;
        default:
          break;
      }
    }
    releaseGrabs();
  }

  HWND m_hwnd;
  ::Window m_parent;
  std::shared_ptr<MenuRecord> m_menu;
  UiConnection m_ui;
  ::Window m_strip = 0;
  ::Window m_popup = 0;
  int m_height = 0;
  int m_open = -1;
  int m_hot = -1;
  int m_popupWidth = 0, m_popupHeight = 0;
  std::vector<std::pair<int, int>> m_titles;  // x, width of each popup title
  std::atomic<bool> m_stop{false};
  bool m_grabbed = false;  // the strip holds the pointer and the keyboard
  std::atomic<int> m_request{-1};  // popup to open for the keyboard
  std::thread m_thread;
};

std::map<HWND, std::unique_ptr<MenuBar>>& menuBars() {
  static std::map<HWND, std::unique_ptr<MenuBar>> table;
  return table;
}
std::map<HWND, HMENU>& windowMenus() {
  static std::map<HWND, HMENU> table;
  return table;
}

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

int uiWindowCreated(HWND hwnd, ::Window xwin, HINSTANCE instance, LPCSTR classMenu, HMENU menu,
                    HICON icon, HICON smallIcon) {
  setWindowIcons(xwin, {icon, smallIcon});
  // The bar's own connection must find the window on the server.
  if (Display* dpy = display()) XSync(dpy, False);
  if (!menu && classMenu) menu = LoadMenuA(instance, classMenu);
  std::shared_ptr<MenuRecord> record = menu ? findMenu(menu) : nullptr;
  if (!record) return 0;
  auto bar = std::make_unique<MenuBar>(hwnd, xwin, record);
  if (!bar->start()) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: the menu bar of a window could not be shown.");
    return 0;
  }
  const int height = bar->height();
  TableGuard guard(tableLock());
  menuBars()[hwnd] = std::move(bar);
  windowMenus()[hwnd] = menu;
  return height;
}

bool uiOpenMenu(HWND hwnd, int letter) {
  TableGuard guard(tableLock());
  auto it = menuBars().find(hwnd);
  if (it == menuBars().end()) return false;
  const int index = it->second->popupForKey(letter);
  if (index < 0) return false;
  it->second->requestOpen(index);
  return true;
}

void uiWindowDestroying(HWND hwnd) {
  std::unique_ptr<MenuBar> bar;
  {
    TableGuard guard(tableLock());
    auto it = menuBars().find(hwnd);
    if (it != menuBars().end()) {
      bar = std::move(it->second);
      menuBars().erase(it);
    }
    windowMenus().erase(hwnd);
  }
  // Joined without the lock: the bar's thread posts messages, which locks.
  bar.reset();
}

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

// ---- menus -------------------------------------------------------------------

HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR menuName) {
  HRSRC res = FindResourceA(hInstance, menuName, RT_MENU);
  if (!res) return nullptr;
  const qnMenuTemplate* t = static_cast<const qnMenuTemplate*>(LockResource(LoadResource(hInstance, res)));
  if (!t || SizeofResource(hInstance, res) < sizeof(qnMenuTemplate) || (t->count && !t->items)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto record = std::make_shared<MenuRecord>();
  for (UINT i = 0; i < t->count;) {
    const qnMenuItemTemplate& top = t->items[i++];
    MenuPopup popup;
    popup.text = top.text ? top.text : "";
    if (top.flags & MF_POPUP) {
      for (UINT n = 0; n < top.count && i < t->count; ++n, ++i) {
        const qnMenuItemTemplate& item = t->items[i];
        MenuEntry e;
        e.text = item.text ? item.text : "";
        e.id = item.id;
        e.flags = item.flags;
        popup.entries.push_back(e);
      }
    } else {
      // A plain item on the strip itself: a one-entry popup keeps it reachable.
      popup.entries.push_back({popup.text, top.id, top.flags});
    }
    record->popups.push_back(popup);
  }
  HMENU handle = reinterpret_cast<HMENU>(newHandleValue());
  TableGuard guard(tableLock());
  menus()[handle] = record;
  return handle;
}

BOOL WINAPI DestroyMenu(HMENU menu) {
  TableGuard guard(tableLock());
  if (!menus().erase(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMENU WINAPI GetMenu(HWND hWnd) {
  TableGuard guard(tableLock());
  auto it = windowMenus().find(hWnd);
  return it == windowMenus().end() ? nullptr : it->second;
}

// ---- dialogs -----------------------------------------------------------------

namespace {

struct DialogState {
  bool ended = false;
  INT_PTR result = 0;
};

std::map<HWND, DialogState*>& dialogs() {
  static std::map<HWND, DialogState*> table;
  return table;
}

}  // namespace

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
  ::Window w = createDialogWindow(ui, parent, width, height, t->caption ? t->caption : "");
  if (dialogProc) dialogProc(hDlg, WM_INITDIALOG, 0, initParam);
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

// ---- display modes -----------------------------------------------------------

namespace {

struct RandrOutput {
  XRRScreenResources* res = nullptr;
  XRRCrtcInfo* crtc = nullptr;
  XRROutputInfo* output = nullptr;
  RRCrtc crtcId = 0;
  RROutput outputId = 0;
  ~RandrOutput() {
    if (output) XRRFreeOutputInfo(output);
    if (crtc) XRRFreeCrtcInfo(crtc);
    if (res) XRRFreeScreenResources(res);
  }
  const XRRModeInfo* mode(RRMode id) const {
    for (int i = 0; i < res->nmode; ++i) {
      if (res->modes[i].id == id) return &res->modes[i];
    }
    return nullptr;
  }
};

// The output whose CRTC shows the screen's origin (the primary display).
bool findPrimaryOutput(Display* dpy, RandrOutput* out) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 2)) {
    return false;
  }
  out->res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (!out->res) return false;
  for (int i = 0; i < out->res->ncrtc; ++i) {
    XRRCrtcInfo* c = XRRGetCrtcInfo(dpy, out->res, out->res->crtcs[i]);
    if (c && c->mode != None && c->x == 0 && c->y == 0 && c->noutput > 0) {
      out->crtc = c;
      out->crtcId = out->res->crtcs[i];
      out->outputId = c->outputs[0];
      out->output = XRRGetOutputInfo(dpy, out->res, out->outputId);
      return out->output != nullptr;
    }
    if (c) XRRFreeCrtcInfo(c);
  }
  return false;
}

DWORD refreshOf(const XRRModeInfo& m) {
  if (!m.hTotal || !m.vTotal) return 0;
  double rate = static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal);
  return static_cast<DWORD>(rate + 0.5);
}

void fillMode(DEVMODEA* dm, DWORD width, DWORD height, DWORD bits, DWORD refresh) {
  std::memset(dm, 0, sizeof(*dm));
  std::strncpy(reinterpret_cast<char*>(dm->dmDeviceName), "\\\\.\\DISPLAY1", CCHDEVICENAME - 1);
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmSpecVersion = 0x0401;
  dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | (refresh ? DM_DISPLAYFREQUENCY : 0);
  dm->dmBitsPerPel = bits;
  dm->dmPelsWidth = width;
  dm->dmPelsHeight = height;
  dm->dmDisplayFrequency = refresh;
}

DWORD screenBits(Display* dpy) {
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  return depth == 24 ? 32u : static_cast<DWORD>(depth);
}

// The mode before the first change, for ChangeDisplaySettingsA(NULL, 0).
std::mutex g_modeLock;
bool g_modeSaved = false;
RRMode g_savedMode = None;
int g_savedWidth = 0, g_savedHeight = 0;
int g_savedMmWidth = 0, g_savedMmHeight = 0;

}  // namespace

BOOL WINAPI EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* devMode) {
  if (!devMode || (deviceName && *deviceName && std::strcmp(deviceName, "\\\\.\\DISPLAY1") != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Display* dpy = display();
  if (!dpy) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  TableGuard guard(tableLock());
  RandrOutput out;
  bool randr = findPrimaryOutput(dpy, &out);
  const DWORD bits = screenBits(dpy);
  if (modeNum == ENUM_CURRENT_SETTINGS || modeNum == ENUM_REGISTRY_SETTINGS) {
    if (randr) {
      const XRRModeInfo* m = out.mode(out.crtc->mode);
      fillMode(devMode, out.crtc->width, out.crtc->height, bits, m ? refreshOf(*m) : 0);
    } else {
      int s = DefaultScreen(dpy);
      fillMode(devMode, static_cast<DWORD>(DisplayWidth(dpy, s)),
               static_cast<DWORD>(DisplayHeight(dpy, s)), bits, 0);
    }
    return TRUE;
  }
  if (!randr) {
    if (modeNum != 0) return FALSE;
    int s = DefaultScreen(dpy);
    fillMode(devMode, static_cast<DWORD>(DisplayWidth(dpy, s)),
             static_cast<DWORD>(DisplayHeight(dpy, s)), bits, 0);
    return TRUE;
  }
  if (modeNum >= static_cast<DWORD>(out.output->nmode)) return FALSE;
  const XRRModeInfo* m = out.mode(out.output->modes[modeNum]);
  if (!m) return FALSE;
  fillMode(devMode, m->width, m->height, bits, refreshOf(*m));
  return TRUE;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* devMode, DWORD flags) {
  Display* dpy = display();
  if (!dpy) return DISP_CHANGE_FAILED;
  std::lock_guard<std::mutex> modeGuard(g_modeLock);
  TableGuard guard(tableLock());
  RandrOutput out;
  bool randr = findPrimaryOutput(dpy, &out);
  RRMode target = None;
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
  if (!devMode) {
    if (!g_modeSaved) return DISP_CHANGE_SUCCESSFUL;  // nothing was changed
    if (!randr) return DISP_CHANGE_FAILED;
    target = g_savedMode;
    width = g_savedWidth, height = g_savedHeight;
    mmWidth = g_savedMmWidth, mmHeight = g_savedMmHeight;
  } else {
    const int screen = DefaultScreen(dpy);
    DWORD wantW = (devMode->dmFields & DM_PELSWIDTH) ? devMode->dmPelsWidth : static_cast<DWORD>(DisplayWidth(dpy, screen));
    DWORD wantH = (devMode->dmFields & DM_PELSHEIGHT) ? devMode->dmPelsHeight : static_cast<DWORD>(DisplayHeight(dpy, screen));
    if ((devMode->dmFields & DM_BITSPERPEL) && devMode->dmBitsPerPel != screenBits(dpy)) {
      return DISP_CHANGE_BADMODE;  // X cannot change the depth of a running screen
    }
    if (!randr) {
      // Without XRandR the screen's own size is the only mode there is.
      bool same = wantW == static_cast<DWORD>(DisplayWidth(dpy, screen)) &&
                  wantH == static_cast<DWORD>(DisplayHeight(dpy, screen));
      return same ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
    }
    for (int i = 0; i < out.output->nmode && target == None; ++i) {
      const XRRModeInfo* m = out.mode(out.output->modes[i]);
      if (!m || m->width != wantW || m->height != wantH) continue;
      if ((devMode->dmFields & DM_DISPLAYFREQUENCY) && devMode->dmDisplayFrequency > 1 &&
          refreshOf(*m) != devMode->dmDisplayFrequency) {
        continue;
      }
      target = m->id;
    }
    if (target == None) return DISP_CHANGE_BADMODE;
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    width = static_cast<int>(wantW), height = static_cast<int>(wantH);
    // Keep the physical size's ratio so the server's DPI stays the same.
    mmWidth = DisplayWidthMM(dpy, screen) * width / std::max(DisplayWidth(dpy, screen), 1);
    mmHeight = DisplayHeightMM(dpy, screen) * height / std::max(DisplayHeight(dpy, screen), 1);
  }
  if (target == out.crtc->mode && width == DisplayWidth(dpy, DefaultScreen(dpy)) &&
      height == DisplayHeight(dpy, DefaultScreen(dpy))) {
    if (!devMode) g_modeSaved = false;
    return DISP_CHANGE_SUCCESSFUL;
  }
  const int screen = DefaultScreen(dpy);
  const int oldW = DisplayWidth(dpy, screen), oldH = DisplayHeight(dpy, screen);
  const RRMode oldMode = out.crtc->mode;
  XErrorTrap trap;
  XGrabServer(dpy);
  // The screen must hold the CRTC at every step: grow it first, shrink last.
  if (width > oldW || height > oldH) {
    XRRSetScreenSize(dpy, DefaultRootWindow(dpy), std::max(width, oldW), std::max(height, oldH),
                     std::max(mmWidth, DisplayWidthMM(dpy, screen)),
                     std::max(mmHeight, DisplayHeightMM(dpy, screen)));
  }
  Status st = XRRSetCrtcConfig(dpy, out.res, out.crtcId, CurrentTime, 0, 0, target,
                               out.crtc->rotation, out.crtc->outputs, out.crtc->noutput);
  if (st == RRSetConfigSuccess && (width != oldW || height != oldH)) {
    XRRSetScreenSize(dpy, DefaultRootWindow(dpy), width, height, std::max(mmWidth, 1),
                     std::max(mmHeight, 1));
  }
  XUngrabServer(dpy);
  if (trap.failed() || st != RRSetConfigSuccess) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: ChangeDisplaySettingsA: the X server refused %dx%d.",
          width, height);
    return DISP_CHANGE_FAILED;
  }
  if (devMode && !g_modeSaved) {
    g_modeSaved = true;
    g_savedMode = oldMode;
    g_savedWidth = oldW, g_savedHeight = oldH;
    g_savedMmWidth = DisplayWidthMM(dpy, screen), g_savedMmHeight = DisplayHeightMM(dpy, screen);
  } else if (!devMode) {
    g_modeSaved = false;
  }
  return DISP_CHANGE_SUCCESSFUL;
}

// ---- threads, waits and the process --------------------------------------------

namespace {

struct ThreadRecord {
  std::mutex lock;
  std::condition_variable changed;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD id = 0;
  bool idKnown = false;
  int suspendCount = 0;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
};

std::map<HANDLE, std::shared_ptr<ThreadRecord>>& threadHandles() {
  static std::map<HANDLE, std::shared_ptr<ThreadRecord>> table;
  return table;
}

std::shared_ptr<ThreadRecord> findThread(HANDLE h) {
  TableGuard guard(tableLock());
  auto it = threadHandles().find(h);
  return it == threadHandles().end() ? nullptr : it->second;
}

thread_local ThreadRecord* t_self = nullptr;

// Marks the thread ended however it leaves: by returning, or by ExitThread,
// whose pthread_exit unwinds through this object.
struct ThreadEndMark {
  std::shared_ptr<ThreadRecord> rec;
  ~ThreadEndMark() {
    std::lock_guard<std::mutex> guard(rec->lock);
    rec->done = true;
    rec->changed.notify_all();
  }
};

void* threadMain(void* arg) {
  std::shared_ptr<ThreadRecord> rec(*static_cast<std::shared_ptr<ThreadRecord>*>(arg));
  delete static_cast<std::shared_ptr<ThreadRecord>*>(arg);
  t_self = rec.get();
  ThreadEndMark mark{rec};
  {
    std::unique_lock<std::mutex> guard(rec->lock);
    rec->id = GetCurrentThreadId();
    rec->idKnown = true;
    rec->changed.notify_all();
    rec->changed.wait(guard, [&] { return rec->suspendCount == 0; });
  }
  DWORD code = rec->start(rec->parameter);
  {
    std::lock_guard<std::mutex> guard(rec->lock);
    rec->exitCode = code;
  }
  return nullptr;
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto rec = std::make_shared<ThreadRecord>();
  rec->start = start;
  rec->parameter = parameter;
  rec->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, 65536));
  pthread_t thread;
  auto* arg = new std::shared_ptr<ThreadRecord>(rec);
  int err = pthread_create(&thread, &attr, threadMain, arg);
  pthread_attr_destroy(&attr);
  if (err) {
    delete arg;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The id is the kernel's, known only once the thread runs.
    std::unique_lock<std::mutex> guard(rec->lock);
    rec->changed.wait(guard, [&] { return rec->idKnown; });
    if (threadId) *threadId = rec->id;
  }
  HANDLE handle = reinterpret_cast<HANDLE>(newHandleValue());
  TableGuard guard(tableLock());
  threadHandles()[handle] = rec;
  return handle;
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  auto rec = findThread(thread);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> guard(rec->lock);
  int previous = rec->suspendCount;
  if (rec->suspendCount > 0 && --rec->suspendCount == 0) rec->changed.notify_all();
  return static_cast<DWORD>(previous);
}

void WINAPI ExitThread(DWORD exitCode) {
  if (t_self) {
    std::lock_guard<std::mutex> guard(t_self->lock);
    t_self->exitCode = exitCode;
  }
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto rec = findThread(thread);
  if (!rec || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(rec->lock);
  *exitCode = rec->done ? rec->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto rec = findThread(handle);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> guard(rec->lock);
  if (milliseconds == INFINITE) {
    rec->changed.wait(guard, [&] { return rec->done; });
    return WAIT_OBJECT_0;
  }
  bool done = rec->changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                    [&] { return rec->done; });
  return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  TableGuard guard(tableLock());
  if (!threadHandles().erase(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL WINAPI SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  if (process != GetCurrentProcess() || !mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned bit = 0; bit < sizeof(mask) * 8 && bit < CPU_SETSIZE; ++bit) {
    if (mask & (static_cast<DWORD_PTR>(1) << bit)) CPU_SET(bit, &set);
  }
  // Every thread of the process, as the mask belongs to the process; threads
  // started later inherit it from their creator.
  bool any = false, failed = false;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
      if (sched_setaffinity(tid, sizeof(set), &set) == 0) any = true;
      else if (errno != ESRCH) failed = true;
    }
    closedir(dir);
  } else {
    any = sched_setaffinity(0, sizeof(set), &set) == 0;
  }
  if (!any || failed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}
