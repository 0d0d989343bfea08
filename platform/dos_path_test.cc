/*
 * Builds a real directory tree for each test, maps drives onto it through environment variables,
 * and compares what the path functions return with names spelled as they are on disk. Most tests
 * walk a table of cases and print the input when one fails, so a new rule usually means a new row.
 * The environment and the current directory belong to the whole process, so tests that share a
 * process must run one after another. The host file system must be case-sensitive, because some
 * tests need several spellings of one name side by side.
 */
#include "platform/dos_path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

// A scratch tree mapped as drive C (and D for a nested root); the process
// cwd is restored afterwards because several tests change it.
class DosPathTest : public ::testing::Test {
 protected:
  // The root is made canonical because the relative-path test compares results with the current
  // directory, which the system reports without symbolic links. The names mix upper and lower case
  // on purpose, so a lookup that merely copied its input would fail.
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    fs::create_directories(root_ + "/c/bbs/Files");
    fs::create_directories(root_ + "/c/Doors/qelmo");
    Touch("/c/bbs/files.bbs");
    Touch("/c/bbs/Files/readme.TXT");
    Touch("/c/Doors/qelmo/Qelmo.cnf");
    setenv("QELMO_DRIVE_C", (root_ + "/c").c_str(), 1);
    // D lies inside C, so a path below Doors has two possible DOS forms, and its value ends in "/"
    // to exercise the trimming of roots.
    setenv("QELMO_DRIVE_D", (root_ + "/c/Doors/").c_str(), 1);
    // A mapping inherited from the developer's shell would break the tests that need Q unmapped.
    unsetenv("QELMO_DRIVE_Q");
  }
  void TearDown() override {
    unsetenv("QELMO_DRIVE_C");
    unsetenv("QELMO_DRIVE_D");
  }
  // Takes a name such as "/c/bbs/SYS", the form that is also appended to root_; the leading "/" is
  // cut off before the name goes to tmp_. The assertion leaves only this helper, so the calling
  // test runs on after a failure.
  void Touch(const std::string& relative) {
    tmp_.Write(relative.substr(1), "");
    ASSERT_TRUE(tmp_.Exists(relative.substr(1)));
  }
  // Declared before keep_cwd_ and therefore destroyed after it: the process leaves the tree before
  // the tree's owner goes away.
  TempDir tmp_;
  ScopedChdir keep_cwd_{"."};  // put back when the test ends
  std::string root_;
};

TEST_F(DosPathTest, ResolvesDrivePathsCaseInsensitively) {
  struct Case {
    const char* dos;
    DosCode code;
    const char* host;  // relative to root_
  };
  // The less obvious rows: "NOPE\.." cancels out although NOPE does not exist; a missing last
  // component is fine, but a missing directory before it is an error; and "d:\..\QELMO" stays at
  // D's root, giving /c/Doors/qelmo and not /c/qelmo.
  const Case cases[] = {
      {"C:\\BBS\\FILES.BBS", kDosOk, "/c/bbs/files.bbs"},
      {"c:/bbs/files.bbs", kDosOk, "/c/bbs/files.bbs"},
      {"C:\\BBS\\FILES\\README.TXT", kDosOk, "/c/bbs/Files/readme.TXT"},
      {"C:\\DOORS\\QELMO\\QELMO.CNF", kDosOk, "/c/Doors/qelmo/Qelmo.cnf"},
      {"C:\\BBS\\", kDosOk, "/c/bbs"},
      {"C:\\", kDosOk, "/c"},
      {"C:", kDosOk, "/c"},
      {"C:BBS\\FILES.BBS", kDosOk, "/c/bbs/files.bbs"},
      {"C:\\BBS\\New File.Txt", kDosOk, "/c/bbs/New File.Txt"},
      {"C:\\BBS\\.\\FILES\\..\\FILES.BBS", kDosOk, "/c/bbs/files.bbs"},
      {"C:\\..\\..\\BBS\\FILES.BBS", kDosOk, "/c/bbs/files.bbs"},
      {"C:\\BBS\\NOPE\\..\\FILES.BBS", kDosOk, "/c/bbs/files.bbs"},
      {"C:\\NODIR\\NEW.TXT", kDosPathNotFound, "/c/NODIR/NEW.TXT"},
      {"C:\\BBS\\FILES.BBS\\X", kDosPathNotFound, "/c/bbs/files.bbs/X"},
      {"D:\\QELMO\\QELMO.CNF", kDosOk, "/c/Doors/qelmo/Qelmo.cnf"},
      {"d:\\..\\QELMO", kDosOk, "/c/Doors/qelmo"},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveDosPath(c.dos, &host).dos_code(), c.code) << c.dos;
    // Checked for the failing rows too: on an error the rest of the path is still expected, as
    // written.
    EXPECT_EQ(host, root_ + c.host) << c.dos;
  }
}

// Several spellings of one name: the all-upper-case one (the BBS's), else
// the one asked for, else the first in byte order.
TEST_F(DosPathTest, SeveralSpellingsUpperCaseThenExactThenFirstInSortedOrder) {
  // With the files.bbs made by SetUp, FILES now has an all-upper-case spelling while EXITINFO has
  // three mixed ones and none in upper case, so each step of the rule decides at least one row.
  Touch("/c/bbs/FILES.BBS");
  Touch("/c/bbs/Files.bbs");
  Touch("/c/bbs/files.bbs");
  Touch("/c/bbs/Exitinfo.bbs");
  Touch("/c/bbs/exitinfo.BBS");
  Touch("/c/bbs/exitInfo.bbs");
  struct Case {
    const char* dos;
    const char* host;
  };
  // Upper-case letters sort before lower-case ones in byte order, so "Exitinfo.bbs" comes first of
  // its three. Asking for "exitInfo.bbs" still gets that file, because an exact match is tried
  // before the order counts.
  const Case cases[] = {
      {"C:\\BBS\\Files.bbs", "/c/bbs/FILES.BBS"},
      {"C:\\BBS\\files.bbs", "/c/bbs/FILES.BBS"},
      {"C:\\BBS\\FILES.BBS", "/c/bbs/FILES.BBS"},
      {"C:\\BBS\\exitInfo.bbs", "/c/bbs/exitInfo.bbs"},  // no upper-case one: as asked
      {"C:\\BBS\\EXITINFO.bbs", "/c/bbs/Exitinfo.bbs"},  // "Exitinfo.bbs" < "exitInfo.bbs" < ...
      {"C:\\BBS\\EXITINFO.BBS", "/c/bbs/Exitinfo.bbs"},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_EQ(ResolveDosPath(c.dos, &host).dos_code(), kDosOk) << c.dos;
    EXPECT_EQ(host, root_ + c.host) << c.dos;
  }
}

TEST_F(DosPathTest, PlainFileNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  // The rule looks at the text alone, so "A..B" is refused although it climbs nowhere, while the
  // single final dot of "NAME." passes. The "\x80\xFF" row guards the control-byte test: where
  // char is signed those bytes are negative, and a plain comparison with 32 would refuse them.
  const Case cases[] = {
      {"FILES.BBS", true},
      {"*.ZIP", true},
      {"A?C.TXT", true},
      {"NAME.", true},
      {"New File.Txt", true},
      {"\x80\xFF.ZIP", true},  // the PC character set is fine
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {"A..B", false},
      {".hidden", false},
      {".qelmo.lck", false},
      {"..\\..\\BBS\\*", false},
      {"../x", false},
      {"BBS\\FILES.BBS", false},
      {"BBS/FILES.BBS", false},
      {"\\ETC", false},
      {"C:FILES.BBS", false},
      {"C:", false},
      {"A.\nSH", false},
      {"A\rB", false},
      {"TAB\t", false},
      {std::string("SYS\0TEM", 7), false},
      {"DEL\x7F", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainDosFileName(c.name), c.plain) << c.name;
}

// A NUL would cut the host name short: "C:\BBS\SYS<NUL>TEM.LOG" must not
// name C:\BBS\SYS.
TEST_F(DosPathTest, NulByteIsRefused) {
  // The shortened name has to exist, or a lookup cut off at the NUL could go unnoticed.
  Touch("/c/bbs/SYS");
  // The lengths are given because a string built from a bare literal would itself end at the NUL:
  // "C:\BBS\SYS" is 10 bytes, the NUL makes 11 and "TEM.LOG" 18.
  for (std::string path : {std::string("C:\\BBS\\SYS\0TEM.LOG", 18), std::string("C:\\BBS\0\\SYS", 11),
                           std::string("\0", 1), root_ + std::string("/c/bbs/SYS\0X", 12)}) {
    // A starting value other than "" proves that the call clears the output and does not just
    // leave it alone.
    std::string host = "unchanged";
    EXPECT_EQ(ResolveDosPath(path, &host).dos_code(), kDosPathNotFound);
    EXPECT_EQ(host, "");
    // O_CREAT makes this the stronger check: a name that was only missing would be created and the
    // open would succeed.
    EXPECT_EQ(open(HostPath(path).c_str(), O_WRONLY | O_CREAT, 0644), -1);
  }
}

TEST_F(DosPathTest, UnmappedDriveIsPathNotFound) {
  std::string host = "unchanged";
  EXPECT_EQ(ResolveDosPath("Q:\\BBS\\FILES.BBS", &host).dos_code(), kDosPathNotFound);
  // A digit before the colon still counts as a drive, and one that cannot be mapped; the text is
  // not taken for a relative file name.
  EXPECT_EQ(ResolveDosPath("1:\\X", &host).dos_code(), kDosPathNotFound);
  // HostPath gives a name that cannot be opened, nor created below.
  std::string bad = HostPath("Q:\\BBS\\FILES.BBS");
  EXPECT_EQ(open(bad.c_str(), O_RDONLY), -1);
  // errno comes from the open just above, so no other system call may be put between the two
  // lines.
  EXPECT_EQ(RuntimeErrorFromErrno(errno), kErrPathNotFound);
  EXPECT_EQ(open((bad + "/x").c_str(), O_WRONLY | O_CREAT, 0644), -1);
  EXPECT_EQ(open(HostPath("C:\\NODIR\\NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), -1);
  // Neither resolving the path nor the failed open may make the missing directory on the way.
  EXPECT_FALSE(fs::exists(root_ + "/c/NODIR"));
}

TEST_F(DosPathTest, HostAndRelativePaths) {
  std::string host;
  // A host path is taken as it stands, with case matching for what exists.
  ASSERT_EQ(ResolveDosPath(root_ + "/c/BBS/FILES.BBS", &host).dos_code(), kDosOk);
  EXPECT_EQ(host, root_ + "/c/bbs/files.bbs");
  // Directory settings end in "\", so a host directory may carry one.
  ASSERT_EQ(ResolveDosPath(root_ + "/c/bbs\\FILES.BBS", &host).dos_code(), kDosOk);
  EXPECT_EQ(host, root_ + "/c/bbs/files.bbs");

  // From here on results depend on the current directory, which keep_cwd_ puts back afterwards.
  fs::current_path(root_ + "/c/bbs");
  ASSERT_EQ(ResolveDosPath("FILES.BBS", &host).dos_code(), kDosOk);
  EXPECT_EQ(host, root_ + "/c/bbs/files.bbs");
  // ".." leaves /c/bbs for /c, and DOORS is then matched to Doors.
  ASSERT_EQ(ResolveDosPath("..\\DOORS\\QELMO", &host).dos_code(), kDosOk);
  EXPECT_EQ(host, root_ + "/c/Doors/qelmo");
  // A leading "\" is the root of the drive holding the cwd.
  ASSERT_EQ(ResolveDosPath("\\DOORS", &host).dos_code(), kDosOk);
  EXPECT_EQ(host, root_ + "/c/Doors");
  // An empty path has no components, so what is left is the current directory itself.
  ASSERT_EQ(ResolveDosPath("", &host).dos_code(), kDosOk);
  EXPECT_EQ(host, root_ + "/c/bbs");
  EXPECT_EQ(HostPath("files.bbs"), root_ + "/c/bbs/files.bbs");
}

TEST_F(DosPathTest, DriveRootReadsEnvironmentEachCall) {
  EXPECT_EQ(DriveRoot('c'), root_ + "/c");
  EXPECT_EQ(DriveRoot('D'), root_ + "/c/Doors");  // trailing slash dropped
  EXPECT_EQ(DriveRoot('Q'), "");
  // The test never makes this directory: the value is expected back just as it was set.
  setenv("QELMO_DRIVE_Q", "/srv/q", 1);
  EXPECT_EQ(DriveRoot('q'), "/srv/q");
  unsetenv("QELMO_DRIVE_Q");
  EXPECT_EQ(DriveRoot('Q'), "");
  EXPECT_EQ(DriveRoot(':'), "");
}

TEST_F(DosPathTest, DosPathOfPicksTheLongestRoot) {
  EXPECT_EQ(DosPathOf(root_ + "/c/bbs/files.bbs"), "C:\\bbs\\files.bbs");
  EXPECT_EQ(DosPathOf(root_ + "/c"), "C:\\");
  EXPECT_EQ(DosPathOf(root_ + "/c/"), "C:\\");
  // Both roots match here, as C:\Doors\qelmo and D:\qelmo; the longer root gives D.
  EXPECT_EQ(DosPathOf(root_ + "/c/Doors/qelmo"), "D:\\qelmo");
  // "/cx" begins with the same characters as the root "/c" but is another directory, so a root
  // must match up to the end of a component.
  EXPECT_EQ(DosPathOf(root_ + "/cx/y"), root_ + "/cx/y");
  EXPECT_EQ(DosPathOf("/elsewhere/file"), "/elsewhere/file");
}

// What a sysop is told about a path the door cannot use names the fix.
TEST_F(DosPathTest, PathProblemsNameTheFix) {
  const std::string c = root_ + "/c";
  fs::create_directories(c + "/locked");
  Touch("/c/locked/EXITINFO.BBS");
  chmod((c + "/locked/EXITINFO.BBS").c_str(), 0444);
  // Comes after the file is made, since a directory with mode 0555 takes no new entries from an
  // ordinary user.
  chmod((c + "/locked").c_str(), 0555);
  struct Case {
    std::string path;
    bool writable;
    std::string problem;
  };
  const bool root = geteuid() == 0;  // root may write anything
  // A missing file is a problem only for reading; for writing, its directory is what counts. With
  // NODE7 missing, the message names NODE7 and not the file below it, so the sysop sees the first
  // thing to put right.
  const Case cases[] = {
      {"Q:\\BBS\\DORINFO1.DEF", false, "drive Q: is not mapped (set QELMO_DRIVE_Q to its host directory)"},
      {"q:\\BBS", false, "drive Q: is not mapped (set QELMO_DRIVE_Q to its host directory)"},
      {"C:\\BBS\\FILES.BBS", false, ""},
      {"C:\\BBS\\FILES.BBS", true, ""},
      {"C:\\BBS\\DORINFO1.DEF", false, c + "/bbs/DORINFO1.DEF: No such file or directory"},
      {"C:\\BBS\\NEW.TXT", true, ""},  // it would be made in a writable directory
      {"C:\\NODE7\\DORINFO1.DEF", false, c + "/NODE7: No such file or directory"},
      {"C:\\BBS\\FILES.BBS\\X", false, c + "/bbs/files.bbs: Not a directory"},
      {c + "/bbs/Files/README.TXT", false, ""},
      {"C:\\LOCKED\\EXITINFO.BBS", true,
       c + "/locked/EXITINFO.BBS: Permission denied" + (root ? " (read-only)" : "")},
      {"C:\\LOCKED\\DSZLOG.TXT", true, root ? "" : c + "/locked: Permission denied"},
  };
  for (const Case& k : cases) EXPECT_EQ(DescribePathProblem(k.path, k.writable), k.problem) << k.path;
  // Removing the file inside needs write permission on its directory, so the mode is put back
  // before the tree is cleaned up.
  chmod((c + "/locked").c_str(), 0755);
}

}  // namespace
}  // namespace qelmo
