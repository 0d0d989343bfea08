/*
 * Runs the file and directory operations on a real temporary tree, checks the DOS code each call
 * returns, then mostly looks at the host side directly to see what really changed. The fixture
 * maps C: and D: to two directories of that tree through environment variables, leaves Q: unmapped
 * and keeps a third directory outside both drives. Names go in as DOS paths, host paths or
 * relative names, often in another case than on disk. Environment and current directory belong to
 * the whole process, so the fixture puts both back after each test.
 */
#include "platform/file_util.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Canonical, because getcwd reports a path free of symbolic links; a temporary directory
    // reached through a link would otherwise fail the comparisons with the current path.
    root_ = fs::canonical(tmp_.path()).string();
    fs::create_directories(root_ + "/c/bbs/files");
    fs::create_directories(root_ + "/d/upload");
    fs::create_directories(root_ + "/host");
    Write("/c/bbs/files.bbs", "list\r\n");
    setenv("QELMO_DRIVE_C", (root_ + "/c").c_str(), 1);
    setenv("QELMO_DRIVE_D", (root_ + "/d").c_str(), 1);
    // A value inherited from the caller's environment would map the drive that the tests need
    // unmapped.
    unsetenv("QELMO_DRIVE_Q");
  }
  void TearDown() override {
    unsetenv("QELMO_DRIVE_C");
    unsetenv("QELMO_DRIVE_D");
  }
  // Paths here start with a slash so that they can be appended to root_; the slash is cut off for
  // tmp_, which takes relative names. A failed ASSERT leaves only this helper, not the calling
  // test.
  void Write(const std::string& relative, const std::string& data) {
    tmp_.Write(relative.substr(1), data);
    ASSERT_EQ(tmp_.Read(relative.substr(1)), data);
  }
  // The marker keeps a missing file apart from an empty one, which the copy of an empty file
  // depends on.
  std::string Read(const std::string& relative) {
    return tmp_.Exists(relative.substr(1)) ? tmp_.Read(relative.substr(1)) : "<missing>";
  }
  static time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm when = {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // Lets mktime decide whether daylight saving time applies on that date; a fixed 0 could shift
    // summer stamps by an hour.
    when.tm_isdst = -1;
    return mktime(&when);
  }
  time_t MTime(const std::string& relative) {
    struct stat st;
    if (stat((root_ + relative).c_str(), &st) != 0) return -1;
    return st.st_mtime;
  }
  // Declared before keep_cwd_: members are destroyed in reverse order, so the current directory is
  // restored before the tree's owner goes.
  TempDir tmp_;
  ScopedChdir keep_cwd_{"."};  // put back when the test ends
  std::string root_;
};

TEST_F(FileUtilTest, ExistenceTests) {
  // The two answers are not opposites: a directory is neither missing nor a file, so each row
  // states both.
  struct Case {
    std::string name;
    bool missing;
    bool exists;
  };
  const Case cases[] = {
      {"C:\\BBS\\FILES.BBS", false, true},
      {"c:/bbs/Files.Bbs", false, true},
      {root_ + "/c/bbs/files.bbs", false, true},
      {"C:\\BBS\\FILES", false, false},  // a directory exists but is no readable file
      {"C:\\BBS\\NONE.BBS", true, false},
      {"C:\\NODIR\\X", true, false},
      {"Q:\\BBS\\FILES.BBS", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathMissing(c.name), c.missing) << c.name;
    EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  }
}

TEST_F(FileUtilTest, DeleteFileCodes) {
  Write("/c/bbs/dl.bat", "x");
  EXPECT_EQ(DeleteFile("C:\\BBS\\DL.BAT").dos_code(), kDosOk);
  EXPECT_FALSE(fs::exists(root_ + "/c/bbs/dl.bat"));
  EXPECT_EQ(DeleteFile("C:\\BBS\\DL.BAT").dos_code(), kDosFileNotFound);
  EXPECT_EQ(DeleteFile("").dos_code(), kDosFileNotFound);
  EXPECT_EQ(DeleteFile("C:\\NODIR\\DL.BAT").dos_code(), kDosPathNotFound);
  // An unmapped drive in a file name counts as a path not found, while ChangeDrive reports an
  // invalid drive.
  EXPECT_EQ(DeleteFile("Q:\\DL.BAT").dos_code(), kDosPathNotFound);
  EXPECT_EQ(DeleteFile("C:\\BBS\\FILES").dos_code(), kDosAccessDenied);
  EXPECT_TRUE(fs::is_directory(root_ + "/c/bbs/files"));
}

TEST_F(FileUtilTest, CopyFileKeepsContentsAndDate) {
  std::string data;
  // 3000 bytes make two full blocks and a last one of 952; the values run through all 256 bytes,
  // zero included, so a copy that stops at a zero byte would show.
  for (int i = 0; i < 3000; ++i) data += static_cast<char>(i * 7);  // not a multiple of 1024
  Write("/d/upload/NEW.ZIP", data);
  Write("/c/bbs/files/new.zip", std::string(5000, 'o'));  // longer: must be truncated
  time_t stamp = LocalTime(1991, 12, 21, 14, 5, 9);
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  // Set after the contents are written, since writing would move the modification time to now.
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ + "/d/upload/NEW.ZIP").c_str(), times, 0), 0);

  EXPECT_EQ(CopyFile("D:\\UPLOAD\\NEW.ZIP", "C:\\BBS\\FILES\\NEW.ZIP").dos_code(), kDosOk);
  EXPECT_EQ(Read("/c/bbs/files/new.zip"), data);
  EXPECT_EQ(MTime("/c/bbs/files/new.zip"), stamp);

  EXPECT_EQ(CopyFile("D:\\UPLOAD\\NEW.ZIP", "C:\\BBS\\FILES\\Fresh.Zip").dos_code(), kDosOk);
  EXPECT_EQ(Read("/c/bbs/files/Fresh.Zip"), data);

  Write("/d/upload/empty", "");
  // The first read already returns 0, so nothing is written, yet the target must exist.
  EXPECT_EQ(CopyFile("D:\\UPLOAD\\EMPTY", "D:\\UPLOAD\\EMPTY2").dos_code(), kDosOk);
  EXPECT_EQ(Read("/d/upload/EMPTY2"), "");
}

TEST_F(FileUtilTest, CopyFileFailures) {
  EXPECT_EQ(CopyFile("D:\\UPLOAD\\MISSING.ZIP", "C:\\X.ZIP").dos_code(), kDosFileNotFound);
  // The source is opened before the target is created, so a missing source leaves no empty target
  // behind.
  EXPECT_FALSE(fs::exists(root_ + "/c/X.ZIP"));
  EXPECT_EQ(CopyFile("C:\\BBS\\FILES.BBS", "C:\\NODIR\\X").dos_code(), kDosPathNotFound);
  EXPECT_EQ(CopyFile("C:\\BBS\\FILES.BBS", "Q:\\X").dos_code(), kDosPathNotFound);
  EXPECT_EQ(CopyFile("C:\\BBS\\FILES", "C:\\X").dos_code(), kDosAccessDenied);
  // Onto itself (under another spelling): refused, the file survives.
  EXPECT_EQ(CopyFile("C:\\BBS\\FILES.BBS", "c:\\bbs\\FILES.BBS").dos_code(), kDosAccessDenied);
  EXPECT_EQ(Read("/c/bbs/files.bbs"), "list\r\n");
}

// A FIFO (nobody at its other end) is no file: tests and copies say so at
// once instead of waiting in open().
TEST_F(FileUtilTest, FifoIsNoFileAndNeverBlocks) {
  ASSERT_EQ(mkfifo((root_ + "/c/bbs/PIPE.ZIP").c_str(), 0644), 0);
  EXPECT_FALSE(PathMissing("C:\\BBS\\PIPE.ZIP"));
  EXPECT_FALSE(FileExists("C:\\BBS\\PIPE.ZIP"));
  EXPECT_EQ(CopyFile("C:\\BBS\\PIPE.ZIP", "C:\\BBS\\COPY.ZIP").dos_code(), kDosAccessDenied);
  EXPECT_FALSE(fs::exists(root_ + "/c/bbs/COPY.ZIP"));
  EXPECT_EQ(CopyFile("C:\\BBS\\FILES.BBS", "C:\\BBS\\PIPE.ZIP").dos_code(), kDosAccessDenied);
  // Opening this device for writing would succeed, so only the check for a regular file can refuse
  // it.
  EXPECT_EQ(CopyFile("C:\\BBS\\FILES.BBS", "/dev/null").dos_code(), kDosAccessDenied);
}

TEST_F(FileUtilTest, SetFileDate) {
  struct Case {
    const char* time;
    const char* date;
    DosCode code;
    int year, month, day, hour, minute, second;
  };
  // The hour 25 and February 30 read well as digits and fail only in the conversion to a time;
  // "12:00" fails earlier, as the minute must be followed by a colon.
  const Case cases[] = {
      {"14:05:09", "12-21-91", kDosOk, 1991, 12, 21, 14, 5, 9},
      {"00:00:00", "01-01-80", kDosOk, 1980, 1, 1, 0, 0, 0},
      {"23:59:59", "02-29-24", kDosOk, 2024, 2, 29, 23, 59, 59},
      {"07:30:00", "06-15-2003", kDosOk, 2003, 6, 15, 7, 30, 0},
      {"25:00:00", "01-01-91", kDosInvalidFunction, 0, 0, 0, 0, 0, 0},
      {"12:00:00", "02-30-91", kDosInvalidFunction, 0, 0, 0, 0, 0, 0},
      {"12:00", "01-01-91", kDosInvalidFunction, 0, 0, 0, 0, 0, 0},
      {"12:00:00", "", kDosInvalidFunction, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, because earlier rows have changed the date; a refused text must
    // leave it as it was.
    time_t before = MTime("/c/bbs/files.bbs");
    EXPECT_EQ(SetFileDate("C:\\BBS\\FILES.BBS", c.time, c.date).dos_code(), c.code) << c.time << " " << c.date;
    time_t want = c.code == kDosOk ? LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second) : before;
    EXPECT_EQ(MTime("/c/bbs/files.bbs"), want) << c.time << " " << c.date;
  }
  EXPECT_EQ(SetFileDate("C:\\BBS\\NONE", "12:00:00", "01-01-91").dos_code(), kDosFileNotFound);
}

// The steps build on each other: each starts in the current directory the previous one left.
TEST_F(FileUtilTest, DrivesAndDirectories) {
  fs::current_path(root_ + "/host");
  EXPECT_EQ(CurrentDrive(), 0);
  // The directory's length is its string's size, no field of its own.
  auto working_dir = [](std::string_view drive_text, std::string* dir) {
    // A failure empties dir, so a result left from an earlier call cannot pass; the Q row expects
    // just that.
    const Result<std::string> found = WorkingDir(drive_text);
    *dir = found.ok() ? *found : std::string();
    return found.status().dos_code();
  };
  std::string dir;
  EXPECT_EQ(working_dir("", &dir), kDosOk);
  EXPECT_EQ(dir, root_ + "/host");

  EXPECT_EQ(ChangeDrive("").dos_code(), kDosOk);
  EXPECT_EQ(fs::current_path().string(), root_ + "/host");
  EXPECT_EQ(ChangeDrive("Q:\\").dos_code(), kDosInvalidDrive);
  // Only the letter counts here: the current directory becomes the drive's root, not the directory
  // named after it.
  EXPECT_EQ(ChangeDrive("C:\\BBS\\FILES\\").dos_code(), kDosOk);
  EXPECT_EQ(fs::current_path().string(), root_ + "/c");
  EXPECT_EQ(CurrentDrive(), 'C');

  EXPECT_EQ(ChangeDir("C:\\BBS\\FILES\\").dos_code(), kDosOk);
  EXPECT_EQ(fs::current_path().string(), root_ + "/c/bbs/files");
  EXPECT_EQ(ChangeDrive("c:").dos_code(), kDosOk);  // already on C: stays put
  EXPECT_EQ(fs::current_path().string(), root_ + "/c/bbs/files");

  struct Case {
    const char* drive;
    const char* directory;
    DosCode error;
  };
  // Taken in /c/bbs/files: the drive's root is cut off and slashes turn into backslashes, while
  // the host's lower case stays.
  const Case cases[] = {
      {"", "\\bbs\\files", kDosOk}, {"C", "\\bbs\\files", kDosOk}, {"c:\\", "\\bbs\\files", kDosOk},
      {"D", "\\", kDosOk},          {"Q", "", kDosInvalidDrive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(working_dir(c.drive, &dir), c.error) << c.drive;
    EXPECT_EQ(dir, c.directory) << c.drive;
  }

  EXPECT_EQ(ChangeDir("..").dos_code(), kDosOk);
  EXPECT_EQ(fs::current_path().string(), root_ + "/c/bbs");
  EXPECT_EQ(ChangeDir("C:\\NODIR").dos_code(), kDosPathNotFound);
  EXPECT_EQ(ChangeDir("C:\\BBS\\FILES.BBS").dos_code(), kDosPathNotFound);
  EXPECT_EQ(ChangeDir("Q:\\").dos_code(), kDosPathNotFound);
  // None of the three failed changes may have moved the current directory.
  EXPECT_EQ(fs::current_path().string(), root_ + "/c/bbs");
  EXPECT_EQ(ChangeDir(root_ + "/d/UPLOAD").dos_code(), kDosOk);
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(ChangeDrive("D:").dos_code(), kDosOk);
  // Still in upload: going to the root again would have lost the place on the drive.
  EXPECT_EQ(fs::current_path().string(), root_ + "/d/upload");
}

}  // namespace
}  // namespace qelmo
