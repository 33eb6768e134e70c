// Program resources, message boxes, dialogs, menu bars, display modes and
// threads. Boxes and menus are driven through XTest as a user would.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/tests/test_support.h"
#include "platform/win32_api.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace qnPlatformTest;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Types one key. XTest takes keycodes, so the keysym is first mapped through the keyboard layout.
// The server hands the key to the window that has the focus, so the focus must be right before the
// call; XSync returns once the server has processed both events.
void pressKey(KeySym sym) {
  Display* dpy = testDisplay();
  KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XSync(dpy, False);
}

// Takes coordinates relative to `window` and translates them to the root, because the fake motion
// is given in screen positions. The pointer has to move before the button goes down, as a button
// event lands wherever the pointer is.
void clickAt(unsigned long window, int x, int y) {
  Display* dpy = testDisplay();
  int rx = 0, ry = 0;
  ::Window child;
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
}

// Waits for a top-level window titled `title` to be shown.
unsigned long waitForWindow(const char* title) {
  // A window can exist before it is mapped, so finding the title is not enough and the map state
  // is checked too. findXWindow retries by itself, so a title that never appears costs at least
  // 100 × (50 × 10 + 20) ms = 52 s before 0 is returned.
  for (int i = 0; i < 100; ++i) {
    if (unsigned long w = findXWindow(title)) {
      XWindowAttributes a;
      if (XGetWindowAttributes(testDisplay(), w, &a) && a.map_state == IsViewable) return w;
    }
    sleepMs(20);
  }
  return 0;
}

// Polls `condition` until it holds or `timeoutMs` has passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so it is asked at least once, and one that already
  // holds succeeds even with a timeout of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    sleepMs(5);
  }
  return true;
}

// Waits until the X input focus is on `window` (a box or dialog takes it
// once it is shown): keys sent before then would go elsewhere.
bool waitForFocus(unsigned long window) {
  return waitUntil(
      [window] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(testDisplay(), &focus, &revert);
        return focus == window;
      },
      3000);
}

// The screen rectangle of a top-level X window.
RECT xWindowRect(unsigned long window) {
  Display* dpy = testDisplay();
  XWindowAttributes a{};
  int x = 0, y = 0;
  ::Window child;
  XGetWindowAttributes(dpy, window, &a);
  // The attributes give a position relative to the parent, which may be a window manager's frame.
  // Translating the window's own corner to the root gives the screen position instead: a corner at
  // (120, 90) and a width of 260 make left 120 and right 380.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  return RECT{x, y, x + a.width, y + a.height};
}

const char kBlob[] = "void main() {}";

// Defined with the menu bar tests.
bool waitForChild(unsigned long parent, int x, int y, unsigned int width = 0, unsigned int height = 0);

}  // namespace

bool waitForPopup();

TEST(Resources, FoundByIdOrTextAndOnlyUnderTheirType) {
  qnPlatformRegisterResource(4711, RT_RCDATA, kBlob, sizeof(kBlob));
  // An id can be written as an integer packed into a pointer or as the text "#4711"; both
  // spellings must lead to the same block.
  for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCEA(4711)), static_cast<LPCSTR>("#4711")}) {
    HRSRC res = FindResourceA(nullptr, name, RT_RCDATA);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, res), sizeof(kBlob));
    // Compares addresses, not contents: the resource is the registered memory itself, so a
    // registered block has to live as long as it can be looked up.
    EXPECT_EQ(LockResource(LoadResource(nullptr, res)), static_cast<const void*>(kBlob));
  }
  // Cleared first, so that the code read after the failed lookup can only come from that lookup.
  SetLastError(0);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(4711), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(4712), RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, nullptr, RT_RCDATA), nullptr);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);

  // Registering again replaces the block behind the same handle.
  static const char kOther[] = "x";
  HRSRC before = FindResourceA(nullptr, MAKEINTRESOURCEA(4711), RT_RCDATA);
  // The handle was fetched before this call, so the size read through it afterwards shows that it
  // follows the new block: 2 bytes for "x" and its terminator, where kBlob had 15.
  qnPlatformRegisterResource(4711, RT_RCDATA, kOther, sizeof(kOther));
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(4711), RT_RCDATA), before);
  EXPECT_EQ(SizeofResource(nullptr, before), sizeof(kOther));
}

// ---- threads -------------------------------------------------------------------

namespace {
std::atomic<int> g_ran{0};
std::atomic<DWORD> g_seenId{0};
// The parameter only selects how the thread ends and is not dereferenced: null returns 7, anything
// else leaves through ExitThread with 42. The id is stored before the counter goes up, so a test
// that sees the count can also read the id.
DWORD WINAPI countingThread(LPVOID param) {
  g_seenId = GetCurrentThreadId();
  ++g_ran;
  if (param) ExitThread(42);
  return 7;
}
DWORD WINAPI sleepingThread(LPVOID) {
  Sleep(300);
  return 0;
}
}  // namespace

// Follows one thread from creation to a closed handle, once for a plain return and once for
// ExitThread, since both must deliver their exit code and signal the handle.
TEST(Threads, SuspendedThreadWaitsForResumeAndReportsItsExitCode) {
  for (bool viaExitThread : {false, true}) {
    g_ran = 0;
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, countingThread, viaExitThread ? &g_ran : nullptr,
                            CREATE_SUSPENDED, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    // Without this pause the zero count below would prove little, as a thread started by mistake
    // might simply not have been scheduled yet.
    sleepMs(100);
    EXPECT_EQ(g_ran.load(), 0) << "a suspended thread ran";
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // ResumeThread returns the suspend count from before the call: 1 for the thread created
    // suspended, and 0 further down, where the thread has already ended.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(g_ran.load(), 1);
    EXPECT_EQ(g_seenId.load(), id);
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, viaExitThread ? 42u : 7u);
    EXPECT_EQ(ResumeThread(h), 0u);
    EXPECT_TRUE(CloseHandle(h));
    // From here on the handle is closed, and closing, waiting and resuming must each report
    // failure in their own way: FALSE, WAIT_FAILED and -1. The wait uses a timeout of 0, so it
    // cannot block.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(ResumeThread(h), static_cast<DWORD>(-1));
  }
}

TEST(Threads, WaitTimesOutWhileTheThreadRuns) {
  HANDLE h = CreateThread(nullptr, 0, sleepingThread, nullptr, 0, nullptr);
  ASSERT_NE(h, nullptr);
  auto start = std::chrono::steady_clock::now();
  // The thread sleeps 300 ms, so a wait of 50 ms has to give up first. The elapsed time is checked
  // as well, because a wait that returned WAIT_TIMEOUT at once would otherwise pass; the bound of
  // 45 ms leaves some room for timer rounding.
  EXPECT_EQ(WaitForSingleObject(h, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(h);
  // A missing start routine must be refused at creation, with no handle to close.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, AffinityMaskCoversEveryThreadOfTheProcess) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  std::promise<void> go;
  std::shared_future<void> goFuture = go.get_future().share();
  std::promise<int> count;
  // This thread exists before the mask is set and samples its own processors only after `go` is
  // signalled. On Linux affinity belongs to single threads, so a mask applied just to the caller
  // would leave this one unchanged. It reports 1 only if processor 0 is its sole processor.
  std::thread other([&] {
    goFuture.wait();
    cpu_set_t set;
    sched_getaffinity(0, sizeof(set), &set);
    count.set_value(CPU_COUNT(&set) == 1 && CPU_ISSET(0, &set) ? 1 : 0);
  });
  EXPECT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), 1));
  go.set_value();
  EXPECT_EQ(count.get_future().get(), 1) << "an existing thread kept its processors";
  other.join();
  cpu_set_t now;
  sched_getaffinity(0, sizeof(now), &now);
  EXPECT_EQ(CPU_COUNT(&now), 1);
  // An empty mask and a null process are both refused. They are tried while the process is still
  // confined to one processor, before the saved set is put back.
  EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), 0));
  EXPECT_FALSE(SetProcessAffinityMask(nullptr, 1));
  // Give the process its processors back for the other tests.
  DWORD_PTR mask = 0;
  for (unsigned cpu = 0; cpu < sizeof(mask) * 8; ++cpu) {
    // Bit n of the mask stands for processor n, so a saved set of processors 0, 2 and 3 becomes 1
    // + 4 + 8 = 13.
    if (CPU_ISSET(cpu, &saved)) mask |= static_cast<DWORD_PTR>(1) << cpu;
  }
  EXPECT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
}

// ---- message boxes -------------------------------------------------------------

TEST(MessageBox, ScriptedAnswerFitsTheBoxButtons) {
  // Rows where the word matches no button show the fallback: "ok" on a yes/no box counts as Yes
  // and "cancel" as No, while "no" on a box with OK alone still gives IDOK. "Yes" with a capital
  // shows that case does not matter.
  struct Case {
    const char* answer;
    UINT type;
    int expected;
  } cases[] = {
      {"no", MB_YESNO, IDNO},         {"yes", MB_YESNO | MB_ICONQUESTION, IDYES},
      {"ok", MB_YESNO, IDYES},        {"cancel", MB_YESNO, IDNO},
      {"no", MB_OK | MB_ICONERROR, IDOK}, {"Yes", MB_OKCANCEL, IDOK},
      {"cancel", MB_OKCANCEL, IDCANCEL}, {"cancel", MB_YESNOCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    setenv("QN_MESSAGEBOX_ANSWER", c.answer, 1);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.expected) << c.answer << " " << c.type;
  }
  // The variable belongs to the whole process; left set, it would answer the boxes of later tests
  // in place of their keys.
  unsetenv("QN_MESSAGEBOX_ANSWER");
}

TEST(MessageBox, KeyboardAndMouseChooseTheButton) {
  ASSERT_NE(testDisplay(), nullptr);
  unsetenv("QN_MESSAGEBOX_ANSWER");
  // Escape picks Cancel where the box has one, No on a yes/no box and OK where that is the only
  // button. Return takes the first button, so Tab followed by Return gives the second, IDNO.
  struct Case {
    UINT type;
    KeySym key;  // NoSymbol: click the first button
    int expected;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, XK_y, IDYES}, {MB_YESNO, XK_n, IDNO},
      {MB_YESNO, XK_Escape, IDNO},              {MB_YESNO, XK_Return, IDYES},
      {MB_YESNO, XK_Tab, IDNO},                 {MB_OK | MB_ICONERROR, XK_Escape, IDOK},
      {MB_OKCANCEL, XK_Escape, IDCANCEL},      {MB_OK, NoSymbol, IDOK},
  };
  for (const Case& c : cases) {
    // MessageBoxA blocks until the box is answered, so it runs on a thread of its own while this
    // one finds the window and plays the user.
    auto result = std::async(std::launch::async, [&] {
      return MessageBoxA(nullptr, "Line one\nLine two of the question", "qnPlatform box test", c.type);
    });
    unsigned long w = waitForWindow("qnPlatform box test");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(waitForFocus(w));
    if (c.key == NoSymbol) {
      // The one button sits centred along the bottom edge.
      XWindowAttributes a;
      ASSERT_TRUE(XGetWindowAttributes(testDisplay(), w, &a));
      // Aims 24 pixels above the bottom edge, half way across: a box of 300 by 120 is clicked at
      // (150, 96).
      clickAt(w, a.width / 2, a.height - 24);
    } else if (c.key == XK_Tab) {
      pressKey(XK_Tab);  // focus moves to the second button
      pressKey(XK_Return);
    } else {
      pressKey(c.key);
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.key;
    EXPECT_EQ(result.get(), c.expected) << "key " << c.key;
  }
}

// ---- dialogs -------------------------------------------------------------------

namespace {
// A flat list in which the last field of a popup entry counts the entries after it that belong to
// it: "&File" owns the next two. The 3 in kMenu counts all entries, popup included. The letter
// after & is the mnemonic, so O chooses Open and x chooses Exit.
const qnMenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File", 2},
    {MF_STRING, 301, "&Open", 0},
    {MF_STRING, 302, "E&xit", 0},
};
const qnMenuTemplate kMenu = {3, kMenuItems};
// The default style on OK is what lets Return end the dialog without a click, and IDCANCEL is the
// id that Escape reports. Both ids have to stay as they are for testDialogProc to end the dialog.
const qnDialogItemTemplate kItems[] = {
    {QN_DLG_STATIC, SS_LEFT, -1, 10, 8, 180, 8, "A dialog of the platform tests"},
    {QN_DLG_BUTTON, BS_DEFPUSHBUTTON, IDOK, 150, 30, 50, 14, "OK"},
    {QN_DLG_BUTTON, BS_PUSHBUTTON, IDCANCEL, 204, 30, 50, 14, "Cancel"},
};
const qnDialogTemplate kDialog = {DS_MODALFRAME, 0, 0, 260, 50, "qnPlatform dialog test", "MS Sans Serif", 8,
                                  3, kItems};
std::atomic<LPARAM> g_initParam{0};
std::atomic<int> g_commands{0};
// Ends the dialog with 55 for OK and 66 for Cancel. These differ from the button ids, so a test
// that gets them back knows that the value travelled through EndDialog. The results are kept in
// atomics because the dialog may run on another thread than the checks.
INT_PTR CALLBACK testDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    g_initParam = lParam;
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    ++g_commands;
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
      EndDialog(dlg, LOWORD(wParam) == IDOK ? 55 : 66);
      return TRUE;
    }
  }
  return FALSE;
}
}  // namespace

TEST(Dialog, RunsModallyUntilTheProcedureEndsIt) {
  ASSERT_NE(testDisplay(), nullptr);
  qnPlatformRegisterResource(4801, RT_DIALOG, &kDialog, sizeof(kDialog));
  for (KeySym key : {static_cast<KeySym>(XK_Return), static_cast<KeySym>(XK_Escape)}) {
    g_commands = 0;
    // DialogBoxParamA runs its own message loop and returns only after EndDialog, so it gets a
    // thread of its own and the keys are sent from here.
    auto result = std::async(std::launch::async, [] {
      return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4801), nullptr, testDialogProc, 1234);
    });
    unsigned long w = waitForWindow("qnPlatform dialog test");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(waitForFocus(w));
    pressKey(key);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), key == XK_Return ? 55 : 66);
    EXPECT_EQ(g_initParam.load(), 1234);
    // One key press must produce a single command; a second one would mean that the key was
    // handled twice.
    EXPECT_EQ(g_commands.load(), 1);
  }
  // A template that was never registered gives -1, which cannot be mistaken for the 55 or 66 of
  // testDialogProc.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4802), nullptr, testDialogProc, 0), -1);
  EXPECT_FALSE(EndDialog(reinterpret_cast<HWND>(0x1234), 1));
}

// Closing the owner while its dialog is open closes the dialog as cancelled,
// and the close request reaches the owner once the dialog is gone. Alt+F4 on
// the dialog itself closes only the dialog.
TEST(Dialog, ClosingTheOwnerClosesTheDialogAndThenTheOwner) {
  ASSERT_NE(testDisplay(), nullptr);
  qnPlatformRegisterResource(4803, RT_DIALOG, &kDialog, sizeof(kDialog));
  Display* dpy = testDisplay();
  // F4 goes down and up while Alt is held, and Alt is released last; left down, it would change
  // the meaning of every later key. Nothing is flushed here, the caller's XSync does that.
  auto altF4 = [dpy] {
    KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L), f4 = XKeysymToKeycode(dpy, XK_F4);
    XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
    XTestFakeKeyEvent(dpy, f4, True, CurrentTime);
    XTestFakeKeyEvent(dpy, f4, False, CurrentTime);
    XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
  };
  // Each row does its closing over the test's X connection and states whether the owner must be
  // gone afterwards. Only the last row, where the keys reach the dialog, leaves the owner open.
  const struct {
    const char* how;
    std::function<void(unsigned long owner)> close;
    bool ownerCloses;
  } cases[] = {
      {"close box", [](unsigned long owner) { sendCloseBox(owner); }, true},
      {"Alt+F4 on the owner",
       [dpy, altF4](unsigned long owner) {
         // The open dialog holds the focus, so it is moved to the owner first; otherwise the keys
         // would close the dialog directly and this row would repeat the last one.
         XSetInputFocus(dpy, owner, RevertToPointerRoot, CurrentTime);
         altF4();
       },
       true},
      {"destroyed by another client", [dpy](unsigned long owner) { XDestroyWindow(dpy, owner); }, true},
      {"Alt+F4 on the dialog", [altF4](unsigned long) { altF4(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HWND owner = createTestWindow("qnPlatform dialog owner", 300, 200);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    unsigned long ownerX = waitForWindow("qnPlatform dialog owner");
    ASSERT_NE(ownerX, 0u);
    // The dialog blocks the thread that made the owner, so the user acts from a second thread. It
    // captures locals of this round by reference and therefore has to be joined before the round
    // ends.
    std::thread user([&] {
      unsigned long dialog = waitForWindow("qnPlatform dialog test");
      if (!dialog || !waitForFocus(dialog)) return;
      c.close(ownerX);
      XSync(dpy, False);
      // A dialog left open would block the test for good: after a while the
      // user gives up and cancels it, and the time taken tells.
      for (int i = 0; i < 100 && findXWindow("qnPlatform dialog test"); ++i) sleepMs(100);
      // A dialog that is still there has survived at least 100 × 100 ms = 10 s, twice what the
      // test allows below. The Escape that follows gives the same result of 66, so only the
      // elapsed time can tell the two ways of closing apart.
      if (findXWindow("qnPlatform dialog test")) {
        XSetInputFocus(dpy, dialog, RevertToPointerRoot, CurrentTime);
        pressKey(XK_Escape);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const INT_PTR result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4803), owner, testDialogProc, 0);
    user.join();
    // 66 comes from the IDCANCEL branch of testDialogProc, so the close request has to pass
    // through the dialog procedure and not just remove the window.
    EXPECT_EQ(result, 66) << "cancelled";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the dialog stayed open";
    // The test class leaves WM_CLOSE to DefWindowProcA, which destroys.
    const bool closed = pumpUntil([owner](const MSG&) { return !IsWindow(owner); }, 1000);
    // The predicate ignores the message and looks at the window, but it is asked only after a
    // message has been dispatched. Where the owner should stay, the full second has to pass with
    // the window still alive.
    EXPECT_EQ(closed, c.ownerCloses);
    if (IsWindow(owner)) DestroyWindow(owner);
  }
}

namespace {
// Centres its dialog on the owner given as the initialisation parameter
// before the dialog is shown, as the demo's About box does.
std::atomic<bool> g_rectsRead{false};
std::atomic<bool> g_moved{false};
// Handles only WM_INITDIALOG itself and leaves the rest to testDialogProc, so Escape still ends
// the dialog with 66. lParam is the owner's handle, which the caller must pass as the last
// argument of DialogBoxParamA.
INT_PTR CALLBACK centringDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return testDialogProc(dlg, msg, wParam, lParam);
  RECT owner{}, dialog{};
  g_rectsRead = GetWindowRect(reinterpret_cast<HWND>(lParam), &owner) && GetWindowRect(dlg, &dialog);
  const int width = dialog.right - dialog.left, height = dialog.bottom - dialog.top;
  // Half of the space left over goes on each side: an owner from 120 to 760 and a dialog 400 wide
  // give 120 + (640 - 400) / 2 = 240. SWP_NOSIZE makes the two zeros for the size irrelevant.
  g_moved = SetWindowPos(dlg, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                         owner.top + (owner.bottom - owner.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return TRUE;
}
LRESULT CALLBACK plainWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(h, msg, wParam, lParam);
}
void registerMenuClass(const char* name, WNDPROC proc);
}  // namespace

// A dialog opens where its template puts it, from the top-left corner of its
// owner's client area (below the menu strip), as on Windows; its procedure
// reads and moves it with GetWindowRect and SetWindowPos before it is shown,
// so that a dialog that centres itself opens centred on its owner.
TEST(Dialog, OpensAtItsTemplatePositionUnlessItsProcedureMovesIt) {
  ASSERT_NE(testDisplay(), nullptr);
  qnPlatformRegisterResource(4804, RT_DIALOG, &kDialog, sizeof(kDialog));
  // The class registered next names menu 4901, so the menu has to be there before a window of that
  // class is created.
  qnPlatformRegisterResource(4901, RT_MENU, &kMenu, sizeof(kMenu));
  registerMenuClass("qnDialogOwnerClass", plainWindowProc);
  HWND owner = CreateWindowExA(0, "qnDialogOwnerClass", "qnPlatform placed dialog owner",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 640, 420, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(waitForWindow("qnPlatform placed dialog owner"), 0u);
  RECT ownerRect{};
  ASSERT_TRUE(GetWindowRect(owner, &ownerRect));
  const int strip = GetSystemMetrics(SM_CYMENU);
  for (bool centring : {false, true}) {
    SCOPED_TRACE(centring ? "centred by its procedure" : "where the template says");
    g_rectsRead = false;
    g_moved = false;
    RECT seen{};
    std::thread user([&] {
      unsigned long dialog = waitForWindow("qnPlatform dialog test");
      if (!dialog) return;
      // The rectangle is read before Escape is sent, because the X window is gone afterwards. The
      // main thread looks at `seen` only after the join, so it needs no lock.
      seen = xWindowRect(dialog);
      if (waitForFocus(dialog)) pressKey(XK_Escape);
    });
    const INT_PTR result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4804), owner,
                                           centring ? centringDialogProc : testDialogProc,
                                           reinterpret_cast<LPARAM>(owner));
    user.join();
    EXPECT_EQ(result, 66);
    // `seen` stays empty if the dialog never appeared; stopping here keeps the position checks
    // from comparing zeros.
    ASSERT_GT(seen.right - seen.left, 0) << "the dialog was not shown";
    if (centring) {
      EXPECT_TRUE(g_rectsRead.load());
      EXPECT_TRUE(g_moved.load());
      // Centres are compared with a tolerance of one pixel, since the integer division in
      // centringDialogProc drops the odd half.
      EXPECT_NEAR((seen.left + seen.right) / 2.0, (ownerRect.left + ownerRect.right) / 2.0, 1.0);
      EXPECT_NEAR((seen.top + seen.bottom) / 2.0, (ownerRect.top + ownerRect.bottom) / 2.0, 1.0);
    } else {
      EXPECT_EQ(seen.left, ownerRect.left);
      // The template's position is (0, 0), which means the client area's corner: level with the
      // owner's left edge and one strip height below its top.
      EXPECT_EQ(seen.top, ownerRect.top + strip);
    }
  }
  // A handle that is no open dialog is refused.
  RECT rect{};
  EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(0x1234), &rect));
  EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(0x1234), nullptr, 0, 0, 0, 0, SWP_NOSIZE));
  EXPECT_TRUE(DestroyWindow(owner));
  UnregisterClassA("qnDialogOwnerClass", nullptr);
}

// ---- menu bars -----------------------------------------------------------------

namespace {
std::atomic<int> g_command{0};
// Keeps the item's id, the low word of wParam, in g_command. The store happens while the message
// is dispatched, so a pumpUntil that matches WM_COMMAND returns with the id already in place.
LRESULT CALLBACK menuWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_command = LOWORD(wParam);
  return DefWindowProcA(h, msg, wParam, lParam);
}
// A window class with menu 4901 as its class menu.
void registerMenuClass(const char* name, WNDPROC proc) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = MAKEINTRESOURCEA(4901);
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}
}  // namespace

TEST(MenuBar, ClassMenuShowsAStripWhoseItemsPostCommands) {
  ASSERT_NE(testDisplay(), nullptr);
  qnPlatformRegisterResource(4901, RT_MENU, &kMenu, sizeof(kMenu));
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(4902)), nullptr);
  registerMenuClass("qnMenuTestClass", menuWindowProc);
  HWND hwnd = CreateWindowExA(0, "qnMenuTestClass", "qnPlatform menu test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_NE(GetMenu(hwnd), nullptr);
  unsigned long xwin = waitForWindow("qnPlatform menu test");
  ASSERT_NE(xwin, 0u);
  ASSERT_TRUE(waitForChild(xwin, 0, 0)) << "the strip is not shown";

  // Click "File", then the second entry below the strip.
  g_command = 0;
  clickAt(xwin, 10, 8);
  ASSERT_TRUE(waitForPopup());
  // A menu opened by the mouse starts with nothing chosen, so the first Down lands on Open and the
  // second on Exit, which gives 302.
  pressKey(XK_Down);
  pressKey(XK_Down);
  pressKey(XK_Return);
  EXPECT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_COMMAND; }, 3000));
  EXPECT_EQ(g_command.load(), 302);

  // The mnemonic letter chooses too.
  g_command = 0;
  clickAt(xwin, 10, 8);
  ASSERT_TRUE(waitForPopup());
  // The popup takes the letter after the & of "&Open" and chooses at once, with no Return needed.
  pressKey(XK_o);
  EXPECT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_COMMAND; }, 3000));
  EXPECT_EQ(g_command.load(), 301);

  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(GetMenu(hwnd), nullptr);
  UnregisterClassA("qnMenuTestClass", nullptr);
}

// The strip takes the top rows of the window: the client area (its size,
// the GL surface, pointer positions) starts below it, and a window sized
// with AdjustWindowRect gets exactly the client area asked for.
namespace {
std::atomic<LPARAM> g_clientSize{0};
std::atomic<LPARAM> g_buttonAt{0};
// Stores the packed values as they arrive: the low word is the width or x, the high word the
// height or y. They can thus be compared directly with MAKELPARAM(width, height).
LRESULT CALLBACK clientWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_command = LOWORD(wParam);
  if (msg == WM_SIZE) g_clientSize = lParam;
  if (msg == WM_LBUTTONDOWN) g_buttonAt = lParam;
  return DefWindowProcA(h, msg, wParam, lParam);
}

// Geometry of the child of `parent` whose top-left corner is (x, y).
bool childAt(unsigned long parent, int x, int y, unsigned int* width, unsigned int* height) {
  Display* dpy = testDisplay();
  XSync(dpy, False);
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    int cx = 0, cy = 0;
    unsigned int border = 0, depth = 0;
    if (XGetGeometry(dpy, children[i], &root, &cx, &cy, width, height, &border, &depth) && cx == x && cy == y)
      found = true;
  }
  if (children) XFree(children);
  return found;
}

// Dispatches messages until `parent` has a shown child at (x, y), of the
// given size unless that is 0: the strip, the GL surface, or either after a
// resize.
bool waitForChild(unsigned long parent, int x, int y, unsigned int width, unsigned int height) {
  return waitUntil(
      [=] {
        // The window belongs to the calling thread, so its messages have to be handled while
        // waiting. They are taken off the queue for good: a later pumpUntil will not see a message
        // that was dispatched here.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Display* dpy = testDisplay();
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        bool found = false;
        if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return false;
        for (unsigned int i = 0; i < count && !found; ++i) {
          XWindowAttributes a;
          // The attributes' position is relative to the parent, so (0, 0) is the strip and (0,
          // strip height) the surface below it, wherever the window stands on the screen.
          found = XGetWindowAttributes(dpy, children[i], &a) && a.x == x && a.y == y &&
                  a.map_state == IsViewable && (!width || static_cast<unsigned int>(a.width) == width) &&
                  (!height || static_cast<unsigned int>(a.height) == height);
        }
        if (children) XFree(children);
        return found;
      },
      3000);
}
}  // namespace

// Dispatches messages until a menu popup (an override-redirect window) is
// shown: keys pressed before then would go to the window, not the menu.
bool waitForPopup() {
  Display* dpy = testDisplay();
  for (int i = 0; i < 300; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    bool shown = false;
    // Only the root's direct children are looked at: an override-redirect window bypasses the
    // window manager and so is not put inside a frame. With 10 ms between the rounds, the 300
    // rounds last at least 3 s.
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &up, &children, &count)) {
      for (unsigned int c = 0; c < count && !shown; ++c) {
        XWindowAttributes a;
        shown = XGetWindowAttributes(dpy, children[c], &a) && a.override_redirect && a.map_state == IsViewable;
      }
      if (children) XFree(children);
    }
    if (shown) return true;
    sleepMs(10);
  }
  return false;
}

TEST(MenuBar, ClientAreaLiesBelowTheStrip) {
  ASSERT_NE(testDisplay(), nullptr);
  qnPlatformRegisterResource(4901, RT_MENU, &kMenu, sizeof(kMenu));
  const int strip = GetSystemMetrics(SM_CYMENU);
  ASSERT_GT(strip, 0);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  RECT rect = {0, 0, 400, 300};
  // The strip is added above the client area: with a strip of 20 the rectangle becomes top -20 and
  // bottom 300, a window 320 high. Without a menu the top stays at 0, so the style itself adds
  // nothing there.
  ASSERT_TRUE(AdjustWindowRect(&rect, style, TRUE));
  EXPECT_EQ(rect.top, -strip);
  EXPECT_EQ(rect.bottom, 300);
  RECT plain = {0, 0, 400, 300};
  ASSERT_TRUE(AdjustWindowRect(&plain, style, FALSE));
  EXPECT_EQ(plain.top, 0);

  registerMenuClass("qnMenuClientClass", clientWindowProc);
  // Reset before the window is created, because WM_SIZE has to arrive during CreateWindowExA: the
  // check right after it pumps no messages.
  g_clientSize = 0;
  HWND hwnd = CreateWindowExA(0, "qnMenuClientClass", "qnPlatform client test", style, 0, 0,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(g_clientSize.load(), MAKELPARAM(400, 300));
  RECT client{}, outer{};
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  ASSERT_TRUE(GetWindowRect(hwnd, &outer));
  EXPECT_EQ(outer.bottom - outer.top, 300 + strip);
  unsigned long xwin = waitForWindow("qnPlatform client test");
  ASSERT_NE(xwin, 0u);

  // The GL surface covers the client area only.
  HDC dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 24;
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  unsigned int width = 0, height = 0;
  // Both children are found by position alone. The strip starts at the window's top and the
  // surface directly under it, so their heights add up to the outer height of 300 + strip.
  ASSERT_TRUE(childAt(xwin, 0, 0, &width, &height)) << "the strip";
  EXPECT_EQ(width, 400u);
  EXPECT_EQ(static_cast<int>(height), strip);
  ASSERT_TRUE(childAt(xwin, 0, strip, &width, &height)) << "the GL surface";
  EXPECT_EQ(width, 400u);
  EXPECT_EQ(height, 300u);

  // Pointer positions are relative to the client area.
  ASSERT_TRUE(waitForChild(xwin, 0, strip)) << "the GL surface is not shown";
  g_buttonAt = 0;
  // The click is given in window coordinates, where the client area starts at y = strip. With a
  // strip of 20 it goes to y = 30 and must be reported as y = 10.
  clickAt(xwin, 30, strip + 10);
  // Waits for the release, which follows the press, so clientWindowProc has stored the press
  // position by the time it is compared.
  EXPECT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_LBUTTONUP; }, 3000));
  EXPECT_EQ(g_buttonAt.load(), MAKELPARAM(30, 10));

  // A new window size includes the strip; the client area follows.
  ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 500, 400 + strip, SWP_NOMOVE | SWP_NOZORDER));
  // The new height of 400 + strip leaves 400 rows for the client area. The wait is for the size
  // kept by clientWindowProc, whichever message happens to be the last one dispatched.
  EXPECT_TRUE(pumpUntil([](const MSG&) { return g_clientSize.load() == MAKELPARAM(500, 400); }, 3000));
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.bottom, 400);
  // The layer's own connection resizes the X window; this one sees it soon after.
  EXPECT_TRUE(waitForChild(xwin, 0, strip, 500, 400));
  ASSERT_TRUE(childAt(xwin, 0, strip, &width, &height));
  EXPECT_EQ(width, 500u);
  EXPECT_EQ(height, 400u);

  // The keyboard opens the menus: Alt and a title's letter, or F10 for the
  // first; the popup opens with its first item chosen.
  XSetInputFocus(testDisplay(), xwin, RevertToPointerRoot, CurrentTime);
  XSync(testDisplay(), False);
  Display* dpy = testDisplay();
  KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  g_command = 0;
  // Alt is held around the letter, so the window sees Alt+F, the mnemonic of "&File", and it is
  // released before the popup is awaited so that Return arrives unmodified.
  XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
  pressKey(XK_f);
  XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
  XSync(dpy, False);
  ASSERT_TRUE(waitForPopup());
  // No Down is needed here, unlike after a mouse click: the first item is already chosen, so
  // Return gives 301.
  pressKey(XK_Return);
  EXPECT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_COMMAND; }, 3000));
  EXPECT_EQ(g_command.load(), 301);

  g_command = 0;
  XSetInputFocus(testDisplay(), xwin, RevertToPointerRoot, CurrentTime);
  pressKey(XK_F10);
  ASSERT_TRUE(waitForPopup());
  pressKey(XK_Right);  // the next popup (here File again) also opens with its first item chosen
  // Right has wrapped round to the only menu, with Open chosen again, so a single Down reaches
  // Exit and the result is 302.
  pressKey(XK_Down);
  pressKey(XK_Return);
  EXPECT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_COMMAND; }, 3000));
  EXPECT_EQ(g_command.load(), 302);

  EXPECT_TRUE(DestroyWindow(hwnd));
  UnregisterClassA("qnMenuClientClass", nullptr);
}

// ---- display modes -----------------------------------------------------------------

TEST(DisplayModes, CurrentModeIsTheScreenAndUnknownModesAreRefused) {
  Display* dpy = testDisplay();
  ASSERT_NE(dpy, nullptr);
  DEVMODEA dm = {};
  dm.dmSize = sizeof(dm);
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, static_cast<DWORD>(DisplayWidth(dpy, DefaultScreen(dpy))));
  EXPECT_EQ(dm.dmPelsHeight, static_cast<DWORD>(DisplayHeight(dpy, DefaultScreen(dpy))));
  EXPECT_TRUE(dm.dmFields & DM_PELSWIDTH);
  // A missing result structure and a mode index far past the end of the list must both be refused.
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, nullptr));
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 100000, &dm));

  // The mode the screen already has is accepted without a change.
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  // The copy keeps dmFields, so width and height are still the values asked for; only the size
  // changes, to one that the screen is not expected to offer.
  DEVMODEA odd = dm;
  odd.dmPelsWidth = 1234;
  odd.dmPelsHeight = 567;
  EXPECT_NE(ChangeDisplaySettingsA(&odd, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  // A null mode returns to the default one. The test ends with it so that later tests find the
  // screen as it was.
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(DisplayWidth(dpy, DefaultScreen(dpy)), static_cast<int>(dm.dmPelsWidth));
}

TEST(Icons, ProgramIconsAndSystemCursors) {
  // The group points to the image and the image to the pixels, while only the group's address is
  // registered. All three are static so that these pointers stay valid after the test returns.
  static const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0};
  static const qnIconImage image = {2, 2, pixels};
  static const qnIconGroupTemplate group = {1, &image};
  qnPlatformRegisterResource(5001, RT_GROUP_ICON, &group, sizeof(group));
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(5001));
  ASSERT_NE(icon, nullptr);
  // Loading the same icon twice must give the same handle, so callers share it and a repeated load
  // creates no second icon.
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(5001)), icon);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(5002)), nullptr);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, "nonsense"), nullptr);
  // ShowCursor returns a running count that starts at 0: hiding gives -1 and showing brings it
  // back to 0. The calls are paired so that the cursor is left as it was found.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
}
