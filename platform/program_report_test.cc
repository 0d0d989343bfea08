#include "platform/program_report.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(ProgramReportTest, LinesAreWhatAProgramLastShowed) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {}},
      {{"one\n", "two\r\n"}, {"one", "two"}},
      {{"spl", "it\nrest"}, {"split", "rest"}},  // an unfinished last line counts
      {{"Bytes: 10\rBytes: 20\rBytes: 30\n"}, {"Bytes: 30"}},
      {{"  padded\t \n\n   \n"}, {"padded"}},
      // Control bytes a sender's file name may hold cannot end or forge a line.
      {{"Receiving: a\x1b[2Jb\x07\x7f c\n"}, {"Receiving: a[2Jb c"}},
  };
  for (const Case& c : cases) {
    ProgramReport report;
    for (const std::string& chunk : c.chunks) report.Add(chunk);
    EXPECT_EQ(report.Lines(), c.lines) << (c.chunks.empty() ? "" : c.chunks[0]);
  }
}

TEST(ProgramReportTest, OnlyTheEndIsKeptAndNoCutLineShows) {
  ProgramReport report;
  report.Add("first line\n");
  for (int i = 0; i < 1000; ++i) report.Add("progress " + std::to_string(i) + "\n");
  report.Add("the end\n");
  const std::vector<std::string> lines = report.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "the end");
  EXPECT_EQ(lines.front().rfind("progress ", 0), 0u) << lines.front();  // a whole line, not a cut one
  EXPECT_EQ(report.Last(2), "progress 999 / the end");
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 1;
  EXPECT_LE(bytes, kProgramReportBytes);
  // One chunk larger than the cap keeps its end.
  ProgramReport big;
  big.Add(std::string(3 * kProgramReportBytes, 'x') + "\nlast\n");
  EXPECT_EQ(big.Lines(), std::vector<std::string>{"last"});
}

}  // namespace
}  // namespace qelmo
