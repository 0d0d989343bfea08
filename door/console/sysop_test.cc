#include <gtest/gtest.h>

#include "door/console/door_exit.h"
#include "door/console/dos_shell.h"
#include "door/console/keys.h"
#include "door/console/sysop_chat.h"
#include "door/console/sysop_keys.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

TEST(SysopKeys, AltXIsDroppedPlainXReachesTheDoor) {
  ConsoleHarness h;
  h.Start();
  h.terminal.Key(FakeTerminal::Alt(45));
  h.terminal.Type("X");
  EXPECT_EQ(GetKey(h.console), "X");
  EXPECT_FALSE(LocalKeyWaiting(h.console));
}

TEST(SysopKeys, AltHHangsUpAndEnds) {
  ConsoleHarness h;
  h.Start();
  h.terminal.KeyAt(h.clock.NowMs() + 2000, FakeTerminal::Alt(kScanAltH));
  EXPECT_THROW(GetKey(h.console), DoorEnded);
  EXPECT_EQ(h.link_ptr->dtr_history, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
  EXPECT_NE(h.console.screen.RowText(25).find("Hanging up..."), std::string::npos);
}

TEST(SysopKeys, AltJRunsTheShellAndTheDoorGoesOn) {
  ConsoleHarness h;
  h.Start();
  bool suspended_during_shell = false;
  h.runner.on_shell = [&] { suspended_during_shell = h.terminal.suspend_count == 1 && h.terminal.resume_count == 0; };
  h.terminal.Key(FakeTerminal::Alt(kScanAltJ));
  h.link_ptr->InputAt(h.clock.NowMs() + 1000, "k");
  EXPECT_EQ(GetKey(h.console), "k");
  EXPECT_EQ(h.runner.shell_calls, 1);
  EXPECT_TRUE(suspended_during_shell);
  EXPECT_EQ(h.terminal.resume_count, 1);
  EXPECT_EQ(h.Sent(),
            "\r\n\r\nThe Sysop has shelled to DOS, please wait...\r\n"
            "\r\nThe Sysop has returned from DOS, thanks for waiting!\r\n\r\n");
  EXPECT_EQ(h.link_ptr->initialise_calls, 0);  // the link is left as it was
  EXPECT_EQ(h.console.screen.RowText(25).substr(57, 7), "Sec=100");
}

TEST(DosShell, LocalScreenDuringTheShell) {
  ConsoleHarness h(/*local_mode=*/true);
  h.Start();
  std::string row1, row3;
  int cursor_row = 0;
  int renders_before = -1;
  const int renders_at_start = h.terminal.render_count;
  h.runner.on_shell = [&] {
    row1 = h.console.screen.RowTextTrimmed(1);
    row3 = h.console.screen.RowText(3).substr(0, 32);
    cursor_row = h.console.screen.CursorRow();
    renders_before = h.terminal.render_count - renders_at_start;
  };
  DosShell(h.console);
  EXPECT_EQ(row1, "DOS Shell Function:");
  EXPECT_EQ(row3, "Type EXIT to Return to Qelmo    ");
  EXPECT_EQ(cursor_row, 4);
  // The terminal draws this screen itself once it has left raw mode, so a
  // key the sysop types when it shows is the shell's; nothing drew it before.
  EXPECT_EQ(h.terminal.suspended_screen, "Type EXIT to Return to Qelmo");
  EXPECT_EQ(renders_before, 0);
}

TEST(Carrier, LossEndsTheDoorCleanly) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->DropCarrierAt(h.clock.NowMs() + 10000);
  EXPECT_THROW(GetKey(h.console), DoorEnded);
  EXPECT_NE(h.console.screen.RowText(25).find("NO CARRIER, Communication lost"), std::string::npos);
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
}

TEST(Carrier, NeverTestedInLocalMode) {
  ConsoleHarness h(/*local_mode=*/true);
  h.Start();
  h.link_ptr->carrier = false;
  h.terminal.Type("a");
  EXPECT_EQ(GetKey(h.console), "a");
  EXPECT_EQ(h.link_ptr->total_calls(), 0);
}

// Column of the next character after typing `keys` into a fresh chat line,
// judged by where the wrap happens: returns the caller's bytes.
std::string Chat(const std::string& keys) {
  ConsoleHarness h;
  h.Start();
  h.link_ptr->Input(keys + "\x1b");
  SysopChat(h.console);
  std::string sent = h.Sent();
  // Drop the colour sent before each key, to compare what was typed.
  const std::string colour = "\x1b[0;36m";
  for (size_t at; (at = sent.find(colour)) != std::string::npos;) sent.erase(at, colour.size());
  return sent;
}

const std::string kChatHead = "\f\x1b[0;1;36m  Chat mode Engaged...\r\n\r\n";

TEST(SysopChat, UnfinishedWordMovesToTheNextLine) {
  std::string first = "one two";
  std::string keys = first + std::string(79 - first.size(), 'x') + "y";  // y at column 80
  std::string word = "two" + std::string(79 - first.size(), 'x');
  std::string expected = kChatHead + keys.substr(0, 79) + std::string(76, '\b') + "\r\n" + word + "y" + "\r\n";
  EXPECT_EQ(Chat(keys), expected);
}

TEST(SysopChat, SecondWrapCountsFromTheCarriedWord) {
  std::string first = "one two";
  std::string keys = first + std::string(79 - first.size(), 'x') + "y";
  // After the wrap the word (75 characters) and y fill columns 1-76; "ab "
  // takes 77-79, so c at column 80 wraps again. The chat line holds only the
  // carried word (not y), so the blank at column 79 ends the line: nothing
  // is carried and nothing backed over.
  std::string sent = Chat(keys + "ab cd");
  EXPECT_EQ(sent.substr(sent.size() - 7), " \r\ncd\r\n");
}

TEST(SysopChat, BlankAtColumnEightyStartsANewLineWithoutCrLf) {
  std::string keys = "ab" + std::string(77, 'c') + " " + "next";
  EXPECT_EQ(Chat(keys), kChatHead + keys + "\r\n");
}

TEST(SysopChat, NoBlankYetCarriesNothing) {
  std::string keys = std::string(79, 'a') + "b" + "c";
  EXPECT_EQ(Chat(keys), kChatHead + std::string(79, 'a') + "\r\n" + "bc" + "\r\n");
}

TEST(SysopChat, BackspaceAtColumnOneStaysAtOne) {
  // With the column still 1 after the backspace, the 80th key after it is
  // the one that wraps.
  std::string typed = "a b" + std::string(76, 'c');  // columns 1-79
  std::string keys = "\b" + typed + "z";
  // The backspace stays in the chat line, so the carried text counts from
  // one position earlier: all that was typed.
  EXPECT_EQ(Chat(keys), kChatHead + "\b" + typed + std::string(79, '\b') + "\r\n" + typed + "z" + "\r\n");
}

TEST(SysopChat, EnterStartsANewLine) {
  EXPECT_EQ(Chat("hi\rthere"), kChatHead + "hi\r\n\rthere\r\n");
}

TEST(SysopChat, StatusLineSaysChat) {
  ConsoleHarness h;
  h.Start();
  h.terminal.Type("\x1b");
  SysopChat(h.console);
  EXPECT_NE(h.console.screen.RowText(25).find("Chat Mode....Esc to Quit"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
