/*
 * Checks the list reader, the line helpers and the free-file lookup against real files in
 * temporary directories. The reader tests write exact bytes and compare the lines that come back,
 * including line ends split between reads. The opening tests put different kinds of object under
 * the same list name and compare the error code with the reported existence. The remaining tests
 * pin the column and length limits that parsing and formatting depend on.
 */
#include "door/library/catalogue/files_bbs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/core/door_error.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Writes the list under an upper-case name and opens it in lower case, so each caller also
// exercises name matching without regard to case. A code of 0 stands for success.
std::vector<std::string> ReadAll(const std::string& contents) {
  TempDir dir;
  dir.Write("FILES.BBS", contents);
  FilesBbsReader reader;
  EXPECT_EQ(Number(RunTimeCodeOf(reader.Open(dir.path() + "\\files.bbs"))), 0);
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(&line)) lines.push_back(line);
  return lines;
}

TEST(FilesBbsReaderTest, LineEnds) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  };
  // The last case gives its length, 11, explicitly because the text contains a NUL that would
  // otherwise cut it short; without CR LF, 9 bytes remain.
  const std::vector<Case> cases = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB", {"A", "B"}},                      // bare LF, no end at the end
      {"A\rB\r\rC", {"A", "B", "", "C"}},        // lone CRs
      {"\r\n\r\n", {"", ""}},
      {std::string("N\0L\xb3\x1b[1mX\r\n", 11), {std::string("N\0L\xb3\x1b[1mX", 9)}},  // bytes kept
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.contents), c.lines) << c.contents;
}

TEST(FilesBbsReaderTest, LongLinesAreCappedAndCrLfAcrossReadsIsOneLineEnd) {
  // Of these 10240 bytes the first 4096 are kept and 6144 dropped; the next line must still start
  // cleanly.
  const std::string long_line(10 * 1024, 'x');
  EXPECT_EQ(ReadAll(long_line + "\r\nNEXT\r\n"),
            (std::vector<std::string>{std::string(kMaxListLineLength, 'x'), "NEXT"}));
  // A CR LF that straddles the reader's 64 KB block is still one line end.
  std::string contents;
  while (contents.size() < 64 * 1024 - 1 - 100) contents += std::string(99, 'y') + "\n";
  // The loop stops at 65500 bytes, so 35 more bring the CR to offset 65535, the last byte of the
  // first block, and its LF opens the next read.
  contents += std::string(64 * 1024 - 1 - contents.size(), 'z') + "\r\nLAST";
  const std::vector<std::string> lines = ReadAll(contents);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "LAST");
  EXPECT_EQ(lines[lines.size() - 2].back(), 'z');
}

TEST(FilesBbsReaderTest, MissingOrNotARegularFile) {
  TempDir dir;
  FilesBbsReader reader;
  EXPECT_EQ(Number(RunTimeCodeOf(reader.Open(dir.path() + "\\files.bbs"))), 53);
  // A directory can be opened read-only, so it is the regular-file check after the open that
  // refuses it.
  dir.MakeDir("FILES.BBS");
  EXPECT_NE(Number(RunTimeCodeOf(reader.Open(dir.path() + "\\files.bbs"))), 0);
}

// The one-resolution open tells a missing list as ListExists does (nothing
// there, a dangling link), and refuses what is there but no regular file
// as Open does, without blocking on a FIFO; a link to a list is followed,
// and of two spellings the upper-case one is read.
TEST(FilesBbsReaderTest, OpenIfPresentAgreesWithListExistsAndOpen) {
  TempDir dir;
  const std::string area = dir.path() + "\\";
  const std::string list = ListPathOf(area);
  FilesBbsReader reader;
  // Starts as true so that the first check proves the call itself clears it.
  bool exists = true;
  EXPECT_EQ(Number(RunTimeCodeOf(reader.OpenIfPresent(list, &exists))), 0);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(ListExists(area));

  // The link's target does not exist yet. Creating it further down turns this same link into a
  // readable list.
  ASSERT_EQ(symlink("NOWHERE.BBS", dir.Path("FILES.BBS").c_str()), 0);
  EXPECT_EQ(Number(RunTimeCodeOf(reader.OpenIfPresent(list, &exists))), 0);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(ListExists(area));

  dir.Write("NOWHERE.BBS", "LINKED.ZIP   [0] Through a link\r\n");
  EXPECT_EQ(Number(RunTimeCodeOf(reader.OpenIfPresent(list, &exists))), 0);
  EXPECT_TRUE(exists);
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "LINKED.ZIP   [0] Through a link");
  // Removes the link only, freeing the name for the next kind of object.
  ASSERT_EQ(unlink(dir.Path("FILES.BBS").c_str()), 0);

  dir.MakeDir("FILES.BBS");
  EXPECT_TRUE(ListExists(area));
  const RunTimeCode as_directory = RunTimeCodeOf(reader.OpenIfPresent(list, &exists));
  EXPECT_TRUE(exists);
  EXPECT_NE(Number(as_directory), 0);
  // Existence is reported separately from the error, so an unusable list fails here just as a
  // plain open does instead of being passed over.
  EXPECT_EQ(Number(as_directory), Number(RunTimeCodeOf(reader.Open(list))));
  ASSERT_EQ(rmdir(dir.Path("FILES.BBS").c_str()), 0);

  // With no writer, an ordinary read-only open of a FIFO would wait; the reader's non-blocking
  // open returns and the file type check then rejects it.
  ASSERT_EQ(mkfifo(dir.Path("FILES.BBS").c_str(), 0644), 0);
  const RunTimeCode as_fifo = RunTimeCodeOf(reader.OpenIfPresent(list, &exists));  // does not block
  EXPECT_TRUE(exists);
  // This is the code a missing list gives too, so only the existence flag tells the two apart.
  EXPECT_EQ(Number(as_fifo), 53);
  ASSERT_EQ(unlink(dir.Path("FILES.BBS").c_str()), 0);

  // Needs a file system that keeps both spellings as separate files.
  dir.Write("files.bbs", "LOWER.ZIP    [0] Stale copy\r\n");
  dir.Write("FILES.BBS", "UPPER.ZIP    [0] The list\r\n");
  EXPECT_EQ(Number(RunTimeCodeOf(reader.OpenIfPresent(list, &exists))), 0);
  EXPECT_TRUE(exists);
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "UPPER.ZIP    [0] The list");
}

TEST(FilesBbsTest, ClassifyAndSplit) {
  EXPECT_EQ(ClassifyListLine(""), ListLine::kEmpty);
  EXPECT_EQ(ClassifyListLine(" comment"), ListLine::kComment);
  EXPECT_EQ(ClassifyListLine("FILES.BBS    This list"), ListLine::kSelfEntry);
  EXPECT_EQ(ClassifyListLine("FILES.BAK"), ListLine::kSelfEntry);
  // Exact case matters to the classifier, while the any-case check below accepts mixed case.
  EXPECT_EQ(ClassifyListLine("files.bbs    lower case is a file"), ListLine::kFileEntry);
  EXPECT_TRUE(IsSelfEntryAnyCase("Files.Bak old"));
  EXPECT_FALSE(IsSelfEntryAnyCase("FILES.BB"));

  struct Case {
    std::string line, name, description;
  };
  // Only a blank ends the name: a tab stays part of it, and the bracketed counter stays in the
  // description.
  for (const Case& c : std::vector<Case>{{"GAME.ZIP", "GAME.ZIP", ""},
                                         {"GAME.ZIP     [3] A game  ", "GAME.ZIP", "[3] A game"},
                                         {"A.B x", "A.B", "x"},
                                         {"A.B\tx", "A.B\tx", ""}}) {
    const SplitResult r = SplitEntry(c.line);
    EXPECT_EQ(r.name, c.name) << c.line;
    EXPECT_EQ(r.description, c.description) << c.line;
  }
  EXPECT_EQ(WithNoDescriptionMark(""), "-No Description-");
  EXPECT_EQ(WithNoDescriptionMark("new"), "new-No Description-");
  // Five characters is the shortest description left unmarked.
  EXPECT_EQ(WithNoDescriptionMark("fives"), "fives");
  // The 8-character name gets 5 blanks, which puts the bracket in the fourteenth column.
  EXPECT_EQ(FormatEntry("GAME.ZIP", 0, "A game", true), "GAME.ZIP     [0] A game");
  EXPECT_EQ(FormatEntry("GAME.ZIP", 12, "A game", false), "GAME.ZIP     [12]A game");
}

TEST(IsFreeFileTest, ComparesTheFirstTwelveColumnsOfFreeListsOnly) {
  TempDir dir;
  // GAME.ZIP and its four blanks fill the 12 compared columns exactly, whereas the second line
  // yields "TOOL.ZIP A T" after upper-casing.
  dir.Write("FREE/FILES.BBS", "GAME.ZIP    A game in a free area\r\nTOOL.ZIP A tool, one blank only\r\n");
  dir.Write("PAID/FILES.BBS", "PAID.ZIP     Not free\r\n");
  AreaTable areas;
  // The second path has no list, so lookups that find no match in the first must pass over it
  // without throwing. PAID is left out, which is why its file counts as not free.
  areas.free_paths = {dir.Path("FREE") + "\\", dir.Path("MISSING") + "\\"};
  EXPECT_EQ(IsFreeFile(areas, "game.zip"), 1);
  EXPECT_EQ(IsFreeFile(areas, "GAME.ZIP    "), 1);
  EXPECT_EQ(IsFreeFile(areas, "TOOL.ZIP"), 0);  // its 12 columns hold part of the description
  EXPECT_EQ(IsFreeFile(areas, "PAID.ZIP"), 0);
}

}  // namespace
}  // namespace qelmo
