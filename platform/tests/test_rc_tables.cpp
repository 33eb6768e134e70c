// rc_tables: the port's menu and dialog tables written from a resource
// script. The fixture script is translated by the build, as a program's is;
// scripts the port cannot show must stop the build at their line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32_api.h"

namespace {

// Finds a table by number and type in the program itself, which is what the null module means. The
// size is compared before the cast, so a resource that does not hold exactly one T gives null and
// not a misread structure. The result points at the resource's own data and is not freed.
template <typename T>
const T* _resource(int id, LPCSTR type) {
  HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (!info || SizeofResource(nullptr, info) != sizeof(T)) return nullptr;
  return static_cast<const T*>(LockResource(LoadResource(nullptr, info)));
}

}  // namespace

TEST(RcTables, MenuPopupsItemsAndSeparatorsKeepTheScriptsOrderIdsAndTexts) {
  const qnMenuTemplate* menu = _resource<qnMenuTemplate>(901, RT_MENU);
  ASSERT_NE(menu, nullptr);
  // The table is flat: a popup's count says how many of the entries after it are its own. "&File"
  // with 3 owns the next three and "&Help" with 1 owns the last, six entries in all. 700 is 0x2BC,
  // which already has bit 0x10 set, so 700 | 0x10 is still 700; the expression tests evaluation,
  // not a new id.
  const struct {
    UINT flags, id;
    const char* text;
    UINT count;
  } expected[] = {
      {MF_POPUP, 0, "&File", 3},      {MF_STRING, 700, "&Open\tCtrl+O", 0}, {MF_SEPARATOR, 0, nullptr, 0},
      {MF_STRING, 702, "Say \"hi\"", 0}, {MF_POPUP, 0, "&Help", 1},          {MF_STRING, 700 | 0x10, "&About", 0},
  };
  // The counts must agree before the loop, which indexes both tables with the same i.
  ASSERT_EQ(menu->count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const qnMenuItemTemplate& item = menu->items[i];
    EXPECT_EQ(item.flags, expected[i].flags) << i;
    EXPECT_EQ(item.id, expected[i].id) << i;
    // EXPECT_STREQ accepts two null pointers as equal, which the separator's entry needs.
    EXPECT_STREQ(item.text, expected[i].text) << i;
    EXPECT_EQ(item.count, expected[i].count) << i;
  }
  // The port's LoadMenuA takes the table.
  HMENU handle = LoadMenuA(nullptr, MAKEINTRESOURCEA(901));
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(DestroyMenu(handle));
}

TEST(RcTables, DialogsTakeTheResourceCompilersStylesAndTheirControls) {
  // Without STYLE, CAPTION or FONT: the compiler's default style.
  const qnDialogTemplate* plain = _resource<qnDialogTemplate>(801, RT_DIALOG);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->style, static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_SYSMENU));
  EXPECT_EQ(plain->x, 1);
  EXPECT_EQ(plain->y, 2);
  EXPECT_EQ(plain->cx, 100);
  // Sizes are signed, so a minus in the script must come through unchanged.
  EXPECT_EQ(plain->cy, -3);
  EXPECT_EQ(plain->caption, nullptr);
  EXPECT_EQ(plain->fontName, nullptr);
  ASSERT_EQ(plain->itemCount, 2);
  EXPECT_EQ(plain->items[0].kind, QN_DLG_STATIC);
  // The whole style word is compared. A WS_CHILD or WS_VISIBLE added by the translator would fail
  // here, as the table holds just the bits named.
  EXPECT_EQ(plain->items[0].style, static_cast<DWORD>(SS_CENTER));
  EXPECT_EQ(plain->items[0].id, -1);
  EXPECT_STREQ(plain->items[0].text, "centred");
  EXPECT_EQ(plain->items[1].kind, QN_DLG_BUTTON);
  EXPECT_EQ(plain->items[1].style, static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP));
  EXPECT_EQ(plain->items[1].id, 1234);
  EXPECT_EQ(plain->items[1].x, 5);
  EXPECT_EQ(plain->items[1].y, 6);
  EXPECT_EQ(plain->items[1].cx, 7);
  EXPECT_EQ(plain->items[1].cy, 8);

  // A STYLE over two lines; CAPTION adds WS_CAPTION and FONT DS_SETFONT.
  const qnDialogTemplate* ext = _resource<qnDialogTemplate>(802, RT_DIALOG);
  ASSERT_NE(ext, nullptr);
  // The last two bits are not written in the STYLE statement but follow from the other statements,
  // so they must be merged into the style whatever else it says.
  EXPECT_EQ(ext->style, static_cast<DWORD>(DS_MODALFRAME | WS_SYSMENU | WS_CAPTION | DS_SETFONT));
  EXPECT_STREQ(ext->caption, "Ext");
  EXPECT_STREQ(ext->fontName, "Some Face");
  EXPECT_EQ(ext->pointSize, 9);
  ASSERT_EQ(ext->itemCount, 2);
  // SS_LEFT is 0, so this demands that no style bit at all is set.
  EXPECT_EQ(ext->items[0].style, static_cast<DWORD>(SS_LEFT));
  EXPECT_EQ(ext->items[0].id, 7);
  // In the C++ source this is a single backslash between two blanks, so the escape in the script
  // must have been resolved once.
  EXPECT_STREQ(ext->items[0].text, "a \\ b");
  EXPECT_EQ(ext->items[1].style, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(ext->items[1].id, IDOK);
}

// What the port cannot show stops the build with the script's line, and
// writes nothing.
TEST(RcTables, WhatThePortCannotShowIsRefusedAtItsLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"1 BITMAP \"a.bmp\"\n", ":1: error: the Linux port has no BITMAP resources"},
      {"1 MENU\nBEGIN\n  MENUITEM \"x\", 2\nEND\n", ":3: error: the Linux port's menu strip holds popups only"},
      {"1 MENU\nBEGIN\n POPUP \"a\"\n BEGIN\n  POPUP \"b\"\n", ":5: error: the Linux port has no popups inside popups"},
      {"1 MENU\nBEGIN\n POPUP \"a\"\n BEGIN\n  MENUITEM \"x\", 2, GRAYED\n END\nEND\n",
       ":5: error: menu item options are not supported"},
      {"1 DIALOG 0, 0, 9, 9\nBEGIN\n  EDITTEXT 3, 1, 1, 5, 5\nEND\n", ":3: error: the Linux port's dialogs have no EDITTEXT"},
      {"1 DIALOG 0, 0, 9, 9\nMENU 5\nBEGIN\nEND\n", ":2: error: the Linux port's dialogs have no MENU statement"},
      {"1 DIALOG 0, 0, 9, 9\nSTYLE WS_POPUP | NOT WS_BORDER\nBEGIN\nEND\n", ":2: error: a number or name is expected, not 'NOT'"},
      {"1 DIALOG 0, 0, 9, 9\nCAPTION \"open\nBEGIN\nEND\n", ":2: error: unterminated string"},
      {"/* never closed\n1 MENU\n", ":1: error: unterminated comment"},
      {"1 DIALOG 0, 0, 9\nBEGIN\nEND\n", ":2: error: ',' is expected, not 'BEGIN'"},
  };
  const std::string script = testing::TempDir() + "rc_tables_case.rc";
  const std::string output = testing::TempDir() + "rc_tables_case.cpp";
  for (const auto& c : cases) {
    // A file left by an earlier case or run would make the check for no output fail, so it is
    // removed before each command.
    std::remove(output.c_str());
    // The stream is a temporary that closes at the end of this statement. The script is thus fully
    // on disk before the command reads it.
    std::ofstream(script) << c.script;
    // popen captures standard output only, so errors are redirected into it to be compared below.
    const std::string command = std::string(QN_RC_TABLES) + " " + script + " " + output + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) said += buf;
    // pclose waits for the command and returns a wait status, not the exit code. WIFEXITED comes
    // first so that a translator killed by a signal does not pass for one that refused the script
    // with exit code 1.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.script;
    EXPECT_NE(said.find(script + c.message), std::string::npos) << said;
    EXPECT_FALSE(std::ifstream(output).good()) << c.script;
  }
}
