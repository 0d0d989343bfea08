/*
 * Runs EditField against a scripted console and checks the value, the returned exit index, the
 * bells and the cursor. Most of the work goes through Edit, which feeds one key list to one call
 * and packs what happened into an Outcome for the two table-driven tests to compare. The other
 * tests build their own Editor because they look at cells, colours and cursor shape. Each script
 * has to finish with a key that is an exit key for the count in use, or the console throws
 * ScriptEnded out of the test.
 */
#include "editor/edit_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_keys.h"
#include "editor/editor_test_util.h"

namespace qelmo {
namespace {

constexpr int kRow = 5;
constexpr int kColumn = 10;

// The case tables fill this by position: value, exit index, bells, cursor index. A new field in
// the middle would shift all of them.
struct Outcome {
  std::string value;
  int exit_index = -1;
  int bells = 0;
  int index_at_exit = -1;  // the cursor's cell index when the exit key came
};

// The default count of 20 accepts table entries 0 to 20, Esc through F10, so Shift+F1 at index 21
// only beeps.
Outcome Edit(std::string value, std::vector<int> keys, std::string_view allowed = "",
             int exit_count = 20) {
  ScriptedConsole console(std::move(keys));
  Editor editor;
  editor.console = &console;
  Outcome out;
  out.exit_index = EditField(editor, allowed, value, kRow, kColumn, MakeAttr(3, 0), exit_count);
  out.value = value;
  out.bells = console.bells();
  // The console stores the screen before it hands out a key, so the last stored one shows the
  // cursor as the exit key found it. The screen after the call would not do, as EditField has put
  // the cursor back by then.
  out.index_at_exit = console.seen().back().cursor_column - kColumn;
  // Keys left over mean that an earlier key than the intended one ended the edit.
  EXPECT_TRUE(console.done());
  return out;
}

// The cursor index may equal the width, one past the last cell. In "AB " End goes to index 2, 'C'
// fills that cell and moves to 3, and 'D' finds no cell there and beeps, giving "ABC", one bell,
// index 3. Inserting needs a blank at the end to push out: "AB " takes an X and becomes "XAB",
// while "ABC" refuses it.
TEST(EditFieldTest, EditingKeys) {
  using namespace key;
  struct Case {
    const char* name;
    std::string value;
    std::vector<int> keys;
    std::string allowed;
    Outcome want;
  } cases[] = {
      {"FirstKeyExits", "ABC", {kEnter}, "", {"ABC", 1, 0, 0}},
      {"EndAfterLastNonBlankThenFill", "AB ", {kEnd, 'C', 'D', kEnter}, "", {"ABC", 1, 1, 3}},
      {"EndOnAllBlankGoesHome", "   ", {kEnd, kEnter}, "", {"   ", 1, 0, 0}},
      {"OverwriteFromStart", "ABC", {'x', 'y', kEnter}, "", {"xyC", 1, 0, 2}},
      {"InsertShiftsRight", "AB ", {kIns, 'X', kEnter}, "", {"XAB", 1, 0, 1}},
      {"InsertIntoFullFieldBeeps", "ABC", {kIns, 'X', kEnter}, "", {"ABC", 1, 1, 0}},
      {"InsertThenOverwriteAgain", "AB  ", {kIns, 'X', kIns, 'Y', kEnter}, "", {"XYB ", 1, 0, 2}},
      {"CtrlBackspaceThroughCursor", "ABCD", {kRight, kCtrlBackspace, kEnter}, "", {"  CD", 1, 0, 1}},
      {"CtrlBackspacePastEnd", "ABCD", {kEnd, kCtrlBackspace, kEnter}, "", {"    ", 1, 0, 4}},
      {"CtrlEndFromCursor", "ABCD", {kRight, kCtrlEnd, kEnter}, "", {"A   ", 1, 0, 1}},
      {"CtrlHomeBlanksAll", "ABCD", {kRight, kRight, kCtrlHome, kEnter}, "", {"    ", 1, 0, 0}},
      {"DelShiftsLeft", "ABCD", {kRight, kDel, kEnter}, "", {"ACD ", 1, 0, 1}},
      {"DelPastEndDoesNothing", "AB", {kEnd, kDel, kEnter}, "", {"AB", 1, 0, 2}},
      {"BackspaceRemovesLeft", "ABCD", {kRight, kRight, kBackspace, kEnter}, "", {"ACD ", 1, 0, 1}},
      {"BackspaceAtStartSilent", "ABCD", {kBackspace, kEnter}, "", {"ABCD", 1, 0, 0}},
      {"LeftAtStartBeeps", "AB", {kLeft, kEnter}, "", {"AB", 1, 1, 0}},
      {"RightAtEndBeeps", "AB", {kRight, kRight, kRight, kEnter}, "", {"AB", 1, 1, 2}},
      {"HomeReturns", "AB", {kRight, kRight, kHome, 'Z', kEnter}, "", {"ZB", 1, 0, 1}},
      {"NotAllowedBeeps", "E", {'x', kEnter}, "EDed", {"E", 1, 1, 0}},
      {"LowerCaseAllowedStaysLower", "E", {'d', kEnter}, "EDed", {"d", 1, 0, 1}},
      {"ControlAndHighKeysBeep", "AB", {2, 200, ShiftF(1), kEnter}, "", {"AB", 1, 3, 0}},
      {"NoKeyButAnExitEnds", "AB", {'1', kTab}, "", {"1B", 3, 0, 1}},
      {"ZeroWidthFieldTakesNothing", "", {'a', kRight, kEnter}, "", {"", 1, 2, 0}},
  };
  for (const Case& c : cases) {
    Outcome got = Edit(c.value, c.keys, c.allowed);
    EXPECT_EQ(got.value, c.want.value) << c.name;
    EXPECT_EQ(got.exit_index, c.want.exit_index) << c.name;
    EXPECT_EQ(got.bells, c.want.bells) << c.name;
    EXPECT_EQ(got.index_at_exit, c.want.index_at_exit) << c.name;
  }
}

// The count is the last index accepted, not the number of keys: with 10, Ctrl+A at index 10 still
// exits and F1 at index 11 beeps. Counts of 0 and -3 open the whole table.
TEST(EditFieldTest, ExitKeyTable) {
  using namespace key;
  struct Case {
    int key;
    int exit_count;
    int index;  // -1: not an exit key with this count (it beeps)
  } cases[] = {
      {kEsc, 20, 0},        {kEnter, 20, 1},      {kCtrlEnter, 20, 2},  {kTab, 20, 3},
      {kShiftTab, 20, 4},   {kUp, 20, 5},         {kDown, 20, 6},       {kPgUp, 20, 7},
      {kPgDn, 20, 8},       {kCtrlG, 20, 9},      {kCtrlA, 20, 10},     {F(1), 20, 11},
      {F(10), 20, 20},      {ShiftF(1), 20, -1},  {ShiftF(1), 0, 21},   {CtrlF(1), -3, 31},
      {AltF(10), 0, 50},    {AltF(10), 50, 50},   {F(1), 10, -1},       {kCtrlA, 10, 10},
  };
  for (const Case& c : cases) {
    if (c.index >= 0) {
      Outcome got = Edit("AB", {c.key}, "", c.exit_count);
      EXPECT_EQ(got.exit_index, c.index) << c.key << " count " << c.exit_count;
    } else {
      // The key under test must not end the edit, so Esc follows to end it. Index 0 with exactly
      // one bell shows that the key was refused and Esc did the exit.
      Outcome got = Edit("AB", {c.key, kEsc}, "", c.exit_count);
      EXPECT_EQ(got.exit_index, 0) << c.key;
      EXPECT_EQ(got.bells, 1) << c.key;
    }
  }
}

TEST(EditFieldTest, ShowsFieldInExchangedColoursAndRestoresCursor) {
  ScriptedConsole console({'Z', key::kEnter});
  Editor editor;
  editor.console = &console;
  // Ten digits lie under a three-cell field, so "Zbc34" and the untouched 0x1E in the fourth cell
  // show that nothing is drawn beyond the width.
  PutText(editor.screen, "0123456789", kRow, kColumn, 0x1E);
  SetCursorPosition(editor.screen, 2, 3);
  // Position and shape differ from those used while editing, so a missing restore shows up in the
  // checks after the call.
  SetCursorShape(editor.screen, 11, 12);
  std::string value = "abc";
  EditField(editor, "", value, kRow, kColumn, MakeAttr(1, 15), 20);
  EXPECT_EQ(ScreenText(editor.screen, kRow, kColumn, 5), "Zbc34");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CellAt(editor.screen, kRow, kColumn + i)->attr, 0x1F);
  EXPECT_EQ(CellAt(editor.screen, kRow, kColumn + 3)->attr, 0x1E);
  // While editing: overwrite cursor on the field.
  const TextScreen& first = console.seen().front();
  EXPECT_EQ(first.cursor_start, kOverwriteCursorStart);
  EXPECT_EQ(first.cursor_row, kRow);
  EXPECT_EQ(first.cursor_column, kColumn);
  EXPECT_EQ(editor.screen.cursor_row, 2);
  EXPECT_EQ(editor.screen.cursor_column, 3);
  EXPECT_EQ(editor.screen.cursor_start, 11);
  EXPECT_EQ(FieldAttr(MakeAttr(3, 0)), 0x30);
  // 0xF1 has low nibble 1 and high nibble 15: 1 << 4 | 15 is 0x1F, and the mask changes nothing as
  // bit 7 is already clear.
  EXPECT_EQ(FieldAttr(0xF1), 0x1F);
}

TEST(EditFieldTest, InsertCursorShape) {
  // The screen stored when Enter is read is the first to show what Ins did to the cursor.
  ScriptedConsole console({key::kIns, key::kEnter});
  Editor editor;
  editor.console = &console;
  std::string value = "ab";
  EditField(editor, "", value, 1, 1, 3, 20);
  EXPECT_EQ(console.seen().back().cursor_start, kInsertCursorStart);
}

// A value longer than the row runs on into the next row and is edited
// there; nothing is written past the screen's last cell.
TEST(EditFieldTest, LongValueAtScreenEnd) {
  // The only blank is the last of 300 cells, so End lands on index 299, far beyond the visible
  // screen, and 'x' must still reach the value there.
  ScriptedConsole console({key::kEnd, 'x', key::kEnter});
  Editor editor;
  editor.console = &console;
  std::string value(300, 'v');
  value.back() = ' ';
  EXPECT_EQ(EditField(editor, "", value, 24, 70, 3, 20), 1);
  EXPECT_EQ(value.substr(297), "vvx");
  // With 80 columns, cells 0 to 10 fill row 24 from column 70, so row 25 begins with cell 11.
  EXPECT_EQ(ScreenText(editor.screen, 25, 1, 3), "vvv");
}

}  // namespace
}  // namespace qelmo
