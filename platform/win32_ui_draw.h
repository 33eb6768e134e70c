// Drawing helpers shared by the layer's own X11 user-interface pieces
// (message boxes, dialogs, menu bars): each piece opens a private
// connection with the font, colours and graphics context it draws with.
// Only the layer's own source units include this.
#pragma once

#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <string>

#include "platform/platform_internal.h"

namespace qnPlatformInternal __attribute__((visibility("hidden"))) {


// Opens a private X connection and draws on it the areas, lines, bevels and labels that boxes,
// menus and dialogs are made of. UiConnection's constructor loads a font, creates one graphics
// context and fills the Palette with allocated pixels; each drawing method then sets the context's
// foreground itself, so no colour carries over between calls. When no display opens the
// constructor returns early, so dpy() has to be checked for null before anything is drawn.
// Requests may wait in Xlib's buffer until flush() or an event wait sends them.
struct Palette {
  unsigned long face, light, shadow, dark, text, highlight, highlightText, white;
};

// Multiplying by 257 spreads an 8-bit channel over X's 16 bits: 0xFF becomes 0xFFFF and 0x80
// becomes 0x8080. If the allocation fails, a colour with any channel of 0x80 or more turns white
// and the rest black, so 0xD4D0C8 gives white and 0x0A246A black.
inline unsigned long colour(Display* dpy, unsigned long rgb) {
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
    m_dpy = qnOpenDisplay();
    if (!m_dpy) return;
    const char* names[] = {"-*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1",
                           "-*-dejavu sans-medium-r-normal--12-*-*-*-*-*-iso10646-1", "fixed"};
    // The first name the server knows wins. If none loads, m_font stays null and the metric
    // methods below use fixed numbers instead.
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
  // The font and the context belong to the connection, so they are freed before it closes.
  ~UiConnection() {
    if (!m_dpy) return;
    if (m_font) XFreeFont(m_dpy, m_font);
    if (m_gc) XFreeGC(m_dpy, m_gc);
    XCloseDisplay(m_dpy);
  }
  // A copy would free the same font and close the same connection a second time.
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
  // Adding 26, half of the 52 letters, rounds to the nearest pixel. With the fixed width of 6 the
  // sum is 312 + 26 = 338, and 338 / 52 gives 6.
  int averageCharWidth() const {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return std::max(1, (textWidth(kAlphabet) + 26) / 52);
  }

  // Negative sizes are raised to 0 before the cast, as -1 would turn into a huge unsigned width.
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
      // A '&' at the very end has no letter to mark and is drawn as it stands. "Save &As" becomes
      // "Save As" with underline at index 5; with several mnemonics the last one is underlined.
      if (label[i] == '&' && i + 1 < label.size()) {
        if (label[i + 1] != '&') underline = static_cast<int>(plain.size());
        ++i;
      }
      plain += label[i];
    }
    XSetForeground(m_dpy, m_gc, pixel);
    // y is the top of the text line, while XDrawString expects the baseline, hence the added
    // ascent.
    XDrawString(m_dpy, w, m_gc, x, y + ascent(), plain.data(), static_cast<int>(plain.size()));
    if (underline >= 0) {
      int ux = x + textWidth(plain.substr(0, static_cast<size_t>(underline)));
      int uw = textWidth(plain.substr(static_cast<size_t>(underline), 1));
      XDrawLine(m_dpy, w, m_gc, ux, y + ascent() + 1, ux + uw - 1, y + ascent() + 1);
    }
  }
  // Follows the same '&' rules as text(), so a width measured on the result matches what text()
  // draws: "&Yes" gives "Yes" and "A&&B" gives "A&B".
  static std::string plainText(const std::string& label) {
    std::string plain;
    for (size_t i = 0; i < label.size(); ++i) {
      if (label[i] == '&' && i + 1 < label.size()) ++i;
      plain += label[i];
    }
    return plain;
  }
  // Swapping the light and dark edges makes the box look pressed in; a raised box also gets an
  // inner shadow line. The bottom and right edges are drawn last and so own the corners they share
  // with the others.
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

inline Atom uiAtom(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

inline void setWindowTitle(Display* dpy, ::Window w, const std::string& title) {
  XStoreName(dpy, w, title.c_str());
  XChangeProperty(dpy, w, uiAtom(dpy, "_NET_WM_NAME"), uiAtom(dpy, "UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

// Waits up to timeoutMs for an event of the private connection.
inline bool waitEvent(Display* dpy, XEvent* ev, int timeoutMs) {
  // Events may already sit in Xlib's own queue, where poll() on the socket would not see them.
  // XPending also sends buffered requests, so drawing reaches the server before the wait.
  if (XPending(dpy)) {
    XNextEvent(dpy, ev);
    return true;
  }
  pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
  poll(&fd, 1, timeoutMs);
  // Bytes on the socket need not be a complete event, and a signal can end poll() early, so false
  // may come back before the timeout has passed.
  if (XPending(dpy)) {
    XNextEvent(dpy, ev);
    return true;
  }
  return false;
}

}  // namespace qnPlatformInternal
