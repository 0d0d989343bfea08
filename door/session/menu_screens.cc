/*
 * Builds the two menu screens as rows of text, each with the number of new lines to send after it.
 * The options decide which optional entries appear, and blanks take the place of a missing one
 * where it shares a line with another. The ANSI rows carry their own colour codes and depend on
 * the colours left by the rows before them, so they must be sent in order from the first.
 */
#include "door/session/menu_screens.h"

namespace qelmo {
namespace {

// n must not be negative: the cast would make it a huge length and the string constructor would
// throw.
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Repeat(unsigned char ch, int n) { return std::string(static_cast<size_t>(n), static_cast<char>(ch)); }
// Longer text comes back uncut and would push a box's right edge outwards. The 25-character credit
// line padded to 28 gets 3 blanks.
std::string PadTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Double-line box characters of the PC character set. They lie above 127, hence unsigned char here
// and a cast where they enter a string.
constexpr unsigned char kTopLeft = 201;
constexpr unsigned char kTopRight = 187;
constexpr unsigned char kBottomLeft = 200;
constexpr unsigned char kBottomRight = 188;
constexpr unsigned char kVertical = 186;
constexpr unsigned char kHorizontal = 205;
constexpr unsigned char kTeeDown = 203;

// Must stay above the strings built from it, since these are initialised in the order they are
// written.
const std::string kEsc = "\x1b";
const std::string kBlueBack = kEsc + "[44m";
const std::string kBlackBack = kEsc + "[40m";
const std::string kCyan = kEsc + "[36m";
const std::string kWhite = kEsc + "[37m";

// The left edge of the functions box.
std::string BoxLeft() { return Blanks(17) + kBlueBack + std::string(1, static_cast<char>(kVertical)); }
// Goes back to a black background before the line ends; otherwise the next row's indent would be
// painted blue. The edge takes the current foreground, so callers switch to white first.
std::string BoxRight() { return std::string(1, static_cast<char>(kVertical)) + kBlackBack; }

std::string Item(char key, const std::string& rest, int blanks) {
  return kCyan + "<" + kWhite + std::string(1, key) + kCyan + ">" + rest + Blanks(blanks);
}

// The parts must fill the 42 columns between the edges: 3 blanks, then for each item 3 for "<L>",
// its text and its blanks. The first row has 3 + (3 + 9 + 7) + (3 + 14 + 3) = 42.
std::string ItemRow(char key1, const std::string& rest1, int blanks1, char key2, const std::string& rest2,
                    int blanks2) {
  return BoxLeft() + Blanks(3) + Item(key1, rest1, blanks1) + Item(key2, rest2, blanks2) + kWhite + BoxRight();
}

std::string EmptyBoxRow() { return BoxLeft() + Blanks(42) + BoxRight(); }

}  // namespace

std::vector<MenuRow> BuiltInPlainScreen(const MenuScreenOptions& o) {
  std::vector<MenuRow> rows;
  rows.push_back({Blanks(69), 1});
  rows.push_back({Blanks(22) + "Welcome to The File QELMO", 1});
  rows.push_back({Blanks(25) + kCreditLine, 2});
  rows.push_back({Blanks(34) + "Functions", 2});
  rows.push_back({Blanks(21) + "<L>ist Files       <D>ownload Files", 1});
  rows.push_back({Blanks(21) + "<U>pload Files     <N>ew Files", 1});
  rows.push_back({Blanks(21) + "<K>eyword Search   <R>eturn to BBS", 1});
  rows.push_back({Blanks(21) + "<S>earch For File  <Y>our Statistics", 1});
  rows.push_back({Blanks(21) + "<T>oggle Graphics  <H>elp File", 1});
  // No new line follows, as the viewer entry shares this line. Both forms are 39 characters wide.
  rows.push_back({o.logoff_enabled ? Blanks(21) + "<G>oodbye (Hangup)" : Blanks(39), 0});
  rows.push_back({o.viewer ? std::string(" <V>iew an Archive") : Blanks(17), 1});
  if (o.logoff_enabled || o.viewer) rows.push_back({"", 1});
  if (o.hot_keys) rows.push_back({Blanks(31) + "Hot Keys Enabled!", 1});
  rows.push_back({"", 2});
  return rows;
}

std::vector<MenuRow> BuiltInAnsiScreen(const MenuScreenOptions& o) {
  std::vector<MenuRow> rows;
  const std::string v(1, static_cast<char>(kVertical));
  // Bold set here stays on for the later rows, because their colour codes change only foreground
  // or background.
  rows.push_back({Blanks(9) + kEsc + "[39m" + kEsc + "[0;1;44m" + Repeat(kTopLeft, 1) + Repeat(kHorizontal, 58) +
                      Repeat(kTopRight, 1) + kBlackBack,
                  1});
  rows.push_back({Blanks(9) + kBlueBack + v + Blanks(12) + kEsc + "[33m" + PadTo("Welcome to The File QELMO", 46) +
                      kWhite + v + kBlackBack,
                  1});
  // The tees fall at columns 23 and 53, counted from 0, right above the sides of the credit box,
  // which starts after 23 blanks.
  rows.push_back({Blanks(9) + kBlueBack + Repeat(kBottomLeft, 1) + Repeat(kHorizontal, 13) + Repeat(kTeeDown, 1) +
                      Repeat(kHorizontal, 29) + Repeat(kTeeDown, 1) + Repeat(kHorizontal, 14) +
                      Repeat(kBottomRight, 1) + kBlackBack,
                  1});
  rows.push_back({Blanks(23) + kBlueBack + v + Blanks(1) + kCyan + PadTo(kCreditLine, 28) + kWhite + v + kBlackBack, 1});
  rows.push_back({Blanks(23) + kBlueBack + Repeat(kBottomLeft, 1) + Repeat(kHorizontal, 29) +
                      Repeat(kBottomRight, 1) + kBlackBack,
                  2});
  // The title's leading 0 drops bold, so the code after it must set bold, white and blue again for
  // the rows below.
  rows.push_back({Blanks(17) + kBlueBack + Repeat(kTopLeft, 1) + Repeat(kHorizontal, 16) + kEsc + "[0;30;43m" +
                      "Functions" + kEsc + "[1;37;44m" + Repeat(kHorizontal, 17) + Repeat(kTopRight, 1) + kBlackBack,
                  1});
  rows.push_back({EmptyBoxRow(), 1});
  rows.push_back({ItemRow('L', "ist Files", 7, 'Y', "our Statistics", 3), 1});
  rows.push_back({ItemRow('D', "ownload Files", 3, 'U', "pload Files", 6), 1});
  rows.push_back({ItemRow('N', "ew Files", 8, 'K', "eyword Search", 4), 1});
  rows.push_back({ItemRow('S', "earch for File", 2, 'R', "eturn to BBS", 5), 1});
  rows.push_back({ItemRow('T', "oggle Graphics", 2, 'H', "elp file", 9), 1});
  // The left half fills 22 of the 42 columns with or without G, and the viewer row supplies the
  // other 20 and the right edge.
  if (o.logoff_enabled) {
    rows.push_back({BoxLeft() + Blanks(3) + kCyan + "<" + kWhite + "G" + kCyan + ">oodbye (Hangup) ", 0});
  } else {
    rows.push_back({BoxLeft() + Blanks(3) + kCyan + Blanks(1) + kWhite + Blanks(1) + kCyan + Blanks(17), 0});
  }
  if (o.viewer) {
    rows.push_back({kCyan + "<" + kWhite + "V" + kCyan + ">iew an Archive" + Blanks(3) + kWhite + BoxRight(), 1});
  } else {
    rows.push_back({kCyan + Blanks(1) + kWhite + Blanks(1) + kCyan + Blanks(18) + kWhite + BoxRight(), 1});
  }
  if (o.logoff_enabled || o.viewer) rows.push_back({EmptyBoxRow(), 1});
  if (o.hot_keys) rows.push_back({BoxLeft() + Blanks(13) + "Hot Keys Enabled" + Blanks(13) + BoxRight(), 1});
  rows.push_back({Blanks(17) + kBlueBack + Repeat(kBottomLeft, 1) + Repeat(kHorizontal, 42) + Repeat(kBottomRight, 1) +
                      kBlackBack,
                  2});
  return rows;
}

// Writes each new line as CR LF; a row with none runs straight into the next.
std::string MenuScreenBytes(const std::vector<MenuRow>& rows) {
  std::string bytes;
  for (const MenuRow& row : rows) {
    bytes += row.text;
    for (int i = 0; i < row.new_lines; ++i) bytes += "\r\n";
  }
  return bytes;
}

}  // namespace qelmo
