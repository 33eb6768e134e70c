// Menus and menu bars: menu resources loaded into menu records, and the
// strip along the top of a window with its popups, a plain X11 window on
// its own connection and thread, driven with the mouse or the keyboard.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <thread>

#include "platform/platform_internal.h"
#include "platform/win32_ui.h"
#include "platform/win32_ui_draw.h"
#include "platform/win32_ui_internal.h"

namespace qnPlatformInternal {



namespace {

// One selectable line or separator of a popup. The flags decide how it is used: MF_SEPARATOR makes
// it a thin rule that cannot be highlighted or clicked, and id is what WM_COMMAND carries when the
// entry is chosen.
struct MenuEntry {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
};

// A title on the strip with the entries that drop down from it. The text keeps its '&' markers,
// because both the drawing and the mnemonic lookup work from the raw label.
struct MenuPopup {
  std::string text;
  std::vector<MenuEntry> entries;
};

// The contents behind an HMENU. LoadMenuA fills it before it enters the table and the code here
// only reads it afterwards, so a bar's thread and the window's thread can both look at it without
// a lock.
struct MenuRecord {
  std::vector<MenuPopup> popups;
};

// Handle table of loaded menus. It has no lock of its own: callers hold tableLock() for as long as
// they use the reference or an iterator into it.
std::map<HMENU, std::shared_ptr<MenuRecord>>& menus() {
  static std::map<HMENU, std::shared_ptr<MenuRecord>> table;
  return table;
}

// Returns a shared reference instead of a plain pointer, so a bar built from the record keeps it
// alive after DestroyMenu has dropped the table's entry. An unknown handle gives null.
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
  // Only stores what it is given; the windows and the thread come with start(). A bar whose
  // start() failed can therefore be destroyed without any server work to undo.
  MenuBar(HWND hwnd, ::Window parent, std::shared_ptr<MenuRecord> menu)
      : m_hwnd(hwnd), m_parent(parent), m_menu(std::move(menu)) {}
  // Joins the bar's thread, so it must not run on that thread, nor while holding a lock the thread
  // may be waiting for.
  ~MenuBar() { stop(); }

  // Creates the strip and starts the thread, on the caller's thread. Both failure returns come
  // before the strip exists, so a false result leaves nothing on the server.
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
    // X rejects windows of zero width, hence the minimum of 1 when the parent has no width yet.
    m_strip = XCreateWindow(dpy, m_parent, 0, 0, static_cast<unsigned>(std::max(pa.width, 1)),
                            static_cast<unsigned>(m_height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    // Event masks belong to each client connection, so this selection adds to what the main
    // connection chose for the parent. It brings the ConfigureNotify events with which loop()
    // keeps the strip as wide as the window.
    XSelectInput(dpy, m_parent, StructureNotifyMask);
    XMapRaised(dpy, m_strip);
    XFlush(dpy);
    // The titles must be measured before the thread starts, because the thread draws and hit-tests
    // from m_titles without a lock.
    layout();
    m_thread = std::thread([this] { loop(); });
    return true;
  }

  int height() const { return m_height; }

  // Index of the popup whose title has the mnemonic letter (upper case), or
  // the first popup for 0; -1 when there is none.
  int popupForKey(int letter) const {
    // Reads just the menu record and no state of the bar's thread, which is why uiOpenMenu can
    // call it from another thread.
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
    // The index is stored before the event is sent, so the loop finds it once the event wakes it.
    // The event itself carries no index; a second request made before the first is taken replaces
    // it.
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
    // Covers a bar that never started and one already stopped: in both cases there is no thread to
    // join and the rest is skipped.
    if (!m_thread.joinable()) return;
    m_stop = true;
    // After the join no other thread draws or changes m_popup, so the windows can be destroyed
    // from here.
    m_thread.join();
    Display* dpy = m_ui.dpy();
    XErrorTrap trap;  // the parent may be gone already, taking the strip with it
    if (m_popup) XDestroyWindow(dpy, m_popup);
    XDestroyWindow(dpy, m_strip);
    // X errors arrive asynchronously. Waiting for the server here makes an error from the destroy
    // calls arrive while the trap is still in scope.
    XSync(dpy, False);
    (void)trap.failed();
  }

 private:
  // Records where each title starts and how wide it is, with 7 pixels of padding on both sides.
  // Text widths of 30 and 40 give {2, 44} and {46, 54}. The indexes match those of m_menu->popups,
  // which drawing and hit testing depend on.
  void layout() {
    m_titles.clear();
    int x = 2;
    for (const MenuPopup& p : m_menu->popups) {
      int width = m_ui.textWidth(UiConnection::plainText(p.text)) + 14;
      m_titles.push_back({x, width});
      x += width;
    }
  }

  // Upper-case letter after the first '&', or 0 when there is none: "&File" gives 'F', while "A &&
  // B" gives 0 because a doubled '&' stands for a literal one.
  static int mnemonicOf(const std::string& label) {
    size_t amp = label.find('&');
    if (amp == std::string::npos || amp + 1 >= label.size() || label[amp + 1] == '&') return 0;
    return std::toupper(static_cast<unsigned char>(label[amp + 1]));
  }

  void drawStrip() {
    Display* dpy = m_ui.dpy();
    XWindowAttributes a;
    // The width is asked of the server each time, since the strip is resized along with its parent
    // and no member keeps its width.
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

  // Sizing, drawing and hit testing all take row heights from here. If one of them used another
  // height, the highlight and the clicked entry would drift away from what is painted.
  int entryHeight(const MenuEntry& e) const {
    return (e.flags & MF_SEPARATOR) ? 7 : m_ui.lineHeight() + 6;
  }

  void drawPopup() {
    if (!m_popup || m_open < 0) return;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(m_open)];
    m_ui.fill(m_popup, m_ui.pal().face, 0, 0, m_popupWidth, m_popupHeight);
    m_ui.bevel(m_popup, 0, 0, m_popupWidth, m_popupHeight, false);
    // Rows start 2 pixels down, inside the bevel. entryAt() starts at the same offset, so the two
    // must change together.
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
    // The flag makes repeated calls harmless: closePopup() releases the grabs, and loop() calls
    // this again when it ends.
    if (!m_grabbed) return;
    XUngrabPointer(m_ui.dpy(), CurrentTime);
    XUngrabKeyboard(m_ui.dpy(), CurrentTime);
    m_grabbed = false;
  }

  // Opens the popup with this index in place of any open one; an index out of range, such as the
  // -1 of titleAt(), closes instead. The contents are not painted here: mapping the window brings
  // an Expose that does it.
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
    // Starts from 4 for the 2-pixel edges at top and bottom. With a line height of 13, an item, a
    // separator and an item give 4 + 19 + 7 + 19 = 49.
    m_popupHeight = 4;
    for (const MenuEntry& e : p.entries) {
      m_popupWidth = std::max(m_popupWidth, m_ui.textWidth(UiConnection::plainText(e.text)) + 40);
      m_popupHeight += entryHeight(e);
    }
    int rx = 0, ry = 0;
    ::Window child;
    // The popup is a child of the root window so that it can reach beyond the window's edges. Its
    // position, the bottom left corner of the title, must therefore be in root coordinates.
    XTranslateCoordinates(dpy, m_strip, DefaultRootWindow(dpy), m_titles[static_cast<size_t>(index)].first,
                          m_height, &rx, &ry, &child);
    XSetWindowAttributes attrs{};
    // Keeps the window manager from placing, framing or focusing the popup.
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

  // Returns the bar to its idle state; without a popup it does nothing. m_open is reset before the
  // strip is drawn, so that the title loses its highlight.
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

  // Finds the entry under a popup row by adding up the heights as drawPopup() does. With rows of
  // 19, 7 and 19, y = 22 falls in the separator spanning 21 to 27 and gives -1, as do the edges.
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

  // Each title covers its start but not its end, so neighbouring titles share no pixel. Positions
  // left of the first title or past the last give -1.
  int titleAt(int x) const {
    for (size_t i = 0; i < m_titles.size(); ++i) {
      if (x >= m_titles[i].first && x < m_titles[i].first + m_titles[i].second) return static_cast<int>(i);
    }
    return -1;
  }

  void choose(int entry) {
    if (m_open < 0 || entry < 0) return;
    // The id must be read before closePopup(), which resets m_open. Closing first also frees the
    // pointer and keyboard before the program reacts to the command.
    UINT id = m_menu->popups[static_cast<size_t>(m_open)].entries[static_cast<size_t>(entry)].id;
    closePopup();
    PostMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  }

  // Pointer events reach the popup while it grabs the pointer; positions
  // are translated to the strip to switch between popups.
  void pointer(::Window w, int x, int y, int rootX, int rootY, int type) {
    Display* dpy = m_ui.dpy();
    if (w == m_strip && !m_popup) {
      // With no popup open, only a press on a title has an effect; a press beside the titles
      // passes -1, which leaves the bar closed.
      if (type == ButtonPress && y >= 0 && y < m_height) openPopup(titleAt(x));
      return;
    }
    if (!m_popup) return;
    // x and y are relative to whichever window the event names, so they mean a popup position only
    // when that window is the popup.
    bool inPopup = x >= 0 && y >= 0 && x < m_popupWidth && y < m_popupHeight && w == m_popup;
    int sx = 0, sy = 0;
    ::Window child;
    // Root coordinates are the one system valid for every event here, so the strip test converts
    // from them.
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
      // A press outside both windows dismisses the popup, and a press on its own title toggles it
      // shut. A press inside does nothing yet, since the choice is made on release.
      if (!inPopup && !inStrip) closePopup();
      else if (inStrip && titleAt(sx) == m_open) closePopup();
    } else if (type == ButtonRelease) {
      // Choosing on release allows both click-click and press-drag-release. A release over a
      // separator gives -1, which choose() ignores, so the popup stays open.
      if (inPopup) choose(entryAt(y));
    }
  }

  void key(XKeyEvent& ev) {
    if (m_open < 0) return;
    const MenuPopup& p = m_menu->popups[static_cast<size_t>(m_open)];
    int count = static_cast<int>(p.entries.size());
    // Index 0 gives the unshifted symbol, so letters arrive as XK_a to XK_z even with Shift or
    // Caps Lock on.
    KeySym sym = XLookupKeysym(&ev, 0);
    auto step = [&](int dir) {
      for (int n = 0; n < count; ++n) {
        // Wraps around at both ends. With nothing highlighted and 4 entries, down gives (-1 + 1 +
        // 4) % 4 = 0 and up gives (0 - 1 + 4) % 4 = 3. The loop then steps over separators, and
        // its bound of count ends it when there is nothing else.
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
        // Adding popups before subtracting keeps the remainder from going negative: from the first
        // of 3 popups, (0 + 3 - 1) % 3 = 2. There is at least one popup, since m_open is a valid
        // index.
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
    // Any other key is tried as a mnemonic of the open popup; the first entry with that letter is
    // chosen at once, without being highlighted first.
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

  // Body of the bar's thread. Popups are opened, changed and closed only from here, so m_open,
  // m_hot, m_popup and m_grabbed need no lock; other threads speak to it through the two atomics.
  void loop() {
    Display* dpy = m_ui.dpy();
    drawStrip();
    while (!m_stop) {
      // Takes the request and clears it in one step, so that each is served once and one stored
      // meanwhile is not lost.
      const int request = m_request.exchange(-1);
      if (request >= 0) {
        openPopup(request);
        selectFirstEntry();
      }
      XEvent ev;
      if (!waitEvent(dpy, &ev, 50)) continue;
      switch (ev.type) {
        case Expose:
          // Exposures come in series; count is zero on the last one, and a single full redraw
          // covers them all.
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
  // Shared with the handle table, so the labels outlive a DestroyMenu.
  std::shared_ptr<MenuRecord> m_menu;
  UiConnection m_ui;
  ::Window m_strip = 0;
  ::Window m_popup = 0;
  int m_height = 0;
  // Index of the open popup in both m_menu->popups and m_titles, -1 when closed.
  int m_open = -1;
  // Highlighted entry of the open popup, -1 for none.
  int m_hot = -1;
  int m_popupWidth = 0, m_popupHeight = 0;
  std::vector<std::pair<int, int>> m_titles;  // x, width of each popup title
  std::atomic<bool> m_stop{false};
  bool m_grabbed = false;  // the strip holds the pointer and the keyboard
  std::atomic<int> m_request{-1};  // popup to open for the keyboard
  std::thread m_thread;
};

// Bars by window, guarded by tableLock(). A bar must be moved out before it is destroyed, since
// destroying it joins its thread.
std::map<HWND, std::unique_ptr<MenuBar>>& menuBars() {
  static std::map<HWND, std::unique_ptr<MenuBar>> table;
  return table;
}
// The handle GetMenu reports for each window, also guarded by tableLock(). A window gets an entry
// only when its bar was started.
std::map<HWND, HMENU>& windowMenus() {
  static std::map<HWND, HMENU> table;
  return table;
}

}  // namespace

// Gives a new window its icons and, if it has a menu, its bar. Returns the rows the bar takes from
// the client area, or 0 when there is no bar.
int uiWindowCreated(HWND hwnd, ::Window xwin, HINSTANCE instance, LPCSTR classMenu, HMENU menu,
                    HICON icon, HICON smallIcon) {
  uiSetWindowIcons(xwin, icon, smallIcon);
  // The bar's own connection must find the window on the server.
  if (Display* dpy = display()) XSync(dpy, False);
  // A menu passed for the window itself takes precedence over the one named by its class.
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
  // Held across the request as well as the lookup: uiWindowDestroying needs the same lock to take
  // the bar out, so the bar cannot vanish in between.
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
      // Taking the bar out of the table under the lock hides it from uiOpenMenu before its
      // shutdown begins.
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

// ---- menus -------------------------------------------------------------------

HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR menuName) {
  // Turns the flat template array into popups with entries. The handle is entered in the table
  // only once the record is complete.
  HRSRC res = FindResourceA(hInstance, menuName, RT_MENU);
  if (!res) return nullptr;
  const qnMenuTemplate* t = static_cast<const qnMenuTemplate*>(LockResource(LoadResource(hInstance, res)));
  // A template without items is accepted when its count is 0 and gives an empty menu; a count
  // without an array is refused.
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
      // A popup's entries directly follow its title and are consumed here through the shared index
      // i. For a popup of 2, its two entries and another popup, i goes 0, 1, 2 and the outer loop
      // resumes at 3. The test against t->count stops a popup that claims more entries than the
      // array has.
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
  // Removes only the table's reference; a bar still showing the menu holds its own.
  if (!menus().erase(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Returns null both for an unknown window and for one without a menu bar.
HMENU WINAPI GetMenu(HWND hWnd) {
  TableGuard guard(tableLock());
  auto it = windowMenus().find(hWnd);
  return it == windowMenus().end() ? nullptr : it->second;
}
