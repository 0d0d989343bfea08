/*
 * Covers the command line rules, the lookup of the uploaded file, and the cleaning of text for the
 * local side. Parsing and printing are tested on plain strings and string streams. The lookup
 * tests need a real directory tree, a drive variable and a changed current directory, which the
 * fixture and each test set up.
 */
#include "checkers/checker_args.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

TEST(ParseCheckerArgsTest, OptionsAnyCaseAnyPlaceEverythingElseIsTheFile) {
  struct Case {
    std::vector<std::string> words;
    std::string file;
    std::vector<std::string> options;
    bool ok;
  };
  const Case cases[] = {
      {{"FILE.ZIP", "/NOMEM"}, "FILE.ZIP", {"NOMEM"}, true},
      {{"/nomem", "file.zip"}, "file.zip", {"NOMEM"}, true},
      {{"FILE.ZIP", "/v"}, "FILE.ZIP", {"V"}, true},
      {{"-V.ZIP", "/V"}, "-V.ZIP", {"V"}, true},               // "-" never starts an option
      {{"/srv/up/A.ZIP", "/V"}, "/srv/up/A.ZIP", {"V"}, true},  // a host path is a name
      {{"C:\\UP\\A.ZIP"}, "C:\\UP\\A.ZIP", {}, true},
      {{"/V"}, "", {"V"}, false},                               // no file
      {{}, "", {}, false},
      {{"A.ZIP", "B.ZIP"}, "A.ZIP", {}, false},                 // two files
      {{"A.ZIP", "/X"}, "A.ZIP", {}, false},                    // "/X" is no option: a second file
      {{""}, "", {}, false},
  };
  for (const Case& c : cases) {
    // "V" and "NOMEM" are the known names for each row, which is why "/X" becomes a second file
    // name.
    CheckerArgs args = ParseCheckerArgs(c.words, {"V", "NOMEM"});
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    EXPECT_EQ(args.error.empty(), c.ok) << shown << " " << args.error;
    // Rows marked not ok are judged by the error alone; their file and options columns are not
    // compared.
    if (c.ok) {
      EXPECT_EQ(args.file, c.file) << shown;
      EXPECT_EQ(args.options, c.options) << shown;
    }
  }
  EXPECT_TRUE(HasOption(ParseCheckerArgs({"A", "/v"}, {"V"}), "V"));
  EXPECT_FALSE(HasOption(ParseCheckerArgs({"A"}, {"V"}), "V"));
}

// Builds an upload directory holding one lower-case file, a subdirectory and a symbolic link, and
// maps drive U: to it. The variable is process-wide, so TearDown removes it before another test
// can see it.
class ResolveUploadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare whole path strings, so links in the temporary directory's own path are
    // resolved first.
    root_ = std::filesystem::canonical(tmp_.path()).string();
    tmp_.Write("upload/file.zip", "data");
    tmp_.MakeDir("upload/sub");
    // The target is a regular file on a usual Unix system, so a lookup that followed the link
    // would accept it.
    ASSERT_EQ(symlink("/etc/passwd", (root_ + "/upload/LINK.ZIP").c_str()), 0);
    setenv("QELMO_DRIVE_U", (root_ + "/upload").c_str(), 1);
  }
  void TearDown() override { unsetenv("QELMO_DRIVE_U"); }
  TempDir tmp_;
  std::string root_;
};

TEST_F(ResolveUploadFileTest, UpperCasedRelativeDosAndHostNamesFindTheFile) {
  ScopedChdir in(root_ + "/upload");
  // The expected path has the spelling on disk, so "FILE.ZIP" must come back as "file.zip".
  const std::string want = root_ + "/upload/file.zip";
  for (const std::string& name : std::vector<std::string>{"FILE.ZIP", "file.zip", "U:\\FILE.ZIP", root_ + "/upload/FILE.ZIP"}) {
    const Result<std::string> host = ResolveUploadFile(name);
    ASSERT_TRUE(host.ok()) << name << ": " << host.status().reason();
    EXPECT_EQ(*host, want) << name;
  }
}

TEST_F(ResolveUploadFileTest, MissingLinksAndDirectoriesAreRefused) {
  ScopedChdir in(root_ + "/upload");
  // The names fail for different reasons: no file, a link, a directory, an unmapped drive and a
  // missing parent directory. Only the refusal and a non-empty reason are checked, not the DOS
  // code.
  for (const std::string& name : std::vector<std::string>{"NONE.ZIP", "LINK.ZIP", "SUB", "Q:\\FILE.ZIP", "NODIR\\FILE.ZIP"}) {
    const Result<std::string> host = ResolveUploadFile(name);
    EXPECT_FALSE(host.ok()) << name;
    EXPECT_FALSE(host.status().reason().empty()) << name;
  }
}

TEST(LocalLineTest, ControlCharactersCannotReachTheSysopsTerminal) {
  std::ostringstream out;
  // 82h alone is a C1 control to a console not in UTF-8 mode, as 9Bh is.
  LocalLine(out, "scan", "A\x1b[2JB\r\nC\x7f\x82\xc3\xa9");
  // ESC, CR, LF, 7Fh and the lone 82h become one "?" each, while the valid pair C3h A9h stays. The
  // closing CR LF is LocalLine's own.
  EXPECT_EQ(out.str(), "scan: A?[2JB??C??\xc3\xa9\r\n");
}

TEST(LocalToolLinesTest, EachLinePrintableBlankLinesDroppedAndTheRestCounted) {
  std::ostringstream out;
  LocalToolLines(out, "scan", "clamscan", "one \x1b[2J\r\n\n\xc2\x9b" "two\nlast without end");
  // The CR before the newline is stripped, not shown as "?", and the two bytes C2h 9Bh give a
  // single "?".
  EXPECT_EQ(out.str(), "scan: clamscan: one ?[2J\r\nscan: clamscan: ?two\r\nscan: clamscan: last without end\r\n");

  std::string many;
  for (int i = 1; i <= kToolLinesShown + 5; ++i) many += "line " + std::to_string(i) + "\n";
  std::ostringstream capped;
  LocalToolLines(capped, "zzap", "clamscan", many);
  const std::string shown = capped.str();
  EXPECT_NE(shown.find("zzap: clamscan: line 20\r\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("line 21"), std::string::npos) << shown;
  EXPECT_NE(shown.find("zzap: clamscan: (5 more lines)\r\n"), std::string::npos) << shown;

  std::ostringstream none;
  LocalToolLines(none, "scan", "clamscan", "");
  EXPECT_EQ(none.str(), "");
}

// Some literals are split because a hex escape takes in every hex digit after it: "\x9b31" would
// be read as one escape. The row with a NUL gives its length, 4, since a plain literal would end
// at the NUL.
TEST(PrintableTest, NoControlOfEitherKindReachesTheTerminal) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"evil\x1b]2;T\x07\x1b[31m", "evil?]2;T??[31m"},
      {std::string("a\0b\x7f", 4), "a?b?"},
      {"csi\xc2\x9b" "31m", "csi?31m"},      // U+009B
      {"nel\xc2\x85", "nel?"},              // U+0085
      {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},  // letters and a no-break space stay
      {"cut\xc2", "cut\xc2"},
      {"\x9b" "2J\x9b" "31m.TXT", "?2J?31m.TXT"},  // 8-bit CSI, as a console not in UTF-8 mode takes it
      {"line\r\n", "line??"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qelmo
