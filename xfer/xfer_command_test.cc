/*
 * Checks command parsing and name mapping by their results, without starting a driver. Two tables
 * cover the commands: accepted ones must match in direction, options and operands, while refused
 * ones need only fail with a reason. The list test works on real files in a temporary directory,
 * because the mapping is expected to find names on disk whatever their case.
 */
#include "xfer/xfer_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using Words = std::vector<std::string>;

TEST(XferCommandTest, SplitsOptionsFromOperands) {
  // Each row holds the words and the three parsed fields to compare; driver and driver_base are
  // not checked.
  struct Case {
    Words words;
    XferDirection direction;
    Words options;
    Words operands;
  } cases[] = {
      {{"sz", "-b", "a.zip", "@dl.lst"}, XferDirection::kSend, {"-b"}, {"a.zip", "@dl.lst"}},
      // A value option keeps its value, attached or not; options after files too.
      {{"sz", "-w", "8192", "a", "--stop-at", "+30", "-8"}, XferDirection::kSend,
       {"-w", "8192", "--stop-at", "+30", "-8"}, {"a"}},
      {{"sz", "-ew4096", "--windowsize=1024", "a"}, XferDirection::kSend, {"-ew4096", "--windowsize=1024"}, {"a"}},
      // Verbosity belongs to the adapter.
      {{"sz", "-vv", "-qb", "--verbose", "--quiet", "a"}, XferDirection::kSend, {"-b"}, {"a"}},
      // After "--" everything is a file.
      {{"/usr/bin/sz", "--", "-x", "--y"}, XferDirection::kSend, {}, {"-x", "--y"}},
      {{"rz", "-t", "100", "-b"}, XferDirection::kReceive, {"-t", "100", "-b"}, {}},
      {{"RB", "UP.ZIP"}, XferDirection::kReceive, {}, {"UP.ZIP"}},
      {{"--send", "C:\\BIN\\ZSEND", "-b", "a"}, XferDirection::kSend, {"-b"}, {"a"}},
      {{"--receive", "sz", "NAME"}, XferDirection::kReceive, {}, {"NAME"}},
      // rz's -c is a flag, sz's takes a command.
      {{"rz", "-c"}, XferDirection::kReceive, {"-c"}, {}},
      {{"sz", "-c", "ls", "a"}, XferDirection::kSend, {"-c", "ls"}, {"a"}},
  };
  for (const Case& c : cases) {
    // Names the row in failure output. It reads words[0], so no row may be empty.
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    const Result<XferCommand> parsed = ParseXferCommand(c.words);
    // ASSERT leaves the test here, so *parsed is not read from a failed result.
    ASSERT_TRUE(parsed.ok()) << parsed.status().reason();
    const XferCommand& command = *parsed;
    EXPECT_EQ(command.direction, c.direction);
    EXPECT_EQ(command.options, c.options);
    EXPECT_EQ(command.operands, c.operands);
  }
}

TEST(XferCommandTest, RefusesWhatItCannotCarryOut) {
  const Words bad[] = {
      {},
      {"--send"},
      {"zsend", "a"},              // direction unknown
      {"sz", "-w"},                // value missing
      {"rz", "-y"},                // would replace files
      {"rz", "-by"},
      {"rz", "--overwrite"},
      {"rz", "--over"},            // an abbreviation of it
      {"rz", "-+"},
      {"rz", "-r"},
      {"rz", "-U"},
      {"rz", "--unrestrict"},
      {"rz", "-C"},                // remote commands
      {"rz", "--allow-remote"},
      {"rz", "ONE", "TWO"},
  };
  for (const Words& words : bad) {
    const Result<XferCommand> parsed = ParseXferCommand(words);
    // The first row is empty, and back() on an empty vector is undefined.
    EXPECT_FALSE(parsed.ok()) << (words.empty() ? "" : words.back());
    EXPECT_FALSE(parsed.status().reason().empty());
  }
  // Sending may ask the receiver to overwrite: that is the receiver's call.
  EXPECT_TRUE(ParseXferCommand({"sz", "-y", "a"}).ok());
}

TEST(XferCommandTest, ExpandsListsInPlaceWithDosPaths) {
  TempDir dir;
  std::string files = dir.MakeDir("Files");
  dir.Write("Files/GAME.ZIP", "game");
  dir.Write("Files/-dash", "dash");
  dir.Write("Files/two words", "x");
  dir.Write("local.txt", "local");
  dir.MakeDir("Files/sub");
  ScopedChdir here(dir.path());
  // Drive C stands for the temporary directory, so C:\FILES has to find the directory Files.
  setenv("QELMO_DRIVE_C", dir.path().c_str(), 1);
  // Covers CR LF and LF ends, a blank line, blanks around a name and a last line with no line end.
  // The literal is broken after \x01 because b is a hex digit and would become part of the escape.
  dir.Write("dl.lst",
            "C:\\FILES\\game.zip\r\n"
            "  \r\n"
            "   C:\\FILES\\-DASH  \r\n"
            "C:\\FILES\\two words\n"
            "C:\\FILES\\SUB\n"
            "C:\\FILES\\NONE.ZIP\n"
            "C:\\FILES\\a\x01" "b\n" +
                files + "/GAME.ZIP");
  const Result<std::vector<XferFile>> expanded =
      ExpandSendOperands({"local.txt", "@dl.lst", "C:\\FILES\\GAME.ZIP"});
  ASSERT_TRUE(expanded.ok()) << expanded.status().reason();
  const std::vector<XferFile>& out = *expanded;
  unsetenv("QELMO_DRIVE_C");
  // One direct operand, seven names from the list (its blank line gives none) and one more operand
  // make nine, so out[1] to out[7] come from the list in order.
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[0].log_name, "C:\\local.txt");  // relative: the DOS form of its full path
  EXPECT_EQ(out[0].host_path, dir.Path("local.txt"));
  EXPECT_EQ(out[1].log_name, "C:\\FILES\\game.zip");  // absolute: as given
  EXPECT_EQ(out[1].host_path, files + "/GAME.ZIP");
  EXPECT_EQ(out[1].problem, "");
  EXPECT_EQ(out[2].given, "C:\\FILES\\-DASH");
  // Asked for as -DASH, found on disk as -dash.
  EXPECT_EQ(out[2].host_path, files + "/-dash");
  EXPECT_EQ(out[2].problem, "");
  // This file exists, so it is the blank in its name that fails it.
  EXPECT_NE(out[3].problem, "");  // a blank
  EXPECT_EQ(out[3].log_name, "C:\\FILES\\two?words");
  EXPECT_NE(out[4].problem, "");  // a directory
  EXPECT_NE(out[5].problem, "");  // missing
  EXPECT_NE(out[6].problem, "");  // control byte
  EXPECT_EQ(out[6].log_name, "C:\\FILES\\a?b");
  EXPECT_EQ(out[7].log_name, files + "/GAME.ZIP");
  EXPECT_EQ(out[7].problem, "");
  EXPECT_EQ(out[8].problem, "");

  // An unreadable list fails the whole call, unlike the missing file in out[5], which is kept with
  // its problem.
  EXPECT_FALSE(ExpandSendOperands({"@missing.lst"}).ok());
}

// Only a leading dash matters: in /srv/-x it stands behind a slash, so the path is passed on as it
// is.
TEST(XferCommandTest, DriverWordNeverReadsAsAnOption) {
  EXPECT_EQ(DriverFileWord("-x"), "./-x");
  EXPECT_EQ(DriverFileWord("--help"), "./--help");
  EXPECT_EQ(DriverFileWord("/srv/-x"), "/srv/-x");
}

}  // namespace
}  // namespace qelmo
