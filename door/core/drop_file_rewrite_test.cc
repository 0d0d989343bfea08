/*
 * Runs the drop file rewrites against real files in a temporary directory and compares the bytes
 * left behind. The DORINFO tests build their input from SampleLines and Join, then expect a given
 * change, or none, in the file read back. The last test takes DOOR.SYS and DOOR32.SYS samples from
 * the source tree and carries one DOOR.SYS through a series of rewrites, so its steps depend on
 * their order. Failures are checked by the code returned and, where a file exists, by its staying
 * as it was.
 */
#include "door/core/drop_file_rewrite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

// Indices run one below the drop file's line numbers: 7 is the last name, 10 the security level
// and 11 the minutes left.
std::vector<std::string> SampleLines() {
  return {"Qelmo Test BBS", "Sysop", "Person", "COM1", "2400 BAUD,N,8,1", " 0",
          "Mary", "Smith", "Springfield", "1", "100", "60"};
}

std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += l + eol;
  return out;
}

class RewriteDropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the Xs, so this has to be a writable array.
    char tmpl[] = "/tmp/qelmo_rewrite_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    bbs_path_ = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps line ends as given, and the temporary stream is closed when the statement
    // ends, before the rewrite reads the file.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // A file that cannot be opened reads as empty text, so tests that care about its existence ask
  // fs::exists.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
  std::string bbs_path_;
};

TEST_F(RewriteDropFileTest, KeepTimeChangesNothingButAnEmptyLastName) {
  auto lines = SampleLines();
  Write("dorinfo1.def", Join(lines));
  int32_t security = -99;
  ASSERT_EQ(Number(RewriteDropFile(bbs_path_, 1, false, 5, &security)), 0);
  EXPECT_EQ(Read("dorinfo1.def"), Join(lines));  // byte for byte
  EXPECT_EQ(security, 100);

  lines[7] = "";
  Write("dorinfo1.def", Join(lines));
  ASSERT_EQ(Number(RewriteDropFile(bbs_path_, 1, false, 5, nullptr)), 0);
  lines[7] = " ";
  EXPECT_EQ(Read("dorinfo1.def"), Join(lines));
}

TEST_F(RewriteDropFileTest, NewTimeWritesPlainDigits) {
  const std::pair<int, std::string> cases[] = {{45, "45"}, {0, "0"}, {-3, "-3"}, {32767, "32767"}};
  for (const auto& [minutes, line12] : cases) {
    auto lines = SampleLines();
    // Written anew in every round, so each case starts from 60 minutes.
    Write("dorinfo2.def", Join(lines));
    ASSERT_EQ(Number(RewriteDropFile(bbs_path_, 2, true, minutes, nullptr)), 0);
    lines[11] = line12;
    EXPECT_EQ(Read("dorinfo2.def"), Join(lines));
  }
}

TEST_F(RewriteDropFileTest, NormalisesLinesAndLineEnds) {
  auto lines = SampleLines();
  // 13 lines become 12; LF-only, CR-only and a missing last line end become CR LF.
  const std::string inputs[] = {
      Join(lines) + "line 13\r\n",
      Join(lines, "\n"),
      Join(lines, "\r"),
      Join(lines).substr(0, Join(lines).size() - 2),
  };
  for (const auto& input : inputs) {
    Write("DORINFO1.DEF", input);  // found without regard to case
    ASSERT_EQ(Number(RewriteDropFile(bbs_path_, 1, false, 0, nullptr)), 0);
    EXPECT_EQ(Read("DORINFO1.DEF"), Join(lines));
    EXPECT_FALSE(fs::exists(dir_ / "dorinfo1.def"));  // the existing name is kept
  }
}

TEST_F(RewriteDropFileTest, ShortOrMissingFileIsAnErrorAndLeftAlone) {
  EXPECT_EQ(RewriteDropFile(bbs_path_, 1, true, 10, nullptr), kErrFileNotFound);
  EXPECT_FALSE(fs::exists(dir_ / "dorinfo1.def"));  // never created

  auto lines = SampleLines();
  lines.pop_back();
  const std::string eleven = Join(lines);
  Write("dorinfo1.def", eleven);
  int32_t security = -99;
  EXPECT_EQ(RewriteDropFile(bbs_path_, 1, true, 10, &security), kErrInputPastEnd);
  EXPECT_EQ(Read("dorinfo1.def"), eleven);
  EXPECT_EQ(security, -99);

  EXPECT_EQ(RewriteDropFile(bbs_path_ + "nosuchdir/", 1, true, 10, nullptr), kErrPathNotFound);
}

TEST_F(RewriteDropFileTest, SecurityFromLine11) {
  // Blanks and one quote before the number are skipped and what follows it is ignored; text with
  // no number gives 0.
  const std::pair<std::string, int32_t> cases[] = {
      {"100", 100}, {" 250,extra", 250}, {"\"75\"", 75}, {"abc", 0}, {"", 0}, {"-1", -1}};
  for (const auto& [line11, value] : cases) {
    auto lines = SampleLines();
    lines[10] = line11;
    Write("dorinfo1.def", Join(lines));
    int32_t security = -99;
    ASSERT_EQ(Number(RewriteDropFile(bbs_path_, 1, false, 0, &security)), 0);
    EXPECT_EQ(security, value) << line11;
    EXPECT_EQ(Read("dorinfo1.def"), Join(lines));  // line 11 itself is kept
  }
}

TEST_F(RewriteDropFileTest, DosPathThroughDriveMapping) {
  fs::create_directory(dir_ / "BBS");
  std::ofstream(dir_ / "BBS" / "dorinfo7.def", std::ios::binary) << Join(SampleLines());
  const char* old = getenv("QELMO_DRIVE_Q");
  // Copied because the later setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("QELMO_DRIVE_Q", dir_.c_str(), 1);
  RunTimeCode rc = RewriteDropFile("Q:\\bbs\\", 7, true, 12, nullptr);
  // Restored before the assertion, which would leave the test early on failure and let the mapping
  // reach other tests.
  if (old) setenv("QELMO_DRIVE_Q", saved.c_str(), 1); else unsetenv("QELMO_DRIVE_Q");
  ASSERT_EQ(rc, kErrNone);
  auto lines = SampleLines();
  lines[11] = "12";
  EXPECT_EQ(Read("BBS/dorinfo7.def"), Join(lines));
}

std::string Fixture(const std::string& relative) {
  std::ifstream in(std::string(QELMO_SOURCE_DIR) + "/tests/fixtures/hosts/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The other formats: a DOOR.SYS gets lines 18 and 19 (and 29, 30 after a
// download) and keeps every other byte, Maximus NG's binary line 14
// included; a DOOR32.SYS is read for its level and never written.
TEST_F(RewriteDropFileTest, DoorSysLinesInPlaceAndDoor32NeverWritten) {
  const std::string door_sys = Fixture("maximus/Door.Sys");
  // Fixture returns empty text for a file it cannot open, so this stops the test before it
  // compares nothing with nothing.
  ASSERT_FALSE(door_sys.empty());
  Write("Door.Sys", door_sys);
  DropLocation where;
  where.name = "Door.Sys";
  where.host_path = (dir_ / "Door.Sys").string();
  where.format = DropFormat::kDoorSys;
  int32_t security = 0;
  EXPECT_EQ(RewriteDropFileAt(where, false, 0, &security), kErrNone);
  EXPECT_EQ(security, 50);
  EXPECT_TRUE(Read("Door.Sys") == door_sys);  // keep-time: nothing to write

  EXPECT_EQ(RewriteDropFileAt(where, true, 12, nullptr), kErrNone);
  std::string want = door_sys;
  // The match begins at a line end, which + 1 skips; the 7 characters replaced are "2700", its
  // line end and "46". 12 minutes make 720 seconds.
  want.replace(want.find("\n2700\n46\n") + 1, 7, "720\n12");
  EXPECT_TRUE(Read("Door.Sys") == want);

  // An unlimited caller: minutes whole, seconds held at 32767.
  EXPECT_EQ(RewriteDropFileAt(where, true, 40000, nullptr), kErrNone);
  EXPECT_NE(Read("Door.Sys").find("\n32767\n40000\nGR\n"), std::string::npos);

  const std::string before_counts = Read("Door.Sys");
  EXPECT_EQ(WriteDoorSysCounts(where, 21, 237), kErrNone);
  // Lines 29 and 30 ("0", "0") become the counts; line 31 and all before stay.
  EXPECT_TRUE(Read("Door.Sys") == before_counts.substr(0, before_counts.size() - 9) + "21\n237\n9999\n")
      << Read("Door.Sys").substr(before_counts.size() - 20);

  const std::string door32 = Fixture("wwiv/door32.sys");
  fs::create_directory(dir_ / "node");
  Write("node/door32.sys", door32);
  DropLocation where32;
  where32.name = "door32.sys";
  where32.host_path = (dir_ / "node/door32.sys").string();
  where32.format = DropFormat::kDoor32;
  EXPECT_EQ(RewriteDropFileAt(where32, true, 5, &security), kErrNone);
  EXPECT_EQ(security, 50);
  EXPECT_TRUE(Read("node/door32.sys") == door32);
  EXPECT_EQ(WriteDoorSysCounts(where32, 1, 1), kErrNone);
  EXPECT_TRUE(Read("node/door32.sys") == door32);
  EXPECT_FALSE(fs::exists(dir_ / "node/.qelmo.lck")) << "a lock file for a file only read";

  // A file its reader refuses is left as it was.
  Write("Door.Sys", "COM1:\nnot a door.sys\n");
  EXPECT_EQ(RewriteDropFileAt(where, true, 5, nullptr), kErrInputPastEnd);
  EXPECT_EQ(Read("Door.Sys"), "COM1:\nnot a door.sys\n");
  EXPECT_EQ(DescribeDropFileTrouble(where, kErrInputPastEnd),
            "Door.Sys line 3: expected one of the 52 (or 31) lines of a DOOR.SYS, found nothing");
}

}  // namespace
}  // namespace qelmo
