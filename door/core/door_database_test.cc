/*
 * Checks which file the database path names and what an unreachable path reports. The fixture maps
 * drives C and D into a temporary directory and leaves Q unmapped. Each test passes
 * DoorDatabasePath a variable value directly and compares the host path or the error's reason.
 */
#include "door/core/door_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

class DoorDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QELMO_DRIVE_C", dir_.path().c_str(), 1);
    // Drive D is a directory inside drive C's, so D:\shared reaches nodes/SHARED under the same
    // temporary root.
    setenv("QELMO_DRIVE_D", dir_.Path("nodes").c_str(), 1);
    unsetenv("QELMO_DRIVE_Q");
    dir_.MakeDir("BBS");
    dir_.MakeDir("nodes/SHARED");
    config_.bbs_path = "C:\\bbs\\";
  }
  void TearDown() override {
    unsetenv("QELMO_DRIVE_C");
    unsetenv("QELMO_DRIVE_D");
  }
  TempDir dir_;
  DoorConfig config_;
};

TEST_F(DoorDatabaseTest, TheVariableWinsElseQelmoDbInTheBbsPath) {
  struct Case {
    const char* variable;
    std::string expected;
  };
  // A named string, because the table keeps only the pointer from c_str(), which must stay valid
  // through the loop.
  const std::string host = dir_.Path("nodes/board.db");
  const Case cases[] = {
      {nullptr, dir_.Path("BBS/qelmo.db")},  // the BBS path's own spelling
      {"", dir_.Path("BBS/qelmo.db")},
      {"D:\\shared\\QELMO.DB", dir_.Path("nodes/SHARED/QELMO.DB")},
      {host.c_str(), host},
  };
  for (const Case& c : cases) {
    Result<std::string> path = DoorDatabasePath(config_, c.variable);
    ASSERT_TRUE(path.ok()) << (c.variable ? c.variable : "(unset)") << ": " << path.status().ToString();
    EXPECT_EQ(*path, c.expected);
  }
  // A database already there under another spelling is the one used.
  dir_.Write("BBS/QELMO.DB", "");
  // Has to follow the loop: once QELMO.DB exists, the cases expecting the name qelmo.db would get
  // this spelling.
  EXPECT_EQ(*DoorDatabasePath(config_, nullptr), dir_.Path("BBS/QELMO.DB"));
}

TEST_F(DoorDatabaseTest, AnUnreachablePathSaysWhichSettingToMend) {
  struct Case {
    const char* bbs_path;
    const char* variable;
    const char* expected;
  };
  // Rows with the same paths raise the same error and look for different parts of its one message.
  const Case cases[] = {
      {"Q:\\BBS\\", nullptr, "set QELMO_DATABASE"},
      {"Q:\\BBS\\", nullptr, "QELMO_DRIVE_Q"},
      {"C:\\BBS\\", "Q:\\QELMO.DB", "QELMO_DATABASE=Q:\\QELMO.DB"},
      {"C:\\BBS\\", "Q:\\QELMO.DB", "QELMO_DRIVE_Q"},
      {"C:\\BBS\\", "C:\\NO\\SUCH\\QELMO.DB", "does the directory exist"},
  };
  for (const Case& c : cases) {
    config_.bbs_path = c.bbs_path;
    Result<std::string> path = DoorDatabasePath(config_, c.variable);
    ASSERT_FALSE(path.ok()) << c.expected;
    EXPECT_NE(path.status().reason().find(c.expected), std::string::npos) << path.status().reason();
  }
}

}  // namespace
}  // namespace qelmo
