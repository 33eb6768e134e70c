// Message queues, X event translation and keyboard state.
//
// Each thread that makes a window or asks for messages gets a queue. X
// events are read by whichever thread asks for messages (one at a time)
// and posted to the queue of the thread that owns the target window, as
// Windows does. A thread waiting in GetMessageA sleeps in poll() on the X
// connection and on its own wake-up descriptor; the short poll timeout
// covers events that another thread's Xlib call has already read off the
// socket into Xlib's queue.
#include "platform/platform_internal.h"
#include "platform/win32_ui_internal.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qnPlatformInternal {

namespace {

// A SendMessageA call to another thread's window. Sender and receiver share ownership, because the
// sender may stop waiting while the receiver still holds it. The receiver writes result before
// setting done, and the sender reads result only after seeing done.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  // Thread to wake when the answer is ready.
  DWORD sender = 0;
  std::atomic<bool> done{false};
};

// One thread's mailbox. The lock covers both deques and the quit fields, which other threads
// touch; thread and wakeFd are set before the queue enters the table.
struct ThreadQueue {
  DWORD thread = 0;
  std::mutex lock;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  // Quit is a flag and not a queued message, so that retrieve() can deliver it after the messages
  // already posted.
  bool quit = false;
  int quitCode = 0;
  int wakeFd = -1;
};

// Queues by thread id, guarded by tableLock().
std::map<DWORD, std::shared_ptr<ThreadQueue>>& queues() {
  static std::map<DWORD, std::shared_ptr<ThreadQueue>> table;
  return table;
}

// The shared pointer keeps the queue object alive for the caller even if its thread ends
// meanwhile. Null means the thread has no queue, or no longer has one.
std::shared_ptr<ThreadQueue> queueOf(DWORD thread) {
  TableGuard guard(tableLock());
  auto it = queues().find(thread);
  return it == queues().end() ? nullptr : it->second;
}

// Adds one to the eventfd, which makes it readable and ends the owner's poll(). Several wakes
// before the owner reads add up to a single wake-up, so it must recheck its queues and not count
// wakes.
void wake(const std::shared_ptr<ThreadQueue>& q) {
  if (!q || q->wakeFd < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(q->wakeFd, &one, sizeof(one));
  (void)ignored;
}

// Removes the thread's queue when the thread ends, so that a later thread
// given the same id by the kernel starts empty.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueOwner() {
    if (!queue) return;
    {
      // Leaving the table comes first, so that new senders no longer find the queue. One that had
      // already looked it up notices in its wait loop that the owner is gone.
      TableGuard guard(tableLock());
      queues().erase(queue->thread);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      // Swapped out under the lock and answered after it, so that waking the senders takes the
      // table lock without holding the queue lock.
      pending.swap(queue->sent);
    }
    for (auto& s : pending) {
      // Releases senders still waiting for this thread; they get the default result of 0.
      s->done = true;
      wake(queueOf(s->sender));
    }
    if (queue->wakeFd >= 0) close(queue->wakeFd);
  }
};

// Holds the thread's own reference, and its destructor runs the cleanup when the thread ends.
thread_local QueueOwner t_queue;

// Creates the calling thread's queue on first use. Until then the thread is not in the table and
// posting to it fails.
std::shared_ptr<ThreadQueue> currentQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread = GetCurrentThreadId();
    // Non-blocking, because the waiting loops read until the read fails; a blocking descriptor
    // would hang them once the counter is empty.
    q->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    TableGuard guard(tableLock());
    queues()[q->thread] = q;
    t_queue.queue = q;
  }
  return t_queue.queue;
}

// Milliseconds of a monotonic clock, so changes to the system time do not disturb it. The 32-bit
// value wraps after about 49.7 days; compare times by unsigned subtraction.
DWORD tickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- keyboard --------------------------------------------------------------

std::mutex g_keyLock;
// Indexed by virtual key: 0x80 means down, 0x01 is the toggle state. It follows messages as they
// are removed from queues, so a program sees the state that belongs to the message it is handling.
BYTE g_messageKeys[256];   // state as of the key messages retrieved so far
// Indexed by X keycode, not by virtual key, and changed as events are translated, which can be
// well before their messages are read.
bool g_physicalDown[256];  // as the X events arrive, for the repeat bit

struct KeyMapping {
  KeySym sym;
  int vk;       // the code WM_KEYDOWN carries
  int sided;    // the left/right code where Windows has one, else 0
  bool extended;
};

// Keys outside the contiguous ranges that vkOfKeySym computes. The keypad is listed under its
// navigation symbols (XK_KP_End and so on) because the lookup uses the unshifted level; those
// still map to the VK_NUMPAD codes.
const KeyMapping kKeyTable[] = {
    {XK_Escape, VK_ESCAPE, 0, false},     {XK_Return, VK_RETURN, 0, false},
    {XK_KP_Enter, VK_RETURN, 0, true},    {XK_Tab, VK_TAB, 0, false},
    {XK_ISO_Left_Tab, VK_TAB, 0, false},  {XK_BackSpace, VK_BACK, 0, false},
    {XK_space, VK_SPACE, 0, false},       {XK_Left, VK_LEFT, 0, true},
    {XK_Up, VK_UP, 0, true},              {XK_Right, VK_RIGHT, 0, true},
    {XK_Down, VK_DOWN, 0, true},          {XK_Insert, VK_INSERT, 0, true},
    {XK_Delete, VK_DELETE, 0, true},      {XK_Home, VK_HOME, 0, true},
    {XK_End, VK_END, 0, true},            {XK_Prior, VK_PRIOR, 0, true},
    {XK_Next, VK_NEXT, 0, true},          {XK_Shift_L, VK_SHIFT, VK_LSHIFT, false},
    {XK_Shift_R, VK_SHIFT, VK_RSHIFT, false}, {XK_Control_L, VK_CONTROL, VK_LCONTROL, false},
    {XK_Control_R, VK_CONTROL, VK_RCONTROL, true}, {XK_Alt_L, VK_MENU, VK_LMENU, false},
    {XK_Meta_L, VK_MENU, VK_LMENU, false}, {XK_Alt_R, VK_MENU, VK_RMENU, true},
    {XK_ISO_Level3_Shift, VK_MENU, VK_RMENU, true}, {XK_Caps_Lock, VK_CAPITAL, 0, false},
    {XK_Pause, VK_PAUSE, 0, false},       {XK_Print, VK_SNAPSHOT, 0, true},
    {XK_Num_Lock, VK_NUMLOCK, 0, true},   {XK_Scroll_Lock, VK_SCROLL, 0, false},
    {XK_Super_L, VK_LWIN, 0, true},       {XK_Super_R, VK_RWIN, 0, true},
    {XK_Menu, VK_APPS, 0, true},          {XK_KP_Multiply, VK_MULTIPLY, 0, false},
    {XK_KP_Add, VK_ADD, 0, false},        {XK_KP_Subtract, VK_SUBTRACT, 0, false},
    {XK_KP_Divide, VK_DIVIDE, 0, true},   {XK_KP_Decimal, VK_DECIMAL, 0, false},
    {XK_KP_Delete, VK_DECIMAL, 0, false}, {XK_KP_Insert, VK_NUMPAD0, 0, false},
    {XK_KP_End, VK_NUMPAD1, 0, false},    {XK_KP_Down, VK_NUMPAD2, 0, false},
    {XK_KP_Next, VK_NUMPAD3, 0, false},   {XK_KP_Left, VK_NUMPAD4, 0, false},
    {XK_KP_Begin, VK_NUMPAD5, 0, false},  {XK_KP_Right, VK_NUMPAD6, 0, false},
    {XK_KP_Home, VK_NUMPAD7, 0, false},   {XK_KP_Up, VK_NUMPAD8, 0, false},
    {XK_KP_Prior, VK_NUMPAD9, 0, false},  {XK_semicolon, VK_OEM_1, 0, false},
    {XK_equal, VK_OEM_PLUS, 0, false},    {XK_comma, VK_OEM_COMMA, 0, false},
    {XK_minus, VK_OEM_MINUS, 0, false},   {XK_period, VK_OEM_PERIOD, 0, false},
    {XK_slash, VK_OEM_2, 0, false},       {XK_grave, VK_OEM_3, 0, false},
    {XK_bracketleft, VK_OEM_4, 0, false}, {XK_backslash, VK_OEM_5, 0, false},
    {XK_bracketright, VK_OEM_6, 0, false}, {XK_apostrophe, VK_OEM_7, 0, false},
};

// Virtual key of an unshifted key symbol; 0 when Windows has none.
int vkOfKeySym(KeySym sym, int* sided, bool* extended) {
  *sided = 0;
  *extended = false;
  // These symbol ranges run in step with the virtual keys, so the offset is enough: XK_F5 gives
  // VK_F1 + 4. Both letter cases give the same code, since a virtual key names a key and not a
  // character.
  if (sym >= XK_F1 && sym <= XK_F24) return VK_F1 + static_cast<int>(sym - XK_F1);
  if (sym >= XK_a && sym <= XK_z) return 'A' + static_cast<int>(sym - XK_a);
  if (sym >= XK_A && sym <= XK_Z) return 'A' + static_cast<int>(sym - XK_A);
  if (sym >= XK_0 && sym <= XK_9) return '0' + static_cast<int>(sym - XK_0);
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return VK_NUMPAD0 + static_cast<int>(sym - XK_KP_0);
  for (const KeyMapping& m : kKeyTable) {
    if (m.sym == sym) {
      *sided = m.sided;
      *extended = m.extended;
      return m.vk;
    }
  }
  return 0;
}

// Reads group 0, level 0 of the keymap, so modifiers and the active layout group do not change
// which virtual key a physical key gives.
int vkOfKeycode(Display* dpy, unsigned int keycode, int* sided, bool* extended) {
  KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(keycode), 0, 0);
  return vkOfKeySym(sym, sided, extended);
}

// Records a key under its general code and, where it has one, its left or right code, so that
// VK_SHIFT and VK_LSHIFT change together.
void noteMessageKey(int vk, int sided, bool down) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  auto apply = [down](int code) {
    // Also skips the 0 that stands for a key without sides.
    if (code <= 0 || code > 255) return;
    if (down) {
      // The toggle flips only when the key goes from up to down, so auto-repeat leaves it alone.
      // Caps Lock goes 0x00, pressed 0x81, released 0x01, pressed 0x80, released 0x00.
      if (!(g_messageKeys[code] & 0x80)) g_messageKeys[code] ^= 0x01;  // toggle on press
      g_messageKeys[code] |= 0x80;
    } else {
      g_messageKeys[code] &= static_cast<BYTE>(~0x80);
    }
  };
  apply(vk);
  apply(sided);
}

// Updates the message key state from a message being removed from a queue.
void noteRetrieved(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      int vk = static_cast<int>(msg.wParam & 0xFF);
      int sided = 0;
      // The side of shift, control and alt travels in the scan code and the
      // extended bit, as on Windows.
      unsigned scan = (static_cast<unsigned long>(msg.lParam) >> 16) & 0xFF;
      bool ext = (static_cast<unsigned long>(msg.lParam) >> 24) & 1;
      // translate() stores the X keycode minus 8 as the scan code, so a right shift with keycode
      // 62 arrives as 54, which is 0x36. Control and alt are told apart by the extended bit that
      // kKeyTable sets for their right-hand keys.
      if (vk == VK_SHIFT) sided = (scan == 0x36) ? VK_RSHIFT : VK_LSHIFT;
      if (vk == VK_CONTROL) sided = ext ? VK_RCONTROL : VK_LCONTROL;
      if (vk == VK_MENU) sided = ext ? VK_RMENU : VK_LMENU;
      noteMessageKey(vk, sided, down);
      break;
    }
    case WM_LBUTTONDOWN: noteMessageKey(VK_LBUTTON, 0, true); break;
    case WM_LBUTTONUP: noteMessageKey(VK_LBUTTON, 0, false); break;
    case WM_RBUTTONDOWN: noteMessageKey(VK_RBUTTON, 0, true); break;
    case WM_RBUTTONUP: noteMessageKey(VK_RBUTTON, 0, false); break;
    case WM_MBUTTONDOWN: noteMessageKey(VK_MBUTTON, 0, true); break;
    case WM_MBUTTONUP: noteMessageKey(VK_MBUTTON, 0, false); break;
    default: break;
  }
}

// X numbers the middle button 2 and the right one 3, hence the crossed pairing.
WPARAM mouseKeys(unsigned int state) {
  WPARAM keys = 0;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button2Mask) keys |= MK_MBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  return keys;
}

// ---- event translation -------------------------------------------------------

struct PostTarget {
  // Thread that owns the window, copied out of its record so that posting can happen after the
  // table lock is released.
  DWORD thread = 0;
  MSG msg{};
};

// Replaces just the newest queued message, so a move is never merged across a click queued in
// between and the order of moves and clicks is kept. If the thread has no queue, the move is
// dropped.
void postMouseMove(const PostTarget& t) {
  auto q = queueOf(t.thread);
  if (!q) return;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    // Windows keeps at most one pending mouse move per window.
    if (!q->posted.empty() && q->posted.back().message == WM_MOUSEMOVE &&
        q->posted.back().hwnd == t.msg.hwnd) {
      q->posted.back() = t.msg;
    } else {
      q->posted.push_back(t.msg);
    }
  }
  wake(q);
}

// Turns one X event into window state changes and at most one message. The work under the table
// lock only collects into out; posting follows once the lock is gone.
void translate(Display* dpy, XEvent& ev) {
  std::vector<PostTarget> out;
  bool mouseMove = false;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindowByX(ev.xany.window);
    // Events for windows without a record, such as ones already forgotten, are dropped. The record
    // pointer is valid only while the guard is held.
    if (!w) return;
    PostTarget t;
    t.thread = w->thread;
    t.msg.hwnd = w->hwnd;
    t.msg.time = tickCount();
    switch (ev.type) {
      case ConfigureNotify: {
        // The X window includes the menu strip while Win32 sizes are for the client area: 500 rows
        // with a strip of 20 give a height of 480. Below the strip's own height the result is held
        // at 0.
        int width = ev.xconfigure.width, height = std::max(ev.xconfigure.height - w->menuHeight, 0);
        // Moves also produce ConfigureNotify, so an unchanged size posts nothing. While minimized
        // the recorded size is kept, because MapNotify reports it again on restore.
        if (w->minimized || (width == w->width && height == w->height)) break;
        // Windows of zero size exist in Win32 but not in X: keep the
        // recorded size when the X window only stands in with 1 x 1.
        if ((width == 1 && w->width == 0) || (height <= 1 && w->height == 0)) break;
        w->width = width;
        w->height = height;
        // The GL surface is a separate child window that X does not resize with its parent.
        if (w->glChild) {
          XResizeWindow(dpy, w->glChild, static_cast<unsigned>(std::max(width, 1)),
                        static_cast<unsigned>(std::max(height, 1)));
        }
        t.msg.message = WM_SIZE;
        t.msg.wParam = SIZE_RESTORED;
        t.msg.lParam = MAKELPARAM(width, height);
        out.push_back(t);
        break;
      }
      case UnmapNotify:
        // Unmapped while ShowWindow wants it shown: the window manager
        // iconified it.
        if (w->shown && !w->minimized && !(w->style & WS_CHILD)) {
          w->minimized = true;
          t.msg.message = WM_SIZE;
          t.msg.wParam = SIZE_MINIMIZED;
          t.msg.lParam = 0;
          out.push_back(t);
        }
        break;
      case MapNotify:
        // Only a return from the minimized state posts WM_SIZE; the first mapping of a window does
        // not.
        if (w->minimized) {
          w->minimized = false;
          t.msg.message = WM_SIZE;
          t.msg.wParam = SIZE_RESTORED;
          t.msg.lParam = MAKELPARAM(w->width, w->height);
          out.push_back(t);
        }
        break;
      case Expose:
        // No message is queued for painting. retrieve() makes a WM_PAINT from this flag when
        // nothing else is waiting, so many exposures collapse into one paint.
        w->needsPaint = true;
        w->needsErase = true;
        // wakeThread() looks the queue up under the table lock, which is already held here, so
        // that lock has to allow re-entry by the same thread.
        if (ev.xexpose.count == 0) wakeThread(w->thread);
        break;
      case DestroyNotify:
        // Another client destroyed the window (our own DestroyWindow has
        // forgotten it by the time the event comes). Nothing can be shown in
        // it any more: the owner is asked to close it, as the window
        // manager's close box would, so that the program ends or forgets it.
        if (ev.xdestroywindow.window != w->xwin || w->destroying || w->xGone) break;
        w->xGone = true;
        w->glChild = 0;  // destroyed with its parent
        t.msg.message = WM_CLOSE;
        out.push_back(t);
        break;
      case ClientMessage:
        // The close box does not destroy the window: the window manager sends this message and the
        // program decides when it handles WM_CLOSE.
        if (static_cast<Atom>(ev.xclient.message_type) == atom("WM_PROTOCOLS") &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atom("WM_DELETE_WINDOW")) {
          t.msg.message = WM_CLOSE;
          out.push_back(t);
        }
        break;
      case KeyPress:
      case KeyRelease: {
        int sided = 0;
        bool extended = false;
        int vk = vkOfKeycode(dpy, ev.xkey.keycode, &sided, &extended);
        if (!vk) break;
        bool down = ev.type == KeyPress;
        // The state field describes the moment before the event, so pressing Alt itself does not
        // show in it; the test on vk covers that.
        bool alt = (ev.xkey.state & Mod1Mask) != 0 || vk == VK_MENU;
        bool wasDown;
        {
          std::lock_guard<std::mutex> keyGuard(g_keyLock);
          // Reads the old state and stores the new one under one lock. A press that finds the key
          // already down is a repeat and gets bit 30.
          wasDown = g_physicalDown[ev.xkey.keycode & 0xFF];
          g_physicalDown[ev.xkey.keycode & 0xFF] = down;
        }
        bool sys = alt || vk == VK_F10;
        t.msg.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        t.msg.wParam = static_cast<WPARAM>(vk);
        unsigned long lp = 1;                                        // repeat count
        // X keycodes start at 8 above the hardware codes. Keycode 38 gives 30, or 0x1E, so a first
        // press has lParam 0x001E0001 and its release 0xC01E0001.
        lp |= (static_cast<unsigned long>(ev.xkey.keycode - 8) & 0xFF) << 16;  // scan code
        if (extended) lp |= 1UL << 24;
        if (alt && sys) lp |= 1UL << 29;
        if (!down || wasDown) lp |= 1UL << 30;  // previous state
        if (!down) lp |= 1UL << 31;             // transition
        // Narrowing to 32 bits and then widening as a signed value makes bit 31 the sign, so a
        // release has a negative lParam, also where LPARAM is 64 bits wide.
        t.msg.lParam = static_cast<LPARAM>(static_cast<LONG>(static_cast<DWORD>(lp)));
        t.msg.pt.x = ev.xkey.x_root;
        t.msg.pt.y = ev.xkey.y_root;
        out.push_back(t);
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        bool down = ev.type == ButtonPress;
        unsigned int b = ev.xbutton.button;
        t.msg.pt.x = ev.xbutton.x_root;
        t.msg.pt.y = ev.xbutton.y_root;
        if (b >= 4 && b <= 7) {
          if (!down) break;  // wheel clicks come as press/release pairs
          // X reports wheel steps as buttons: 4 is up, 5 down, 6 left and 7 right. Up and right
          // are positive in Win32, and the sideways pair goes out as WM_MOUSEHWHEEL.
          short delta = (b == 4 || b == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
          t.msg.message = b <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
          t.msg.wParam = MAKEWPARAM(mouseKeys(ev.xbutton.state), static_cast<WORD>(delta));
          // The wheel reports screen coordinates, as on Windows.
          t.msg.lParam = MAKELPARAM(ev.xbutton.x_root, ev.xbutton.y_root);
          out.push_back(t);
          break;
        }
        // Further buttons have no mask here and are ignored.
        unsigned int mask = b == 1 ? Button1Mask : b == 2 ? Button2Mask : b == 3 ? Button3Mask : 0;
        if (!mask) break;
        // X gives the button state before the event, Win32 the state after it, so the button's own
        // bit is added on a press and removed on a release.
        unsigned int state = down ? (ev.xbutton.state | mask) : (ev.xbutton.state & ~mask);
        if (b == 1) t.msg.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (b == 2) t.msg.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        if (b == 3) t.msg.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        t.msg.wParam = mouseKeys(state);
        // Shifts the row so that 0 is the first one below the menu strip.
        t.msg.lParam = MAKELPARAM(ev.xbutton.x, ev.xbutton.y - w->menuHeight);
        out.push_back(t);
        break;
      }
      case MotionNotify:
        t.msg.message = WM_MOUSEMOVE;
        t.msg.wParam = mouseKeys(ev.xmotion.state);
        t.msg.lParam = MAKELPARAM(ev.xmotion.x, ev.xmotion.y - w->menuHeight);
        t.msg.pt.x = ev.xmotion.x_root;
        t.msg.pt.y = ev.xmotion.y_root;
        out.push_back(t);
        mouseMove = true;
        break;
      default:
        break;
    }
  }
  // Posting takes queue locks. retrieve() holds a queue lock while matches() may take the table
  // lock, so taking them here in the opposite order could deadlock.
  for (const PostTarget& t : out) {
    if (mouseMove) {
      postMouseMove(t);
    } else {
      postToThread(t.thread, t.msg);
    }
  }
}

// Held by the one thread that is reading and translating X events.
std::mutex g_pumpLock;

// Tells whether a message passes a window filter and a message range. It may take the table lock
// while the caller holds a queue lock, which fixes the order of the two: queue first, table
// second.
bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  // The handle value -1 asks for thread messages only, those without a window.
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter) {
    if (m.hwnd != filter) {
      // Messages of child windows belong to the filter window too.
      TableGuard guard(tableLock());
      WindowRecord* w = findWindow(m.hwnd);
      bool child = false;
      // Climbs the parent chain, so grandchildren pass as well. The walk ends at a top-level
      // window or at a handle that no longer has a record.
      while (w && w->parent) {
        if (w->parent == filter) {
          child = true;
          break;
        }
        w = findWindow(w->parent);
      }
      if (!child) return false;
    }
  }
  // Two zeros mean no range at all; otherwise both ends are included.
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Copies the procedure pointer under the lock and calls it without. Procedures create windows,
// post and send, and another thread would be shut out of the tables for as long as they ran. A
// window that is gone gives 0.
LRESULT callWindowProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc = nullptr;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hwnd);
    if (w) proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

// Runs everything other threads have sent to this one. It must be called without the queue lock,
// since the procedures it runs may use the queue themselves.
void processSentMessages(const std::shared_ptr<ThreadQueue>& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> guard(q->lock);
      if (q->sent.empty()) return;
      s = q->sent.front();
      // Removed before it is run: if the procedure sends or retrieves messages, this function is
      // entered again and must not find the same entry.
      q->sent.pop_front();
    }
    s->result = callWindowProcedure(s->hwnd, s->message, s->wParam, s->lParam);
    s->done = true;
    wake(queueOf(s->sender));
  }
}

// Sleeps until this thread is woken, X data arrives or the timeout passes. It does not say which,
// so the caller simply looks at everything again.
void waitForWork(const std::shared_ptr<ThreadQueue>& q) {
  Display* dpy = display();
  pollfd fds[2];
  int n = 0;
  fds[n].fd = q->wakeFd;
  fds[n].events = POLLIN;
  fds[n].revents = 0;
  ++n;
  if (dpy) {
    fds[n].fd = ConnectionNumber(dpy);
    fds[n].events = POLLIN;
    fds[n].revents = 0;
    ++n;
  }
  poll(fds, static_cast<nfds_t>(n), 20);
  uint64_t value;
  // Empties the wake-up counter so that the next poll() can sleep. Work queued before this read is
  // still found, because retrieve() checks the queues after returning.
  while (read(q->wakeFd, &value, sizeof(value)) > 0) {
  }
}

// Looks for a message; waits for one when wait is set. Returns false when
// nothing is there (only without wait).
bool retrieve(MSG* out, HWND filter, UINT first, UINT last, bool remove, bool wait) {
  auto q = currentQueue();
  const DWORD self = q->thread;
  for (;;) {
    // Sent messages go first and ignore the filters, because another thread stands waiting for the
    // answer. The order from here on is sent, posted, quit, then paint.
    processSentMessages(q);
    pumpXEvents();
    bool found = false;
    {
      std::lock_guard<std::mutex> guard(q->lock);
      // Oldest first; messages the filter rejects stay in place and keep their order.
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (matches(*it, filter, first, last)) {
          *out = *it;
          if (remove) q->posted.erase(it);
          found = true;
          break;
        }
      }
      // Quit is reported only when no posted message fits, so earlier posts are handled first. A
      // range filter must include WM_QUIT to see it.
      if (!found && q->quit && ((first == 0 && last == 0) || (first <= WM_QUIT && WM_QUIT <= last))) {
        std::memset(out, 0, sizeof(*out));
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q->quitCode);
        out->time = tickCount();
        // A peek without removal leaves the flag set, and the quit is found again next time.
        if (remove) q->quit = false;
        return true;
      }
    }
    if (found) {
      // A mere peek must not touch the key state, or the toggle bits would change again when the
      // message is really taken.
      if (remove) noteRetrieved(*out);
      return true;
    }
    // Paint comes last and is made up on the spot. It is not consumed here, whatever remove says:
    // the window keeps producing it until its needsPaint flag is cleared.
    if ((first == 0 && last == 0) || (first <= WM_PAINT && WM_PAINT <= last)) {
      TableGuard guard(tableLock());
      for (HWND h : windowsOfThread(self)) {
        WindowRecord* w = findWindow(h);
        if (!w || !w->needsPaint) continue;
        MSG paint{};
        paint.hwnd = h;
        paint.message = WM_PAINT;
        paint.time = tickCount();
        // Applies the window filter, so that painting for one window can be asked for on its own.
        if (!matches(paint, filter, first, last)) continue;
        *out = paint;
        return true;
      }
    }
    if (!wait) return false;
    waitForWork(q);
  }
}

}  // namespace

// Called for its side effect, so that messages can be posted to the thread from then on.
void ensureQueue() { currentQueue(); }

// Returns false when the thread has no queue; the message is then lost and the caller decides what
// to report.
bool postToThread(DWORD thread, const MSG& msg) {
  auto q = queueOf(thread);
  if (!q) return false;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->posted.push_back(msg);
  }
  wake(q);
  return true;
}

void wakeThread(DWORD thread) { wake(queueOf(thread)); }

// Drops the posted messages of one window, leaving other windows' and the thread's own messages in
// order. Sent messages are not touched.
void purgeWindowMessages(DWORD thread, HWND hwnd) {
  auto q = queueOf(thread);
  if (!q) return;
  std::lock_guard<std::mutex> guard(q->lock);
  for (auto it = q->posted.begin(); it != q->posted.end();) {
    // Removing an element invalidates iterators, so the loop goes on from the one erase() returns.
    it = it->hwnd == hwnd ? q->posted.erase(it) : it + 1;
  }
}

void pumpXEvents() {
  Display* dpy = display();
  if (!dpy) return;
  // A failed attempt does not wait: the thread that holds the lock posts to the right queue and
  // wakes it. Handling events one at a time also keeps key and button messages in the order X
  // delivered them.
  std::unique_lock<std::mutex> pumping(g_pumpLock, std::try_to_lock);
  if (!pumping.owns_lock()) return;  // another thread is translating already
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    translate(dpy, ev);
  }
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

// Waits until a message fits. Errors return -1, which counts as true in a plain loop condition, so
// callers have to test for it.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hWnd, UINT msgFilterMin, UINT msgFilterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  retrieve(msg, hWnd, msgFilterMin, msgFilterMax, true, true);
  // Judged by the message itself, so a WM_QUIT that was posted like any other message ends the
  // loop too.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Never waits for a message, though it does run procedures for messages sent by other threads and
// reads pending X events.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hWnd, UINT msgFilterMin, UINT msgFilterMax,
                         UINT removeMsg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return retrieve(msg, hWnd, msgFilterMin, msgFilterMax, (removeMsg & PM_REMOVE) != 0, false)
             ? TRUE
             : FALSE;
}

// Posts the character a key press stands for. The return value tells whether this was a key
// message, not whether a character came of it.
BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    return (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
  }
  BYTE keys[256];
  // The state as of the last retrieved message, so a Shift released later but still queued does
  // not affect this key.
  GetKeyboardState(keys);
  const bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  const bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
  const bool control = (keys[VK_CONTROL] & 0x80) != 0;
  int vk = static_cast<int>(msg->wParam);
  int ch = 0;
  // Characters of a US keyboard; enough for typed names and shortcuts.
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  if (vk >= 'A' && vk <= 'Z') {
    if (control) {
      // Control and a letter give the codes 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3. Shift makes no
      // difference here.
      ch = vk - 'A' + 1;
    } else {
      // Shift and Caps Lock cancel each other, and either one alone gives upper case. The virtual
      // key of a letter is its upper-case character, so only lower case needs converting.
      ch = (shift != caps) ? vk : vk - 'A' + 'a';
    }
  } else if (vk >= '0' && vk <= '9') {
    // The table starts with the character above 0, so the digit is its own index: Shift+2 picks
    // entry 2, '@'.
    ch = shift ? kShiftedDigits[vk - '0'] : vk;
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = '0' + vk - VK_NUMPAD0;
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_ESCAPE: ch = 0x1B; break;
      case VK_BACK: ch = 0x08; break;
      case VK_TAB: ch = '\t'; break;
      case VK_OEM_1: ch = shift ? ':' : ';'; break;
      case VK_OEM_PLUS: ch = shift ? '+' : '='; break;
      case VK_OEM_COMMA: ch = shift ? '<' : ','; break;
      case VK_OEM_MINUS: ch = shift ? '_' : '-'; break;
      case VK_OEM_PERIOD: ch = shift ? '>' : '.'; break;
      case VK_OEM_2: ch = shift ? '?' : '/'; break;
      case VK_OEM_3: ch = shift ? '~' : '`'; break;
      case VK_OEM_4: ch = shift ? '{' : '['; break;
      case VK_OEM_5: ch = shift ? '|' : '\\'; break;
      case VK_OEM_6: ch = shift ? '}' : ']'; break;
      case VK_OEM_7: ch = shift ? '"' : '\''; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_DIVIDE: ch = '/'; break;
      case VK_DECIMAL: ch = '.'; break;
      default: break;
    }
  }
  if (ch) {
    // A copy, so the character keeps the key's window, time and lParam with its repeat count and
    // scan code.
    MSG c = *msg;
    c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = static_cast<WPARAM>(ch);
    // Goes to the end of the calling thread's own queue and reaches the window through a later
    // retrieval.
    postToThread(GetCurrentThreadId(), c);
  }
  return TRUE;
}

// Calls the procedure on the current thread. Thread messages have no window and are skipped, so a
// message loop has to handle those itself.
LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (!IsWindow(msg->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT result = callWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A procedure that ignores WM_PAINT would otherwise get it forever.
    ValidateRect(msg->hwnd, nullptr);
  }
  return result;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hWnd, msg, wParam, lParam) : 0;
}

// Queues for the thread that owns the window and returns at once. The owner is looked up under the
// lock, which is released before the queue is touched.
BOOL WINAPI PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hWnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = tickCount();
  DWORD thread;
  if (!hWnd) {
    // Without a window the message goes to the calling thread, which may not have a queue yet.
    ensureQueue();
    thread = GetCurrentThreadId();
  } else {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = w->thread;
  }
  if (!postToThread(thread, m)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// Leaves hwnd null, so the message is seen by retrievals without a window filter or with the
// filter -1. The target thread must already have a queue.
BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = tickCount();
  if (!postToThread(threadId, m)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// Only raises the flag; messages already posted are still delivered. Calling it twice before it is
// read gives one WM_QUIT with the later exit code.
void WINAPI PostQuitMessage(int exitCode) {
  auto q = currentQueue();
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->quit = true;
    q->quitCode = exitCode;
  }
  wake(q);
}

// Returns after the procedure has run. Within one thread that is a direct call that bypasses the
// queue; across threads it waits for the owner.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD owner;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    owner = w->thread;
  }
  if (owner == GetCurrentThreadId()) return callWindowProcedure(hWnd, msg, wParam, lParam);

  // Another thread's window: its owner runs the procedure when it next
  // looks for messages. Meanwhile this thread answers messages sent to it,
  // so that two threads sending to each other do not lock up.
  auto self = currentQueue();
  auto target = queueOf(owner);
  if (!target) return 0;
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hWnd;
  s->message = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->sender = self->thread;
  {
    std::lock_guard<std::mutex> guard(target->lock);
    target->sent.push_back(s);
  }
  wake(target);
  // The short timeout is needed besides the wake-up, so that the end of the owner thread is
  // noticed. Posted messages are left alone in this loop; only sent ones are answered.
  while (!s->done) {
    processSentMessages(self);
    if (!queueOf(owner)) break;  // the owner thread has ended
    pollfd fd{self->wakeFd, POLLIN, 0};
    poll(&fd, 1, 10);
    uint64_t value;
    while (read(self->wakeFd, &value, sizeof(value)) > 0) {
    }
  }
  // A message whose owner ended before answering counts as 0.
  return s->done ? s->result : 0;
}

// Default handling. The system commands are sent back through SendMessageA and not acted on
// directly, so the window's own procedure sees each step: Alt+F4 becomes WM_SYSCOMMAND, then
// WM_CLOSE, then DestroyWindow, and it can stop any of them.
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // Zero would tell the creation of the window to fail.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning and ending a paint without drawing satisfies the request, so that it does not
      // come back.
      if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      TableGuard guard(tableLock());
      WindowRecord* w = findWindow(hWnd);
      return (w && w->hasBackground) ? 1 : 0;  // the server cleared it to the brush
    }
    case WM_SYSKEYDOWN: {
      // Bit 29 is the Alt flag that translate() sets. F10 also arrives as a system key but without
      // it.
      const bool alt = (static_cast<unsigned long>(lParam) & (1UL << 29)) != 0;
      if (wParam == VK_F4 && alt) return SendMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      // Alt and a letter opens the menu whose title has that mnemonic. On
      // Windows that takes the WM_SYSCHAR of TranslateMessage; here the key
      // itself does it, so that programs without TranslateMessage get it too.
      if (alt && wParam >= 'A' && wParam <= 'Z') {
        return SendMessageA(hWnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      }
      return 0;
    }
    case WM_SYSKEYUP:
      // F10 acts on release. The zero lParam names no letter, and popupForKey then picks the first
      // popup.
      if (wParam == VK_F10) return SendMessageA(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are reserved for the system's own use and must be masked
      // off: 0xF063 still means SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) return SendMessageA(hWnd, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_KEYMENU) {
        // The menu bar belongs to the top-level window.
        HWND top = hWnd;
        while (HWND parent = GetParent(top)) top = parent;
        // The result is not needed: a window without a bar, or a letter no title has, changes
        // nothing.
        uiOpenMenu(top, static_cast<int>(lParam));
      }
      return 0;
    case WM_SETTEXT:
      return SetWindowTextA(hWnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: {
      TableGuard guard(tableLock());
      WindowRecord* w = findWindow(hWnd);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    default:
      return 0;
  }
}

// ---- keyboard state ----------------------------------------------------------

SHORT WINAPI GetAsyncKeyState(int vKey) {
  Display* dpy = display();
  if (!dpy || vKey <= 0 || vKey > 255) return 0;
  if (vKey == VK_LBUTTON || vKey == VK_RBUTTON || vKey == VK_MBUTTON) {
    ::Window root, child;
    int rx, ry, wx, wy;
    unsigned int mask = 0;
    XQueryPointer(dpy, RootWindow(dpy, defaultScreen()), &root, &child, &rx, &ry, &wx, &wy, &mask);
    unsigned int bit = vKey == VK_LBUTTON ? Button1Mask : vKey == VK_RBUTTON ? Button3Mask : Button2Mask;
    return (mask & bit) ? static_cast<SHORT>(0x8000) : 0;
  }
  // The server's key map is the physical state of the keyboard right now.
  char keymap[32];
  XQueryKeymap(dpy, keymap);
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(dpy, &minCode, &maxCode);
  for (int code = minCode; code <= maxCode; ++code) {
    // The key map holds one bit per keycode, 256 in 32 bytes: keycode 38 is bit 6 of byte 4.
    if (!(keymap[code / 8] & (1 << (code % 8)))) continue;
    int sided = 0;
    bool extended = false;
    int vk = vkOfKeycode(dpy, static_cast<unsigned>(code), &sided, &extended);
    // Goes through all pressed keys because several can share a virtual key: VK_SHIFT is reported
    // for either side, VK_LSHIFT just for the left one.
    if (vk == vKey || (sided && sided == vKey)) return static_cast<SHORT>(0x8000);
  }
  return 0;
}

// State as of the messages retrieved so far by any thread, in contrast to GetAsyncKeyState. Down
// is the sign bit, so a pressed key gives a negative value; bit 0 is the toggle.
SHORT WINAPI GetKeyState(int vKey) {
  if (vKey <= 0 || vKey > 255) return 0;
  std::lock_guard<std::mutex> guard(g_keyLock);
  BYTE b = g_messageKeys[vKey];
  SHORT result = 0;
  if (b & 0x80) result = static_cast<SHORT>(result | static_cast<SHORT>(0x8000));
  if (b & 0x01) result = static_cast<SHORT>(result | 1);
  return result;
}

// Copies all 256 entries, so the buffer must be that large. Taking them under one lock gives a
// consistent picture of modifiers and keys.
BOOL WINAPI GetKeyboardState(BYTE* keyState) {
  if (!keyState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_keyLock);
  std::memcpy(keyState, g_messageKeys, sizeof(g_messageKeys));
  return TRUE;
}

BOOL WINAPI AttachThreadInput(DWORD attachFrom, DWORD attachTo, BOOL) {
  // Key state here is one table for the whole process, built from the key
  // messages any thread retrieves, so every thread already sees the state
  // of the thread that reads the keyboard: attaching changes nothing. The
  // call still checks its arguments as Windows does.
  if (attachFrom == attachTo || !queueOf(attachTo)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
