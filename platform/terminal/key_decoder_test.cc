/*
 * Feeds byte strings to the key decoder as a terminal would deliver them and compares the keys
 * that come out. A table covers the input forms, among them sequences split over reads, broken or
 * overlong ones and UTF-8 characters. Every table case ends with a flush, which settles what a
 * lone or unfinished ESC means. Two separate tests check the Alt scan codes and watch the pending
 * state between reads.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

// Builds the NUL by count, because a "\0" literal converted to a string would come out empty.
std::string Ext(int scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

// Renders decoded keys for comparison: plain keys as their text, extended
// keys as "<scan>", Alt keys as "<alt scan>".
std::vector<std::string> Describe(const std::deque<LocalKey>& keys) {
  std::vector<std::string> out;
  for (const LocalKey& k : keys) {
    // Tested before the scan code, since an Alt key has one too: Alt-J would otherwise read "<36>"
    // instead of "<alt 36>".
    if (k.alt) {
      EXPECT_EQ(k.key, Ext(k.scan));
      out.push_back("<alt " + std::to_string(k.scan) + ">");
    } else if (k.scan != 0) {
      EXPECT_EQ(k.key, Ext(k.scan));
      out.push_back("<" + std::to_string(k.scan) + ">");
    } else {
      // Plain keys are one byte long, so their text cannot be mistaken for a bracketed form such
      // as "<72>".
      EXPECT_EQ(k.key.size(), 1u);
      out.push_back(k.key);
    }
  }
  return out;
}

struct DecodeCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  std::vector<std::string> reads;  // each one read; FlushKeys after the last
  // In the form Describe gives, with characters above 7Fh as their CP437 byte.
  std::vector<std::string> expected;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, Keys) {
  const DecodeCase& c = GetParam();
  KeyDecoder decoder;
  std::deque<LocalKey> keys;
  // One decoder serves all reads of a case, so a sequence begun in one read can be finished by the
  // next.
  for (const std::string& read : c.reads) DecodeKeys(decoder, read, keys);
  FlushKeys(decoder, keys);
  EXPECT_EQ(Describe(keys), c.expected);
  EXPECT_FALSE(KeysPending(decoder));
}

// In OverlongSequenceDropped, ESC, "[" and 14 of the 40 ones reach the 16-byte limit and are
// dropped together; the other 26 ones, "~" and "z" then arrive as plain keys. In
// ControlInsideSequence the "\r" cannot belong to the sequence, so "ESC [ 2" is dropped and the
// Enter kept. AltDigits splits its literal because a hex escape would swallow the digit after it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeTable,
    ::testing::Values(
        DecodeCase{"Plain", {"aZ1 "}, {"a", "Z", "1", " "}},
        DecodeCase{"EnterAndBackspace", {"\r\x7f\x08"}, {"\r", "\x08", "\x08"}},
        DecodeCase{"ControlBytes", {std::string("\x01\x03\0", 3)}, {"\x01", "\x03", std::string(1, '\0')}},
        // The sysop's terminal speaks UTF-8: each character is its CP437 code.
        DecodeCase{"Utf8Accent", {"caf\u00e9"}, {"c", "a", "f", "\x82"}},
        DecodeCase{"Utf8ThreeByteLine", {"\u2500\u2554"}, {"\xc4", "\xc9"}},
        DecodeCase{"Utf8SplitOverReads", {"\xc3", "\xa9", "\xe2\x94", "\x80"}, {"\x82", "\xc4"}},
        DecodeCase{"Utf8WithoutCp437FormDropped", {"a\u4e00b\U0001F600c"}, {"a", "b", "c"}},
        DecodeCase{"Utf8BrokenDropped", {"\x80x\xe9!\xff"}, {"x", "!"}},
        DecodeCase{"Utf8UnfinishedFlushed", {"a\xc3"}, {"a"}},
        DecodeCase{"Utf8CutByEscapeSequence", {"\xc3\x1b[A"}, {"<72>"}},
        DecodeCase{"EscThenUtf8", {"\x1b\u00e9"}, {"\x1b", "\x82"}},
        DecodeCase{"F10", {"\x1b[21~"}, {"<68>"}},
        DecodeCase{"F1ToF4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {"<59>", "<60>", "<61>", "<62>"}},
        DecodeCase{"F5ToF9", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~"},
                   {"<63>", "<64>", "<65>", "<66>", "<67>"}},
        DecodeCase{"OldStyleF1", {"\x1b[11~\x1b[[A\x1b[[E"}, {"<59>", "<59>", "<63>"}},
        DecodeCase{"F11F12", {"\x1b[23~\x1b[24~"}, {"<133>", "<134>"}},
        DecodeCase{"Arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {"<72>", "<80>", "<77>", "<75>"}},
        DecodeCase{"ApplicationArrows", {"\x1bOA\x1bOD"}, {"<72>", "<75>"}},
        DecodeCase{"ModifiedArrow", {"\x1b[1;5A"}, {"<72>"}},
        DecodeCase{"HomeEnd", {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~"},
                   {"<71>", "<79>", "<71>", "<79>", "<71>", "<71>", "<79>"}},
        DecodeCase{"PageKeys", {"\x1b[5~\x1b[6~"}, {"<73>", "<81>"}},
        DecodeCase{"InsertDelete", {"\x1b[2~\x1b[3~"}, {"<82>", "<83>"}},
        DecodeCase{"AltJ", {"\x1bj"}, {"<alt 36>"}},
        DecodeCase{"AltH", {"\x1bh"}, {"<alt 35>"}},
        DecodeCase{"AltUpperCase", {"\x1bJ"}, {"<alt 36>"}},
        DecodeCase{"AltDigits", {"\x1b" "1\x1b" "0"}, {"<alt 120>", "<alt 129>"}},
        DecodeCase{"LoneEsc", {"\x1b"}, {"\x1b"}},
        DecodeCase{"EscThenText", {"\x1b", "x"}, {"<alt 45>"}},
        DecodeCase{"DoubleEsc", {"\x1b\x1b"}, {"\x1b", "\x1b"}},
        DecodeCase{"EscThenPunctuation", {"\x1b."}, {"\x1b", "."}},
        DecodeCase{"EscThenEnter", {"\x1b\r"}, {"\x1b", "\r"}},
        DecodeCase{"SplitArrow", {"\x1b", "[", "A"}, {"<72>"}},
        DecodeCase{"SplitF10", {"\x1b[2", "1~x"}, {"<68>", "x"}},
        DecodeCase{"UnfinishedCsiFlushed", {"\x1b[2"}, {"\x1b", "[", "2"}},
        DecodeCase{"EscOFlushedIsAltO", {"\x1bO"}, {"<alt 24>"}},
        DecodeCase{"UnknownSequenceDropped", {"\x1b[99~a\x1b[Zb"}, {"a", "b"}},
        DecodeCase{"ControlInsideSequence", {"\x1b[2\r"}, {"\r"}},
        DecodeCase{"OverlongSequenceDropped", {"\x1b[" + std::string(40, '1') + "~z"},
                   {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                    "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "~", "z"}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, AltLetterTable) {
  // Keyboard order, not alphabetical: the rows run 16-25, 30-38 and 44-50. The decoder's own table
  // is alphabetical, so a slip in either one shows up here.
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const int codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(AltScanCode(letters[i]), codes[i]) << letters[i];
  // Zero means no Alt key, which makes the decoder give Escape followed by the character itself.
  EXPECT_EQ(AltScanCode('-'), 0);
}

TEST(KeyDecoder, PendingUntilFlushed) {
  KeyDecoder decoder;
  std::deque<LocalKey> keys;
  // The "a" is finished at once, while the ESC could still begin a sequence and stays pending
  // without a key.
  DecodeKeys(decoder, "a\x1b", keys);
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_TRUE(KeysPending(decoder));
  DecodeKeys(decoder, "[", keys);
  EXPECT_EQ(keys.size(), 1u);
  // Completes "ESC [ B" over three calls: one Down key, scan code 80, with alt unset although the
  // bytes began with ESC.
  DecodeKeys(decoder, "B", keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].key, Ext(80));
  EXPECT_FALSE(keys[1].alt);
  EXPECT_FALSE(KeysPending(decoder));
}

}  // namespace
}  // namespace qelmo
