/*
 * Checks which arguments a command line takes, how accepted ones are quoted and split again, and
 * how a batch file replaces what stood under its name. The expected words come from the same
 * splitter that Words uses, so quoting and splitting are tested as a pair.
 */
#include "platform/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dos_command.h"
#include "platform/dos_error.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using ::testing::ElementsAre;

TEST(CommandLineTest, RefusesBytesThatWouldChangeTheLine) {
  struct Case {
    // A std::string rather than a C string, so that the case with a zero byte keeps all three of
    // its bytes.
    std::string argument;
    TextSource source;
    bool accepted;
  } cases[] = {
      {"A.ZIP", TextSource::kCaller, true},
      {"A.\nSH", TextSource::kCaller, false},     // a second batch line
      {"A.\rSH", TextSource::kCaller, false},
      {std::string("A\0B", 3), TextSource::kCaller, false},
      {"A\tB", TextSource::kCaller, false},
      {"A\x1b[2J", TextSource::kCaller, false},
      {"A\x7f", TextSource::kCaller, false},
      {"A\" -rf \"B", TextSource::kCaller, false},  // would regroup the words
      {"-rf", TextSource::kCaller, false},          // a driver option
      {"--help", TextSource::kCaller, false},
      {"A-B.ZIP", TextSource::kCaller, true},
      {"\xe9t\xe9.zip", TextSource::kCaller, true},  // 8-bit text is fine
      // Host names the door picked: the same bytes are refused; a leading
      // "-" of its own (a driver option from the door) is not.
      {"/srv/files/a\nb.zip", TextSource::kDoor, false},
      {"/srv/files/a\"b.zip", TextSource::kDoor, false},
      {"-b", TextSource::kDoor, true},
  };
  for (const Case& c : cases) {
    CommandLine line("sz");
    EXPECT_EQ(line.Add(c.argument, c.source), c.accepted) << c.argument;
    EXPECT_EQ(line.ok(), c.accepted) << c.argument;
    EXPECT_EQ(ArgumentProblem(c.argument, c.source).empty(), c.accepted) << c.argument;
    // A refusal must show in every accessor, and the line must stay refused even when a harmless
    // argument follows.
    if (!c.accepted) {
      EXPECT_EQ(line.Text(), "") << c.argument;
      EXPECT_TRUE(line.Words().empty()) << c.argument;
      EXPECT_FALSE(line.error().empty()) << c.argument;
      // Nothing more goes on a refused line.
      EXPECT_FALSE(line.Add("OK.ZIP"));
      EXPECT_EQ(line.Text(), "");
    }
  }
}

// A path with blanks gets quotes, a plain name goes on bare and an empty argument becomes a pair
// of quotes. Splitting then gives back seven words, the last one empty.
TEST(CommandLineTest, ArgumentsStayOneWordEach) {
  CommandLine line("dsz port 1 sb");
  ASSERT_TRUE(line.Add("/srv/My Files/a b.zip"));
  ASSERT_TRUE(line.Add("NAME.ZIP", TextSource::kCaller));
  ASSERT_TRUE(line.Add(""));
  EXPECT_EQ(line.Text(), "dsz port 1 sb \"/srv/My Files/a b.zip\" NAME.ZIP \"\"");
  EXPECT_THAT(line.Words(), ElementsAre("dsz", "port", "1", "sb", "/srv/My Files/a b.zip", "NAME.ZIP", ""));
  EXPECT_EQ(SplitCommandLine(line.Text()), line.Words());
}

TEST(CommandLineTest, ConfiguredCommandIsTakenAsWrittenUnlessItHoldsAControlByte) {
  // Quotes are allowed in the configured command, unlike in an argument, and its text is kept
  // unchanged.
  EXPECT_EQ(CommandLine("Zipster \"a b\" -x").Text(), "Zipster \"a b\" -x");
  EXPECT_FALSE(CommandLine("Zipster\r\nsh").ok());
  EXPECT_FALSE(CommandLine("").ok());
}

TEST(BatchFileTest, WritesCrLfLinesInPlaceOfWhateverWasThere) {
  TempDir dir;
  const std::string target = dir.Write("victim.txt", "keep");
  const std::string bat = dir.Path("dl.bat");
  // Opening the batch name for writing would follow this link and overwrite victim.txt. The checks
  // below want the link replaced by a regular file and the victim's text unchanged.
  ASSERT_EQ(symlink(target.c_str(), bat.c_str()), 0);  // planted link
  EXPECT_EQ(WriteBatchFile(bat, {"Echo OFF", "sz -b /srv/files/a.zip"}).dos_code(), kDosOk);
  EXPECT_EQ(ReadWholeFile(bat), "Echo OFF\r\nsz -b /srv/files/a.zip\r\n");
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and report a regular file either way.
  ASSERT_EQ(lstat(bat.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir.Read("victim.txt"), "keep");
  // A line with a line end inside is refused and nothing is written.
  EXPECT_EQ(WriteBatchFile(dir.Path("s.bat"), {"Echo off", "Scan.exe A.\nSH"}).dos_code(), kDosInvalidFunction);
  EXPECT_FALSE(dir.Exists("s.bat"));
  // The directory does not exist, so making the temporary file fails with ENOENT, which maps to
  // this code.
  EXPECT_EQ(WriteBatchFile(dir.Path("none/x.bat"), {"Echo off"}).dos_code(), kDosPathNotFound);
}

}  // namespace
}  // namespace qelmo
