/*
 * Runs LocateDropFile against real files in temporary directories, which QELMO_DRIVE_C maps as
 * drive C so that DOS and host spellings can be compared. The fixture sets up the drive, the BBS
 * directory and the configuration; the tests then add files and check the path, format and user
 * record that come back, or the code and wording of a failure. The variable belongs to the whole
 * process, so TearDown removes it.
 */
#include "door/core/drop_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

constexpr const char* kDorinfo = "B\r\nS\r\nS\r\nCOM1\r\n9600 BAUD,N,8,1\r\n0\r\nJ\r\nC\r\nX\r\n1\r\n10\r\n30\r\n";
constexpr const char* kDoor32 = "2\n5\n38400\nBBS\n7\nJane\njane\n50\n45\n1\n2\n";

// config names node 3, so the default lookup wants DORINFO3.DEF; the BBS directory exists but
// starts empty.
struct DropLocationTest : ::testing::Test {
  TempDir dir;
  DoorConfig config;
  void SetUp() override {
    setenv("QELMO_DRIVE_C", dir.path().c_str(), 1);
    config.bbs_path = "C:\\BBS\\";
    config.node_number = 3;
    dir.MakeDir("BBS");
  }
  void TearDown() override { unsetenv("QELMO_DRIVE_C"); }
};

TEST_F(DropLocationTest, NamedNowhereIsTheNodesDorinfoInTheBbsPathThenLocalDef) {
  // The name on disk is lower case while the lookup asks for LOCAL.DEF: `name` keeps the DOS
  // spelling asked for and host_path gets the one on disk.
  dir.Write("BBS/local.def", kDorinfo);
  Result<DropLocation> where = LocateDropFile(config, "");
  ASSERT_TRUE(where.ok()) << where.status().ToString();
  EXPECT_EQ(where.value().name, "C:\\BBS\\LOCAL.DEF");
  EXPECT_EQ(where.value().host_path, dir.path() + "/BBS/local.def");
  // LOCAL.DEF is still there, so this shows that the node's DORINFO is preferred, not merely
  // found.
  dir.Write("BBS/dorinfo3.def", kDorinfo);
  where = LocateDropFile(config, "");
  ASSERT_TRUE(where.ok());
  EXPECT_EQ(where.value().name, "C:\\BBS\\DORINFO3.DEF");
  EXPECT_EQ(where.value().host_path, dir.path() + "/BBS/dorinfo3.def");
  EXPECT_FALSE(where.value().named);
  // No EXITINFO.BBS was written: for the default set-up the path is filled in without looking for
  // the file.
  EXPECT_EQ(where.value().user_record_path, "C:\\BBS\\EXITINFO.BBS");
  EXPECT_TRUE(where.value().user_record_required);
}

TEST_F(DropLocationTest, MissingNamesTheHostPath) {
  Result<DropLocation> where = LocateDropFile(config, "");
  ASSERT_FALSE(where.ok());
  EXPECT_EQ(where.status().dos_code(), kDosFileNotFound);
  EXPECT_EQ(where.status().reason(), "C:\\BBS\\DORINFO3.DEF: " + dir.path() +
                                         "/BBS/DORINFO3.DEF: No such file or directory (nor LOCAL.DEF there)");
  where = LocateDropFile(config, dir.path() + "/NODE3/door32.sys");
  ASSERT_FALSE(where.ok());
  EXPECT_EQ(where.status().dos_code(), kDosPathNotFound);
  // NODE3 did not exist for the call before, hence code 3; now the path resolves and fails for
  // being a directory.
  dir.MakeDir("NODE3/door32.sys");  // a directory is no drop file
  where = LocateDropFile(config, dir.path() + "/NODE3/door32.sys");
  ASSERT_FALSE(where.ok());
  EXPECT_EQ(where.status().reason(), dir.path() + "/NODE3/door32.sys: not a regular file");
}

TEST_F(DropLocationTest, NamedFileByNameOrContentsWithTheRecordBeside) {
  struct Case {
    const char* file;
    const char* contents;
    DropFormat format;
    // `record` and `record_used` differ for DOOR32.SYS, where a record lying beside the drop file
    // must be ignored.
    bool record;  // an EXITINFO.BBS is written beside it
    bool record_used;
  };
  const Case cases[] = {
      {"NODE2/DOOR32.SYS", kDoor32, DropFormat::kDoor32, true, false},
      {"NODE2/Door.Sys", "COM1:\n", DropFormat::kDoorSys, false, false},
      {"NODE2/DORINFO1.DEF", kDorinfo, DropFormat::kDorinfo, false, false},
      {"NODE2/dorinfo1.def", kDorinfo, DropFormat::kDorinfo, true, true},
      {"NODE2/drop.txt", kDoor32, DropFormat::kDoor32, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir node;
    // Points drive C away from the fixture's directory for this case, so the DOS spelling below
    // reaches the same file as the host path.
    setenv("QELMO_DRIVE_C", node.path().c_str(), 1);
    node.Write(c.file, c.contents);
    // Its contents do not matter here, since LocateDropFile checks the record's presence without
    // reading it.
    if (c.record) node.Write("NODE2/exitinfo.bbs", std::string(644, 'x'));
    // As a host path, and as a DOS path on the drive.
    for (const std::string& named : {node.path() + "/" + c.file, std::string("C:\\") + c.file}) {
      Result<DropLocation> where = LocateDropFile(config, named);
      ASSERT_TRUE(where.ok()) << where.status().ToString();
      EXPECT_TRUE(where.value().named);
      EXPECT_EQ(where.value().name, named);
      EXPECT_EQ(where.value().host_path, node.path() + "/" + c.file);
      EXPECT_EQ(where.value().format, c.format);
      EXPECT_FALSE(where.value().user_record_required);
      EXPECT_EQ(where.value().user_record_path, c.record_used ? node.path() + "/NODE2/exitinfo.bbs" : "");
    }
  }
}

}  // namespace
}  // namespace qelmo
