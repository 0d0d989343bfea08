/*
 * Drives GETFIELD with scripted keys and compares the returned text, exit key and error sounds,
 * then the screen. Request builds a prompt with fixed position and colours, Keys turns typed text
 * into key codes, and Input runs one call and gathers a Result. The table test covers types and
 * editing through these helpers. The screen tests keep hold of the console or the Editor, so that
 * they can look at the display during and after input. GetFieldAccepts is also checked directly.
 */
#include "editor/getfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_keys.h"
#include "editor/editor_test_util.h"

namespace qelmo {
namespace {

// The case table fills this by position: text, exit key, chirps.
struct Result {
  std::string text;
  std::string exit_key;
  int chirps = 0;
};

// The colours give attribute 1 * 16 + 15 = 0x1F while editing and 2 * 16 + 15 = 0x2F for the
// result; fill code 176 is the '\xB0' the screen checks look for.
GetFieldRequest Request(std::string type, std::string initial, int length = 12) {
  GetFieldRequest r;
  r.row = 12;
  r.column = 28;
  r.length = length;
  r.type = std::move(type);
  r.fill_code = 176;
  r.foreground = 15;
  r.background = 1;
  r.final_foreground = 15;
  r.final_background = 2;
  r.initial_text = std::move(initial);
  return r;
}

// With `out` given, its own script is played and `keys` is ignored, so the caller can study the
// stored screens afterwards.
Result Input(const GetFieldRequest& request, std::vector<int> keys, ScriptedConsole* out = nullptr) {
  ScriptedConsole local(std::move(keys));
  ScriptedConsole& console = out ? *out : local;
  Editor editor;
  editor.console = &console;
  Result r;
  GETFIELD(editor, request, &r.text, &r.exit_key);
  r.chirps = console.chirps();
  // Fails if an earlier key than the last one ended input.
  EXPECT_TRUE(console.done());
  return r;
}

// Ends the script with Enter by default; without an ending key ReadKey would run dry and throw.
std::vector<int> Keys(std::string_view typed, std::vector<int> then = {key::kEnter}) {
  std::vector<int> keys;
  for (char c : typed) keys.push_back(static_cast<unsigned char>(c));
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// In "-1-2" with type "W" the second minus comes at position 3 and is refused with a chirp, so
// "-12" is left. Three Backspaces on "ab" delete twice and chirp once. End on a full "abcd" of
// length 4 goes to position 4, so 'Z' replaces the 'd'.
TEST(GetFieldTest, TypesAndEditing) {
  using namespace key;
  struct Case {
    const char* name;
    std::string type;
    std::string initial;
    std::vector<int> keys;
    int length;
    Result want;
  } cases[] = {
      {"AppendsAfterInitial", "x", "Qelmo", Keys(".cnf"), 12, {"Qelmo.cnf", "\r", 0}},
      {"BackspaceThree", "x", "Qelmo.cnf", {kBackspace, kBackspace, kBackspace, kEnter}, 12,
       {"Qelmo.", "\r", 0}},
      {"AllDeletedGivesEmpty", "x", "ab", {kBackspace, kBackspace, kBackspace, kEnter}, 12,
       {"", "\r", 1}},
      {"EscKeepsText", "x", "abc", {kEsc}, 12, {"abc", "\x1b", 0}},
      {"TabEnds", "x", "abc", {kTab}, 12, {"abc", "\t", 0}},
      {"UpEndsWithScanCode", "x", "abc", {kUp}, 12, {"abc", "H", 0}},
      {"ShiftTabEnds", "x", "abc", {kShiftTab}, 12, {"abc", "\x0f", 0}},
      {"F10Ends", "x", "", {F(10)}, 12, {"", "D", 0}},
      {"InitialCutToLength", "x", "abcdefgh", {kEnter}, 5, {"abcde", "\r", 0}},
      {"OverwritePastLengthChirps", "x", "abc", Keys("de"), 4, {"abcd", "\r", 1}},
      {"HomeThenOverwrite", "x", "abc", {kHome, 'X', kEnter}, 12, {"Xbc", "\r", 0}},
      {"InsertAtHome", "x", "abc", {kHome, kIns, 'X', kEnter}, 12, {"Xabc", "\r", 0}},
      {"InsertIntoFullChirps", "x", "abcd", {kHome, kIns, 'X', kEnter}, 4, {"abcd", "\r", 1}},
      {"DelAtCursor", "x", "abc", {kHome, kDel, kEnter}, 12, {"bc", "\r", 0}},
      {"DelOnEmptyChirps", "x", "", {kDel, kEnter}, 12, {"", "\r", 1}},
      {"DelBeyondTextNothing", "x", "abc", {kDel, kEnter}, 12, {"abc", "\r", 0}},
      {"LeftThenBackspace", "x", "abc", {kLeft, kBackspace, kEnter}, 12, {"ac", "\r", 0}},
      {"BackspaceAtStartChirps", "x", "abc", {kHome, kBackspace, kEnter}, 12, {"abc", "\r", 1}},
      {"EndIsAfterText", "x", "abc", {kHome, kEnd, 'd', kEnter}, 12, {"abcd", "\r", 0}},
      {"EndOnFullFieldIsLastCell", "x", "abcd", {kHome, kEnd, 'Z', kEnter}, 4, {"abcZ", "\r", 0}},
      {"LeadingBlanksRemoved", "x", "", Keys("  ab"), 12, {"ab", "\r", 0}},
      {"UpperXUpcases", "X", "", Keys("ab1"), 12, {"AB1", "\r", 0}},
      {"LowerXKeepsCase", "x", "", Keys("aB"), 12, {"aB", "\r", 0}},
      {"DigitsOnly", "I", "", Keys("1a2"), 12, {"12", "\r", 1}},
      {"MinusFirstOnly", "W", "", Keys("-1-2"), 12, {"-12", "\r", 1}},
      {"FloatMinusFirstOnly", "f", "", Keys("-1.5-"), 12, {"-1.5", "\r", 1}},
      {"AlphaUpcases", "A", "", Keys("ab-1 z!"), 12, {"AB-1 Z", "\r", 1}},
      {"AlphaLowerKeeps", "a", "", Keys("aB_"), 12, {"aB", "\r", 1}},
      {"LettersOnly", "B", "", Keys("a1B"), 12, {"aB", "\r", 1}},
      {"YesNo", "YN", "", Keys("yxN"), 12, {"yN", "\r", 1}},
      {"UnknownTypeAcceptsNothing", "Q", "", Keys("a1"), 12, {"", "\r", 2}},
      {"EmptyTypeAcceptsAll", "", "", Keys("a%"), 12, {"a%", "\r", 0}},
  };
  for (const Case& c : cases) {
    Result got = Input(Request(c.type, c.initial, c.length), c.keys);
    EXPECT_EQ(got.text, c.want.text) << c.name;
    // Extended keys come back as the character of their scan code: Up, -72, as "H" and F10, -68,
    // as "D".
    EXPECT_EQ(got.exit_key, c.want.exit_key) << c.name;
    EXPECT_EQ(got.chirps, c.want.chirps) << c.name;
  }
}

TEST(GetFieldTest, SoundOffIsSilent) {
  GetFieldRequest r = Request("I", "");
  // The letter is still refused by type "I"; only the sound is gone.
  r.sound_on = 0;
  EXPECT_EQ(Input(r, Keys("a")).chirps, 0);
}

// The name prompt of the configuration form: cursor on the tenth cell in
// overwrite mode, spaces after the initial text, fill characters after a
// redraw, the result in the final colours.
TEST(GetFieldTest, ScreenOfTheNamePrompt) {
  ScriptedConsole console({key::kBackspace, key::kBackspace, key::kBackspace, key::kEnter});
  // The empty key list is not used here, as the console above brings its own script.
  Result got = Input(Request("x", "Qelmo.cnf"), {}, &console);
  // One screen is stored for each of the four keys. This must be an ASSERT, because the indexes 0
  // and 3 used below would be out of range with fewer.
  ASSERT_EQ(console.seen().size(), 4u);
  const TextScreen& start = console.seen()[0];
  EXPECT_EQ(start.cursor_row, 12);
  // Nine initial characters put p at 10, and the column is 28 + p - 1.
  EXPECT_EQ(start.cursor_column, 28 + 9);
  EXPECT_EQ(start.cursor_start, kOverwriteCursorStart);
  EXPECT_EQ(ScreenText(start, 12, 28, 12), "Qelmo.cnf   ");
  EXPECT_EQ(CellAt(start, 12, 28)->attr, 0x1F);
  // Stored when Enter is read, so it shows the effect of the three Backspaces: six characters left
  // and six cells of fill.
  const TextScreen& before_enter = console.seen()[3];
  EXPECT_EQ(ScreenText(before_enter, 12, 28, 12), "Qelmo." + std::string(6, '\xB0'));
  EXPECT_EQ(before_enter.cursor_column, 28 + 6);
  EXPECT_EQ(got.text, "Qelmo.");
}

TEST(GetFieldTest, FinalDisplayAndEmptyStart) {
  // The leading blank is accepted as input and takes a cell while typing, then is dropped from the
  // result.
  ScriptedConsole console({' ', 'a', key::kEnter});
  Editor editor;
  editor.console = &console;
  std::string result, exit_key;
  GETFIELD(editor, Request("x", "", 5), &result, &exit_key);
  // Without initial text the field shows the fill from the start, unlike the blanks after
  // "Qelmo.cnf" above.
  EXPECT_EQ(ScreenText(console.seen()[0], 12, 28, 5), std::string(5, '\xB0'));
  EXPECT_EQ(result, "a");
  EXPECT_EQ(ScreenText(editor.screen, 12, 28, 5), "a    ");
  // Only the cell under the one-character result gets the final colours; the next cell keeps the
  // editing ones.
  EXPECT_EQ(CellAt(editor.screen, 12, 28)->attr, 0x2F);
  EXPECT_EQ(CellAt(editor.screen, 12, 29)->attr, 0x1F);
  EXPECT_TRUE(CursorHidden(editor.screen));
}

TEST(GetFieldTest, AcceptsTable) {
  EXPECT_TRUE(GetFieldAccepts("i", '7', 3));
  EXPECT_FALSE(GetFieldAccepts("i", '-', 1));
  // The same character passes at position 1 and fails at 2, so position alone decides for the
  // minus.
  EXPECT_TRUE(GetFieldAccepts("w", '-', 1));
  EXPECT_FALSE(GetFieldAccepts("w", '-', 2));
  EXPECT_TRUE(GetFieldAccepts("yn", 'n', 1));
  EXPECT_FALSE(GetFieldAccepts("YN", 'x', 1));
  // Type "X" does not filter control characters; GETFIELD handles Backspace, Tab, Enter and Esc
  // before it asks.
  EXPECT_TRUE(GetFieldAccepts("X", '\x01', 1));
}

}  // namespace
}  // namespace qelmo
