/*
 * Checks the DORINFO reader in two parts: ParseDropFile and DropField on text in memory, then
 * LoadDropFile on real files. The parsing tests change lines of SampleLines(), join them and
 * mostly go through Parsed(), which expects success; refusals call ParseDropFile directly to see
 * the status. The loading tests move the whole process into a temporary directory, because
 * LoadDropFile looks in the current one, so they must not run beside other threads that use
 * relative paths.
 */
#include "door/drop_files/drop_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qelmo {
namespace {

namespace fs = std::filesystem;

// The twelve lines of a typical drop file.
std::vector<std::string> SampleLines() {
  return {"Qelmo Test BBS", "SYSOP", "PERSON", "COM2", "2400 BAUD,N,8,1", " 0",
          "JOHN", "o'BRIEN-SMITH", "Springfield", "1", "100", "45"};
}

// The last line gets an end too; LineEndsAndExtraLines cuts it off again for a file without one.
std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += l + eol;
  return out;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed parse the
// caller goes on with a default record.
DropFile Parsed(const std::string& text) {
  DropFile d;
  EXPECT_EQ(ParseDropFile(text, &d), DropFileStatus::kOk) << text;
  return d;
}

TEST(ParseDropFileTest, ReadsEveryLine) {
  DropFile d = Parsed(Join(SampleLines()));
  EXPECT_TRUE(d.loaded);
  EXPECT_EQ(d.bbs_name, "Qelmo Test BBS");
  EXPECT_EQ(d.sysop_first_name, "SYSOP");  // sysop names are not recased
  EXPECT_EQ(d.sysop_last_name, "PERSON");
  EXPECT_EQ(d.com_port_text, "COM2");
  EXPECT_EQ(d.speed_text, "2400 BAUD,N,8,1");
  EXPECT_EQ(d.line6, " 0");
  EXPECT_EQ(d.first_name, "John");
  EXPECT_EQ(d.last_name, "O'Brien-Smith");
  EXPECT_EQ(d.city, "Springfield");
  EXPECT_EQ(d.graphics, "1");
  EXPECT_EQ(d.security_text, "100");
  EXPECT_EQ(d.time_allowed, 2700);
  EXPECT_EQ(d.comm_port, 1);

  std::string text;
  const std::pair<int, std::string> fields[] = {
      {0, " 0"}, {1, "John"}, {2, "O'Brien-Smith"}, {3, "Springfield"}, {4, "1"}, {5, "100"},
      {6, " 2700"}, {7, "COM2"}, {8, "2400 BAUD,N,8,1"}, {9, "SYSOP"}, {10, "PERSON"},
      {11, "Qelmo Test BBS"}, {12, " 1"}};
  for (const auto& [code, expected] : fields) {
    DropField(d, code, text);
    EXPECT_EQ(text, expected) << "code " << code;
  }
  for (int code : {-1, 13, 99}) {
    text = "unchanged";
    DropField(d, code, text);
    EXPECT_EQ(text, "unchanged") << "code " << code;
  }
}

TEST(ParseDropFileTest, ComPortLine) {
  // Only the last character counts, less one: "COM9" gives 8 and "COM0" gives -1. The blank ending
  // "COM1 " is no digit, so that line means local mode although it names a port.
  const std::pair<std::string, int> cases[] = {
      {"COM2", 1}, {"COM1", 0}, {"COM0", -1}, {"COM1 ", -1}, {"", -1},
      {"COM", -1}, {"COM9", 8}, {"COMX", -1}, {"COM&", -1}};
  for (const auto& [line4, port] : cases) {
    auto lines = SampleLines();
    lines[3] = line4;
    DropFile d = Parsed(Join(lines));
    EXPECT_EQ(d.comm_port, port) << '"' << line4 << '"';
    std::string text;
    DropField(d, 12, text);
    EXPECT_EQ(text, port < 0 ? "-1" : " " + std::to_string(port));
  }
}

TEST(ParseDropFileTest, ItemsOfLines11And12) {
  struct Case {
    std::string line11, line12, security;
    int32_t seconds;
  };
  const Case cases[] = {
      {"100,extra", "45", "100", 2700},
      {"  100", " 45", "100", 2700},
      {"\"100\"", "45,30", "100", 2700},
      {"\"1,00\",x", "\"45\"", "1,00", 2700},
      {"\"100", "+45", "100", 2700},            // unclosed quote runs to the line end
      {",100", "0", "", 0},
      {"", "-5", "", -300},
      {"100", "45abc", "100", 2700},
      {"100", "99999999999", "100", INT32_MAX},  // saturates instead of overflowing
      {"100", "-99999999999", "100", INT32_MIN},
      {"100", "35791394", "100", 2147483640},    // the largest that fits
      {"100", "35791395", "100", INT32_MAX},     // * 60 does not fit 32 bits
  };
  for (const auto& c : cases) {
    auto lines = SampleLines();
    lines[10] = c.line11;
    lines[11] = c.line12;
    DropFile d = Parsed(Join(lines));
    EXPECT_EQ(d.security_text, c.security) << c.line11;
    EXPECT_EQ(d.time_allowed, c.seconds) << c.line12;
  }
}

TEST(ParseDropFileTest, BadContents) {
  auto eleven = SampleLines();
  eleven.pop_back();
  std::vector<std::string> bad = {"", Join(eleven), Join(eleven) + "\r\n"};
  // A sign must stand directly before a digit, which refuses " - 5", and hexadecimal is not read.
  // In ",45" the first item ends at the comma and is empty.
  for (const char* line12 : {"abc", "", "  ", "-", "+", "&H2D", " - 5", ",45"}) {
    auto lines = SampleLines();
    lines[11] = line12;
    bad.push_back(Join(lines));
  }
  for (const auto& text : bad) {
    DropFile d;
    // ParseDropFile fills a record of its own and moves it out only on success, so this marker
    // must survive.
    d.first_name = "kept";
    EXPECT_EQ(ParseDropFile(text, &d), DropFileStatus::kBadContents) << text;
    EXPECT_FALSE(d.loaded);
    EXPECT_EQ(d.first_name, "kept");  // a failed parse leaves the record alone
  }
}

TEST(ParseDropFileTest, LineEndsAndExtraLines) {
  auto lines = SampleLines();
  const std::string variants[] = {
      Join(lines, "\n"),
      Join(lines, "\r"),
      Join(lines) + "extra line 13\r\nand 14\r\n",
      Join(lines).substr(0, Join(lines).size() - 2),  // no line end after line 12
  };
  for (const auto& text : variants) {
    DropFile d = Parsed(text);
    EXPECT_EQ(d.bbs_name, "Qelmo Test BBS");
    EXPECT_EQ(d.city, "Springfield");
    EXPECT_EQ(d.security_text, "100");
    EXPECT_EQ(d.time_allowed, 2700);
  }
  // Mixed line ends; an empty line between is a line of its own.
  std::string mixed = "A\r\nB\nC\rD\r\n\r\nF\nG\nH\nI\nJ\nK\n45";
  DropFile d = Parsed(mixed);
  EXPECT_EQ(d.com_port_text, "D");
  EXPECT_EQ(d.speed_text, "");
  EXPECT_EQ(d.line6, "F");
}

TEST(ParseDropFileTest, NamesAndNulBytes) {
  auto lines = SampleLines();
  lines[6] = "mary ann";
  lines[7] = "";
  EXPECT_EQ(Parsed(Join(lines)).first_name, "Mary Ann");
  EXPECT_EQ(Parsed(Join(lines)).last_name, "");  // not validated

  // The explicit length is needed because a plain literal would stop at the NUL. The h after the
  // NUL stays small: unlike a blank, an apostrophe or a hyphen, a NUL does not start a new word.
  lines[6] = std::string("jo\0hn", 5);
  lines[8] = std::string("\0", 1);
  DropFile d = Parsed(Join(lines));
  EXPECT_EQ(d.first_name, std::string("Jo\0hn", 5));
  EXPECT_EQ(d.city, std::string("\0", 1));
  EXPECT_EQ(d.time_allowed, 2700);
}

// Runs each test in a fresh temporary directory as the current directory.
class LoadDropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // A writable array, since mkdtemp puts the name it made in place of the X's.
    char tmpl[] = "/tmp/qelmo_dropfile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it; otherwise the process would stand in a removed
    // directory and the next SetUp could not read its current path.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test loads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path old_cwd_, dir_;
};

TEST_F(LoadDropFileTest, NodeFileFirstThenLocal) {
  auto lines = SampleLines();
  Write("local.def", Join(lines));
  lines[0] = "Node three";
  Write("dorinfo3.def", Join(lines));

  DropFile d;
  std::string found;
  ASSERT_EQ(LoadDropFile("3", &d, &found), DropFileStatus::kOk);
  EXPECT_EQ(d.bbs_name, "Node three");
  EXPECT_EQ(fs::path(found).filename(), "dorinfo3.def");

  ASSERT_EQ(LoadDropFile("4", &d, &found), DropFileStatus::kOk);
  EXPECT_EQ(d.bbs_name, "Qelmo Test BBS");
  EXPECT_EQ(fs::path(found).filename(), "local.def");
}

TEST_F(LoadDropFileTest, OnlyLocalDefForNodeThree) {
  Write("local.def", Join(SampleLines()));
  DropFile d;
  EXPECT_EQ(LoadDropFile("3", &d), DropFileStatus::kOk);
  EXPECT_EQ(d.time_allowed, 2700);
}

TEST_F(LoadDropFileTest, NamesMatchWithoutRegardToCase) {
  Write("DORINFO1.DEF", Join(SampleLines()));
  DropFile d;
  std::string found;
  EXPECT_EQ(LoadDropFile("1", &d, &found), DropFileStatus::kOk);
  // The name handed back is spelled as on disk, not as LoadDropFile asked for it.
  EXPECT_EQ(fs::path(found).filename(), "DORINFO1.DEF");
  // With this file left in place, Local.Def would not be reached.
  fs::remove(dir_ / "DORINFO1.DEF");
  Write("Local.Def", Join(SampleLines()));
  EXPECT_EQ(LoadDropFile("1", &d), DropFileStatus::kOk);
}

TEST_F(LoadDropFileTest, MissingAndBad) {
  DropFile d;
  EXPECT_EQ(LoadDropFile("1", &d), DropFileStatus::kNotFound);
  EXPECT_FALSE(d.loaded);
  auto lines = SampleLines();
  lines.pop_back();
  Write("dorinfo1.def", Join(lines));
  // This file is complete, so falling back to it would give kOk and fail the check below.
  Write("local.def", Join(SampleLines()));
  // The node's own file wins even when it is bad: no silent fallback.
  EXPECT_EQ(LoadDropFile("1", &d), DropFileStatus::kBadContents);
}

}  // namespace
}  // namespace qelmo
