/*
 * Feeds typed keys to InputLine and compares both the line returned and the exact bytes sent to
 * the caller, so a key that is dropped must be missing from the echo too. The table covers the
 * editing rules for the caller's keys; the tests after it cover local keys, floods of input and
 * the Enter pause.
 */
#include <gtest/gtest.h>

#include "door/console/line_input.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

// Sent once after the CR of every line; the escape sequence sets the background back to black.
const std::string kEnd = "\r\n\x1b[40m";

// The keys must hold a CR, since nothing else ends a line. They are a std::string because one case
// contains a zero byte.
struct LineCase {
  const char* name;
  std::string keys;      // typed by the caller
  int maximum;
  std::string colour;
  std::string result;
  std::string sent;      // everything the caller received
};

class InputLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputLineTest, EditsAndEchoes) {
  const LineCase& tc = GetParam();
  ConsoleHarness h;
  h.Start();
  h.link_ptr->Input(tc.keys);
  EXPECT_EQ(InputLine(h.console, "", tc.colour, tc.maximum), tc.result);
  EXPECT_EQ(h.Sent(), tc.sent);
}

// Literals are split where a hex digit follows an escape, as "\x81A" would read as one escape. In
// EditingKeysStillEdit the line feed is dropped, BS removes the B, and ESC then sends two
// backspaces for "AC" before the D is echoed.
INSTANTIATE_TEST_SUITE_P(
    Rules, InputLineTest,
    ::testing::Values(
        LineCase{"NinthKeyIgnored", "ABCDEFGHI\r", 8, "", "ABCDEFGH", "ABCDEFGH" + kEnd},
        LineCase{"EscSendsBackspaces", "ABC\x1b\r", 8, "", "", "ABC\b\b\b" + kEnd},
        LineCase{"EscThenMore", "AB\x1b" "CD\r", 8, "", "CD", "AB\b\bCD" + kEnd},
        LineCase{"BackspaceOnEmptySendsNothing", "\b\r", 8, "", "", kEnd},
        LineCase{"BackspaceDropsOne", "AB\bC\r", 8, "", "AC", "AB\bC" + kEnd},
        LineCase{"NegativeMaximumUpperCases", "file.zip\r", -12, "", "FILE.ZIP", "FILE.ZIP" + kEnd},
        LineCase{"NegativeMaximumLimits", "abcdefghijklmn\r", -12, "", "ABCDEFGHIJKL", "ABCDEFGHIJKL" + kEnd},
        // CP437 letters are text (a CP437 caller's "Caf\x82"); 255 is not.
        LineCase{"HighCodesStored", "\x81" "A\xff\xfe\r", 8, "", "\x81" "A\xfe", "\x81" "A\xfe" + kEnd},
        LineCase{"AccentedWord", "Caf\x82 cr\x8ame\r", 20, "", "Caf\x82 cr\x8ame", "Caf\x82 cr\x8ame" + kEnd},
        LineCase{"AccentsStayLowerWhenUpperCased", "caf\x82\r", -12, "", "CAF\x82", "CAF\x82" + kEnd},
        LineCase{"Code128Stored", "\x80\r", 8, "", "\x80", "\x80" + kEnd},
        // Control bytes are not text: a line feed typed into a name never
        // reaches a line the door builds from it.
        LineCase{"LineFeedDropped", "A.\nSH\r", -12, "", "A.SH", "A.SH" + kEnd},
        LineCase{"ControlBytesDropped", std::string("\x01\0Z\t\x7f\x1a\x1f!\r", 9), 8, "", "Z!", "Z!" + kEnd},
        LineCase{"ControlBytesTakeNoRoom", "\nA\nB\n\r", 2, "", "AB", "AB" + kEnd},
        LineCase{"EditingKeysStillEdit", "AB\n\bC\x1b" "D\r", 8, "", "D", "AB\bC\b\bD" + kEnd},
        LineCase{"FieldColour", "ok\r", 5, "\x1b[1;44m", "ok", "\x1b[1;44m     \x1b[5D" "ok" + kEnd},
        LineCase{"ZeroMaximum", "abc\r", 0, "", "", kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputLine, PromptFirstAndLocalKeys) {
  ConsoleHarness h;
  h.Start();
  h.terminal.Type("y\r");
  EXPECT_EQ(InputLine(h.console, "Sure? ", "", 1), "y");
  EXPECT_EQ(h.Sent(), "Sure? y" + kEnd);
}

TEST(InputLine, ExtendedLocalKeysAreNotText) {
  ConsoleHarness h;
  h.Start();
  h.terminal.Type("a");
  // Arrives as character 0 and 0x48; the whole key is dropped on its first character, or the 0x48
  // would enter the line as "H".
  h.terminal.Key(FakeTerminal::Extended(72));
  h.terminal.Type("b\r");
  EXPECT_EQ(InputLine(h.console, "", "", 8), "ab");
  EXPECT_EQ(h.Sent(), "ab" + kEnd);
}

TEST(InputLine, FloodOfControlBytesLeavesOnlyText) {
  ConsoleHarness h;
  h.Start();
  std::string flood;
  for (int i = 0; i < 4096; ++i) {
    // Cycles through 0 to 31 and 127; CR, ESC and BS are left out below because they would end or
    // edit the line.
    const char ch = static_cast<char>(i % 33 == 32 ? 127 : i % 33);
    if (ch != '\r' && ch != '\x1b' && ch != '\b') flood += ch;
  }
  flood += "OK\r";
  h.link_ptr->Input(flood);
  EXPECT_EQ(InputLine(h.console, "", "", 80), "OK");
  EXPECT_EQ(h.Sent(), "OK" + kEnd);
}

TEST(InputLine, FloodStaysWithinMaximum) {
  ConsoleHarness h;
  h.Start();
  std::string flood(1 << 20, 'x');
  // The replaced bytes run through all values, CR included: the first falls at i = 4365, which is
  // 13 modulo 256, and ends the line there. Only the length is therefore checked.
  for (size_t i = 0; i < flood.size(); i += 97) flood[i] = static_cast<char>(i & 0xff);
  flood += '\r';
  h.link_ptr->Input(flood);
  std::string line = InputLine(h.console, "", "", 40);
  EXPECT_LE(line.size(), 40u);
}

// The limit is one character, so "x" is echoed and "z" no longer fits.
TEST(HitEnter, OneKeyMayBeTypedBeforeEnter) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->Input("xz\r");
  HitEnter(h.console);
  EXPECT_EQ(h.Sent(), "Hit Enter To Continue...x" + kEnd);
}

}  // namespace
}  // namespace qelmo
