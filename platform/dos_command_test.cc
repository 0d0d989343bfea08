/*
 * Checks the word splitter, REN's target names, the helper directory and above all the
 * interpreter, by running real command lines against a scratch tree. The DosCommandTest fixture
 * maps drives C and D into that tree, moves the process there and gives shell_ a sink that appends
 * to said_. Fake programs are small shell scripts that leave their arguments or output in files,
 * so a test can compare the exit code, the text in said_, the arguments received and the files
 * left behind. Environment and cwd belong to the whole process, so the fixture saves and restores
 * them around each test.
 */
#include "platform/dos_command.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// --- Pieces ------------------------------------------------------------------

TEST(SplitCommandLineTest, Table) {
  // Quotes group characters but do not end a word, so x"y z"w stays one word, xy zw. An empty pair
  // still makes an empty word, and an unclosed quote runs to the end of the line.
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   \t  ", {}},
      {"\r\n", {}},
      {"dsz port 1 sz C:\\FILES\\A.ZIP", {"dsz", "port", "1", "sz", "C:\\FILES\\A.ZIP"}},
      {"  lead   and  trail  ", {"lead", "and", "trail"}},
      {"tab\tsep", {"tab", "sep"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"x\"y z\"w", {"xy zw"}},
      {"empty \"\" word", {"empty", "", "word"}},
      {"open \"quote runs to end", {"open", "quote runs to end"}},
      {"Scan.exe C:\\UP\\FILE.ZIP  /NOMEM", {"Scan.exe", "C:\\UP\\FILE.ZIP", "/NOMEM"}},
      {"line\r", {"line"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.words) << "line: [" << c.line << "]";
  }
}

// Name and extension are filled separately, by position. With x*.* on file1.txt the x replaces f,
// the star takes ile1 from the second place on, and the extension's star takes txt: xile1.txt. Two
// question marks cut long to lo, and a pattern ending in a dot drops the extension.
TEST(RenameTargetTest, Table) {
  struct Case {
    const char* source;
    const char* target;
    const char* result;
  } cases[] = {
      {"flsearch.qx", "*.bak", "flsearch.bak"},
      {"flsearch.qx", "new.qx", "new.qx"},
      {"file1.txt", "?????.old", "file1.old"},
      {"file1.txt", "x*.*", "xile1.txt"},
      {"abc.txt", "*.", "abc"},
      {"abc", "*.doc", "abc.doc"},
      {"long.txt", "??.*", "lo.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenameTarget(c.source, c.target), c.result) << c.source << " -> " << c.target;
  }
}

// --- The interpreter on real files and real processes -----------------------------

// Drive C is a scratch tree, drive D another; a bin directory of fake
// programs comes first in PATH. Every fake writes its arguments, one a line,
// to args.txt in the scratch root and exits with its own code.
class DosCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root is made canonical because current_path returns a path with links resolved. With a
    // linked temp directory the cwd comparisons would otherwise fail.
    root_ = fs::canonical(temp_.path()).string();
    c_ = root_ + "/c";
    d_ = root_ + "/d";
    bin_ = root_ + "/bin";
    fs::create_directories(c_ + "/BBS/files");
    fs::create_directories(d_ + "/Upload");
    fs::create_directories(bin_);
    old_cwd_ = fs::current_path().string();
    // Each variable must be remembered before it is changed below, or TearDown would put back the
    // test's own values.
    Remember("PATH");
    Remember("QELMO_DRIVE_C");
    Remember("QELMO_DRIVE_D");
    Remember("QELMO_DRIVE_Q");
    Remember("SHELL");
    setenv("QELMO_DRIVE_C", c_.c_str(), 1);
    setenv("QELMO_DRIVE_D", d_.c_str(), 1);
    // Drive Q is left without a mapping, so the tests have a drive letter that must be refused.
    unsetenv("QELMO_DRIVE_Q");
    std::string path = bin_ + ":/usr/bin:/bin";
    setenv("PATH", path.c_str(), 1);
    fs::current_path(c_);
  }

  // Runs before temp_ is destroyed, so the process has left the scratch tree by then. A variable
  // that was unset is unset again, not set to an empty string.
  void TearDown() override {
    fs::current_path(old_cwd_);
    for (const auto& [name, value] : saved_env_) {
      if (value.has_value) {
        setenv(name.c_str(), value.text.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // A fake program `name` in `dir` (default the bin directory).
  std::string FakeProgram(const std::string& name, int code, std::string dir = "") {
    if (dir.empty()) dir = bin_;
    std::string path = dir + "/" + name;
    // The kernel starts a #! script with the path it executed in place of argv[0], so $0 shows
    // which file the lookup chose. printf repeats its format for each argument, and each run
    // overwrites args.txt.
    WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + root_ + "/args.txt'\nexit " +
                        std::to_string(code) + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // Like FakeProgram, but the body decides what is recorded and which code is returned.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = bin_ + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
  // Returns void because ASSERT_NE needs that. A failed assertion leaves only this function, not
  // the test that called it. An existing file is replaced, and missing parent directories are
  // created.
  static void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // The arguments the last fake received (argv[0] first).
  std::vector<std::string> Args() {
    // The text must end in a newline, as the fakes' printf leaves it: start then reaches the size
    // of the text and the loop stops. An argument holding a newline would show up as two.
    std::string text = ReadWholeFile(root_ + "/args.txt");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  int Run(const std::string& line) { return shell_.Run(line, Attach::kLocal); }
  std::string Cwd() { return fs::current_path().string(); }

  TempDir temp_;
  std::string root_, c_, d_, bin_;
  // Declared before shell_, whose sink appends here, so it outlives the interpreter. It keeps
  // growing over the runs of a test until the test clears it.
  std::string said_;
  DosCommandInterpreter shell_{[this](std::string_view text) { said_ += text; }};

 private:
  // Tells a variable that was unset from one that was set but empty.
  struct Saved {
    bool has_value = false;
    std::string text;
  };
  void Remember(const char* name) {
    const char* v = getenv(name);
    saved_env_.emplace_back(name, Saved{v != nullptr, v != nullptr ? v : ""});
  }
  std::string old_cwd_;
  std::vector<std::pair<std::string, Saved>> saved_env_;
};

// Each Run starts with echo on, so the three batch files do not affect one another. The prompt
// shows the cwd, not the batch file's directory, which is why the test moves to BBS first.
TEST_F(DosCommandTest, EchoOffHidesTheBatchLinesAndEchoTextIsShown) {
  WriteFile(c_ + "/BBS/t.bat", "Echo OFF\r\necho Hello there\r\nrem not shown\r\n\r\n   \r\n");
  fs::current_path(c_ + "/BBS");
  EXPECT_EQ(Run("C:\\BBS\\t.bat"), 0);
  // Unlike DOS, the ECHO OFF line itself is not echoed either: the sysop's
  // screen never shows "C:\BBS>Echo OFF" for the door's batch files.
  EXPECT_EQ(said_, "Hello there\r\n");
  said_.clear();
  // The dot turns the rest of the line into plain text, so the second line prints a blank and off
  // instead of switching the echo.
  WriteFile(c_ + "/BBS/u.bat", "  echo   off  \r\necho. off\r\n");
  EXPECT_EQ(Run("C:\\BBS\\u.bat"), 0);
  EXPECT_EQ(said_, " off\r\n");
  said_.clear();
  // OFF must be the whole rest of the line. Here it only begins a longer word, so the line is both
  // echoed and printed.
  WriteFile(c_ + "/BBS/v.bat", "echo offline\r\n");
  EXPECT_EQ(Run("C:\\BBS\\v.bat"), 0);
  EXPECT_EQ(said_, "\r\nC:\\BBS>echo offline\r\noffline\r\n");
}

// Echo is still off when the echo on line is read, so that line itself is not shown. The next one
// is, with its prompt, and the at sign hides the last although echo is on.
TEST_F(DosCommandTest, AtSignSuppressesTheEchoOfItsLine) {
  WriteFile(c_ + "/t.bat", "@echo off\r\necho one\r\necho on\r\necho two\r\n@echo three\r\n");
  EXPECT_EQ(Run("C:\\T.BAT"), 0);
  EXPECT_EQ(said_, "one\r\n\r\nC:\\>echo two\r\ntwo\r\nthree\r\n");
}

// Only the one character after ECHO is dropped, so three blanks before the text leave two. None of
// the lines is echoed with a prompt, because they are not in a batch.
TEST_F(DosCommandTest, EchoForms) {
  Run("echo");
  Run("ECHO.");
  Run("echo   spaced  text");
  EXPECT_EQ(said_, "ECHO is on\r\n\r\n  spaced  text\r\n");
}

// Coming back to C from D:\Upload lands in the root of C, not in BBS where the test started. The
// refused drive leaves the cwd as it was.
TEST_F(DosCommandTest, DriveChangeGoesToTheRootUnlessAlreadyOnTheDrive) {
  fs::current_path(c_ + "/BBS");
  Run("C:");
  EXPECT_EQ(Cwd(), c_ + "/BBS");
  Run("d:");
  EXPECT_EQ(Cwd(), d_);
  fs::current_path(d_ + "/Upload");
  Run("D:");
  EXPECT_EQ(Cwd(), d_ + "/Upload");
  Run("c:");
  EXPECT_EQ(Cwd(), c_);
  EXPECT_EQ(said_, "");
  Run("Q:");
  EXPECT_EQ(said_, "Invalid drive\r\n");
  EXPECT_EQ(Cwd(), c_);
}

TEST_F(DosCommandTest, ChangeDirAndPrintIt) {
  Run("cd \\bbs\\FILES\\");
  EXPECT_EQ(Cwd(), c_ + "/BBS/files");
  Run("CD");
  Run("cd..");
  EXPECT_EQ(Cwd(), c_ + "/BBS");
  Run("chdir\\");
  EXPECT_EQ(Cwd(), c_);
  Run("cd D:\\upload");
  EXPECT_EQ(Cwd(), d_ + "/Upload");
  Run("cd " + c_ + "/BBS");
  EXPECT_EQ(Cwd(), c_ + "/BBS");
  Run("cd \\nowhere");
  EXPECT_EQ(Cwd(), c_ + "/BBS");
  EXPECT_EQ(said_, "C:\\BBS\\files\r\nInvalid directory\r\n");
}

// Each name tests one limit of the pattern: bak has no extension, keep.bak2 a longer one, and
// dir.bak matches but is a directory, which DEL leaves alone.
TEST_F(DosCommandTest, DeleteWithWildcards) {
  for (const char* name : {"a.bak", "B.BAK", "c.txt", "bak", "keep.bak2", ".hidden.bak"}) {
    WriteFile(c_ + "/" + name, "x");
  }
  fs::create_directories(c_ + "/dir.bak");
  Run("del *.BAK");
  EXPECT_FALSE(fs::exists(c_ + "/a.bak"));
  EXPECT_FALSE(fs::exists(c_ + "/B.BAK"));
  EXPECT_TRUE(fs::exists(c_ + "/c.txt"));
  EXPECT_TRUE(fs::exists(c_ + "/bak"));
  EXPECT_TRUE(fs::exists(c_ + "/keep.bak2"));
  EXPECT_TRUE(fs::is_directory(c_ + "/dir.bak"));
  EXPECT_TRUE(fs::exists(c_ + "/.hidden.bak"));
  EXPECT_EQ(said_, "");
  WriteFile(c_ + "/file1.txt", "x");
  WriteFile(c_ + "/file12.txt", "x");
  // The question mark stands for one character, so file1.txt goes while file12.txt, with two
  // characters there, stays.
  Run("del FILE?.TXT");
  EXPECT_FALSE(fs::exists(c_ + "/file1.txt"));
  EXPECT_TRUE(fs::exists(c_ + "/file12.txt"));
  EXPECT_TRUE(fs::exists(c_ + "/c.txt"));

  WriteFile(c_ + "/BBS/files/Dl.Lst", "x");
  Run("ERASE C:\\BBS\\FILES\\DL.LST");
  EXPECT_FALSE(fs::exists(c_ + "/BBS/files/Dl.Lst"));
  Run("del flsearch.bak");
  Run("del *.zip");
  EXPECT_EQ(said_, "File not found\r\nFile not found\r\n");
}

TEST_F(DosCommandTest, RenameIsCaseInsensitiveAndNeverOverwrites) {
  // The converter's three steps, with the earlier backup present.
  WriteFile(c_ + "/flsearch.qx", "old table");
  WriteFile(c_ + "/new.qx", "new table");
  WriteFile(c_ + "/flsearch.bak", "older backup");
  // The order matters: REN refuses an existing target, so the old backup has to go first, and the
  // first REN has to free flsearch.qx before the second can use that name.
  Run("del flsearch.bak");
  Run("REN flsearch.qx flsearch.bak");
  Run("REN New.QX flsearch.qx");
  EXPECT_EQ(said_, "");
  EXPECT_EQ(ReadWholeFile(c_ + "/flsearch.bak"), "old table");
  EXPECT_EQ(ReadWholeFile(c_ + "/flsearch.qx"), "new table");
  EXPECT_FALSE(fs::exists(c_ + "/new.qx"));

  // An existing target, in any case, stops the rename.
  WriteFile(c_ + "/one.txt", "1");
  // The host's file system may hold two.txt beside TWO.TXT, so a check for the exact name would
  // let this rename through. The target must be compared in any case.
  WriteFile(c_ + "/TWO.TXT", "2");
  Run("rename ONE.TXT two.txt");
  EXPECT_EQ(said_, "Duplicate file name or file not found\r\n");
  EXPECT_EQ(ReadWholeFile(c_ + "/one.txt"), "1");
  EXPECT_EQ(ReadWholeFile(c_ + "/TWO.TXT"), "2");
  said_.clear();
  Run("ren missing.txt other.txt");
  EXPECT_EQ(said_, "Duplicate file name or file not found\r\n");
}

// The cwd is the root of C while the files are in BBS, so the last check shows that the new names
// land beside their source. The star keeps the source's case, giving B.old from B.QX.
TEST_F(DosCommandTest, RenameWithWildcardsInTheSourceDirectory) {
  WriteFile(c_ + "/BBS/a.qx", "a");
  WriteFile(c_ + "/BBS/B.QX", "b");
  WriteFile(c_ + "/BBS/c.txt", "c");
  Run("ren C:\\BBS\\*.QX *.old");
  EXPECT_EQ(said_, "");
  EXPECT_EQ(ReadWholeFile(c_ + "/BBS/a.old"), "a");
  EXPECT_EQ(ReadWholeFile(c_ + "/BBS/B.old"), "b");
  EXPECT_TRUE(fs::exists(c_ + "/BBS/c.txt"));
  EXPECT_FALSE(fs::exists(c_ + "/a.old"));
}

TEST_F(DosCommandTest, CopyKeepsContentsAndDate) {
  WriteFile(c_ + "/BBS/src.dat", std::string(200000, 'q') + "end");
  // The first entry is the access time and the second the modification time. They differ, so a
  // copy that took the wrong one would be noticed.
  struct timespec times[2] = {{1000000000, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (c_ + "/BBS/src.dat").c_str(), times, 0), 0);

  Run("copy C:\\bbs\\SRC.DAT D:\\upload\\copy.dat");
  // A directory as target keeps the source's own name, hence src.dat in Upload.
  Run("COPY \\BBS\\src.dat D:\\UPLOAD");
  for (const std::string& target : {d_ + "/Upload/copy.dat", d_ + "/Upload/src.dat"}) {
    EXPECT_EQ(ReadWholeFile(target), std::string(200000, 'q') + "end") << target;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 946684800) << target;
  }
  EXPECT_EQ(said_, "        1 file(s) copied\r\n        1 file(s) copied\r\n");
  said_.clear();
  // Both names lead to one file, though they differ in case. This has to be noticed before the
  // target is opened for writing, which would empty the source. The size below, 200000 + 3 bytes,
  // shows that nothing was cut.
  Run("copy C:\\BBS\\src.dat C:\\BBS\\SRC.DAT");
  EXPECT_THAT(said_, HasSubstr("File cannot be copied onto itself\r\n"));
  EXPECT_EQ(ReadWholeFile(c_ + "/BBS/src.dat").size(), 200003u);
}

TEST_F(DosCommandTest, ProgramLookupIgnoresCaseAndDosSuffix) {
  struct Case {
    const char* installed;
    const char* typed;
  } cases[] = {
      {"vscan", "Vscan.exe"},   {"vscan.exe", "Vscan.exe"}, {"Vscan.exe", "VSCAN.EXE"},
      {"VSCAN.EXE", "vscan"},   {"unarc.COM", "Unarc"},     {"sz", "sz"},
      {"dsz", "DSZ"},
  };
  // The code rises with each case, from 10 to 16, so a result left from the case before cannot
  // pass. For the same reason bin_ is rebuilt and args.txt removed each time, leaving one
  // installed candidate.
  int code = 10;
  for (const Case& c : cases) {
    fs::remove_all(bin_);
    fs::create_directories(bin_);
    std::string path = FakeProgram(c.installed, code);
    fs::remove(root_ + "/args.txt");
    EXPECT_EQ(Run(std::string(c.typed) + " arg"), code) << c.installed << " as " << c.typed;
    EXPECT_THAT(Args(), ElementsAre(path, "arg")) << c.installed << " as " << c.typed;
    ++code;
  }
  EXPECT_EQ(said_, "");
  // A plain system program by PATH.
  EXPECT_EQ(Run("TRUE"), 0);
  EXPECT_EQ(Run("false"), 1);
}

// The same program is reached by a full DOS path, from the root of the current drive, by host path
// and relative to the cwd. The suffix may be left out here too.
TEST_F(DosCommandTest, ProgramByDosOrHostPath) {
  fs::create_directories(c_ + "/Tools");
  std::string dsz = FakeProgram("dsz.exe", 4, c_ + "/Tools");
  EXPECT_EQ(Run("C:\\TOOLS\\DSZ.EXE port 1"), 4);
  EXPECT_THAT(Args(), ElementsAre(dsz, "port", "1"));
  EXPECT_EQ(Run("\\tools\\dsz"), 4);
  EXPECT_EQ(Run(dsz), 4);
  EXPECT_EQ(Run(".\\Tools\\Dsz"), 4);
}

TEST_F(DosCommandTest, CurrentDirectoryIsNotSearchedForPrograms) {
  // A caller's upload in the current directory never stands in for a program.
  // (Not named "scan": the door's own directory, first in lookup, has one.)
  FakeProgram("vscan.exe", 0, d_ + "/Upload");
  fs::current_path(d_ + "/Upload");
  EXPECT_EQ(Run("Vscan.exe FILE.ZIP /NOMEM"), 127);
  EXPECT_EQ(said_, "Bad command or file name\r\n");
  // Named with its directory, it runs.
  EXPECT_EQ(Run(".\\vscan.exe"), 0);
}

TEST_F(DosCommandTest, UploadedBatchFileInTheCurrentDirectoryNeverRuns) {
  // A caller uploads ZMODEM.BAT; the protocol line names the driver "zmodem".
  WriteFile(d_ + "/Upload/ZMODEM.BAT", "@echo off\r\necho pwned\r\n");
  fs::current_path(d_ + "/Upload");
  // With or without suffix, with an argument and through CALL, each line gives a bare name, so the
  // cwd must not be consulted.
  for (const char* line : {"ZMODEM.BAT", "zmodem", "Zmodem.bat -b", "call zmodem.bat"}) {
    said_.clear();
    EXPECT_EQ(Run(line), 127) << line;
    EXPECT_EQ(said_, "Bad command or file name\r\n") << line;
  }
  // The door runs the batch files it writes by their exact path.
  said_.clear();
  EXPECT_EQ(Run(d_ + "/Upload/ZMODEM.BAT"), 0);
  EXPECT_EQ(said_, "pwned\r\n");
}

TEST_F(DosCommandTest, RelativePathEntriesAreSkipped) {
  // "." and relative entries would search the current directory.
  fs::create_directories(c_ + "/BBS/bin");
  FakeProgram("prog", 0, c_ + "/BBS");
  FakeProgram("tool", 0, c_ + "/BBS/bin");
  fs::current_path(c_ + "/BBS");
  // Empty entries, from a leading, trailing or doubled colon, traditionally mean the cwd as well.
  // Each Run reads PATH again, so the same shell_ sees every value.
  for (const char* path : {".:/usr/bin", "bin:/usr/bin", ":/usr/bin", "/usr/bin::", "./:/usr/bin"}) {
    setenv("PATH", path, 1);
    said_.clear();
    EXPECT_EQ(Run("prog"), 127) << path;
    EXPECT_EQ(Run("tool"), 127) << path;
    EXPECT_EQ(Run("true"), 0) << path;  // the absolute entry still counts
  }
  ProgramLocation found;
  EXPECT_FALSE(FindProgram("prog", ".:bin:", &found));
  // The dot, bin and the empty entry are dropped as not absolute, and the second /usr/bin and the
  // later /opt/door as repeats, which leaves three entries.
  EXPECT_EQ(ChildSearchPath("/opt/door", ".:/usr/bin:bin::/bin:/usr/bin:/opt/door"), "/opt/door:/usr/bin:/bin");
  // An empty helper directory must not leave a leading colon, which would be an empty entry.
  EXPECT_EQ(ChildSearchPath("", "/usr/bin"), "/usr/bin");
}

TEST_F(DosCommandTest, DoorDirectoryComesFirstOnTheChildsPath) {
  Script("showpath", "printf '%s' \"$PATH\" > '" + root_ + "/path.txt'\n");
  // The dot is put in on purpose: it must be gone from the PATH the child sees.
  setenv("PATH", (bin_ + ":.:/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(Run("showpath"), 0);
  const std::string own = OwnProgramDir();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(ReadWholeFile(root_ + "/path.txt"), own + ":" + bin_ + ":/usr/bin:/bin");
  // The argument-list form sees the same PATH.
  fs::remove(root_ + "/path.txt");
  EXPECT_EQ(shell_.RunProgram({"showpath"}, Attach::kLocalNoInput), 0);
  EXPECT_EQ(ReadWholeFile(root_ + "/path.txt"), own + ":" + bin_ + ":/usr/bin:/bin");
}

TEST(HelperDirTest, LibexecBesideAnInstalledDoorElseTheDoorsOwnDirectory) {
  TempDir t;
  const std::string root = fs::canonical(t.path()).string();
  fs::create_directories(root + "/usr/bin");
  fs::create_directories(root + "/usr/libexec/qelmo");
  fs::create_directories(root + "/build/bin");
  fs::create_directories(root + "/odd/bin");
  fs::create_directories(root + "/odd/libexec");
  {
    FILE* f = fopen((root + "/odd/libexec/qelmo").c_str(), "w");  // no directory
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  // The second argument is taken relative to the first, and the result comes back without the
  // dots. It is used only when it is a directory: build has no libexec, and odd has a plain file
  // there, so both fall back to their bin.
  EXPECT_EQ(HelperDirFor(root + "/usr/bin", "../libexec/qelmo"), root + "/usr/libexec/qelmo");
  EXPECT_EQ(HelperDirFor(root + "/build/bin", "../libexec/qelmo"), root + "/build/bin");
  EXPECT_EQ(HelperDirFor(root + "/odd/bin", "../libexec/qelmo"), root + "/odd/bin");
  EXPECT_EQ(HelperDirFor("", "../libexec/qelmo"), "");
  // The test program itself runs from the build tree: its own directory.
  EXPECT_EQ(HelperProgramDir(), OwnProgramDir());
}

TEST_F(DosCommandTest, DosPathArgumentsReachProgramsAsHostPaths) {
  std::string prog = FakeProgram("show", 0);
  WriteFile(c_ + "/BBS/Dl.Lst", "list");
  fs::current_path(c_ + "/BBS");
  Run("show @C:\\BBS\\DL.LST C:\\bbs\\files\\NEW.ZIP c:/bbs Q:\\unmapped relative\\x.zip @list /V -x");
  EXPECT_THAT(Args(), ElementsAre(prog, "@" + c_ + "/BBS/Dl.Lst", c_ + "/BBS/files/NEW.ZIP", c_ + "/BBS",
                                  "Q:\\unmapped", "relative\\x.zip", "@list", "/V", "-x"));
}

TEST_F(DosCommandTest, BatchFileThatIsNoRegularFileIsMissingNotAHang) {
  // A FIFO put where the door's batch file should be: neither run nor
  // opened (an open would wait for a writer forever).
  ASSERT_EQ(mkfifo((c_ + "/BBS/dl.bat").c_str(), 0644), 0);
  // The message is the one for a failed lookup, not Batch's own Batch file missing, so the FIFO is
  // turned down before Batch sees it.
  EXPECT_EQ(Run(c_ + "/BBS/dl.bat"), 127);
  EXPECT_EQ(said_, "Bad command or file name\r\n");
}

TEST_F(DosCommandTest, ExitCodeIsThatOfTheLastProgramInTheBatch) {
  FakeProgram("first", 5);
  FakeProgram("Vscan.exe", 1);
  // The upload check: drive and directory changes after the scanner keep
  // the scanner's code.
  WriteFile(c_ + "/BBS/s.bat",
            "Echo off\r\nfirst\r\nD:\r\ncd \\Upload\\\r\nVscan.exe FILE.ARC  /NOMEM\r\nC:\r\ncd \\BBS\r\n");
  fs::current_path(c_ + "/BBS");
  // first gives 5, then Vscan.exe gives 1. The drive and directory changes after it do not touch
  // the code, so the run returns 1.
  EXPECT_EQ(Run("C:\\BBS\\s.bat"), 1);
  EXPECT_EQ(shell_.last_exit_code(), 1);
  EXPECT_EQ(Cwd(), c_ + "/BBS");
  EXPECT_EQ(said_, "");

  WriteFile(c_ + "/BBS/none.bat", "@echo off\r\ncd \\\r\nrem nothing runs\r\n");
  // The code starts at 0 in each run, so the 1 from the run above does not carry over.
  EXPECT_EQ(Run("C:\\BBS\\none.bat"), 0);

  ExitCodeCapture capture;
  // The batch path is only an argument to first here. s.bat is not run, and the code is that of
  // first, 5.
  WriteFile(c_ + "/dl.bat", "Echo OFF\r\nfirst C:\\BBS\\s.bat\r\n");
  capture.Run(shell_, c_ + "/dl.bat", Attach::kLocal);
  EXPECT_EQ(capture.Stop(), 5);
  EXPECT_EQ(ExitCodeCapture().Stop(), 0);
}

TEST_F(DosCommandTest, ProgramThatCannotStartGivesBadCommand) {
  EXPECT_EQ(Run("nosuchprogram arg"), 127);
  // Executable but not a program the kernel can start: never handed to a shell.
  WriteFile(bin_ + "/noshebang", "touch " + root_ + "/ran\n");
  chmod((bin_ + "/noshebang").c_str(), 0755);
  // The kernel refuses a file with neither a #! line nor a known format. execvp would then try it
  // through sh, and the ran file would show that this had happened.
  EXPECT_EQ(Run("noshebang"), 127);
  EXPECT_FALSE(fs::exists(root_ + "/ran"));
  // Found but not executable: not a program.
  WriteFile(bin_ + "/plain.exe", "data");
  // WriteFile creates the file without an execute bit, so the lookup must pass over it although
  // name and suffix fit.
  EXPECT_EQ(Run("plain"), 127);
  EXPECT_EQ(said_, "Bad command or file name\r\nBad command or file name\r\nBad command or file name\r\n");
  // A failed line in a batch counts as its last program.
  FakeProgram("ok", 0);
  WriteFile(c_ + "/b.bat", "@ok\r\n@nosuchprogram\r\n");
  EXPECT_EQ(Run("C:\\b.bat"), 127);
}

TEST_F(DosCommandTest, ProgramKilledBySignal) {
  // The sleep is only reached if the signal does not end the script, and the run would then return
  // 0 instead.
  Script("dies", "kill -TERM $$\nsleep 5\n");
  EXPECT_EQ(Run("dies"), 128 + SIGTERM);
}

TEST_F(DosCommandTest, ShellMetacharactersAreLiteralArguments) {
  std::string prog = FakeProgram("show", 0);
  WriteFile(c_ + "/x", "keep");
  int code = Run("show ; rm -rf x $(touch pwned) `touch pwned2` | cat > out.txt && touch pwned3 *");
  EXPECT_EQ(code, 0);
  // Words are split at blanks only, so $(touch and pwned) arrive as two arguments, and the star is
  // not expanded.
  EXPECT_THAT(Args(), ElementsAre(prog, ";", "rm", "-rf", "x", "$(touch", "pwned)", "`touch", "pwned2`", "|",
                                  "cat", ">", "out.txt", "&&", "touch", "pwned3", "*"));
  EXPECT_EQ(ReadWholeFile(c_ + "/x"), "keep");
  for (const char* name : {"pwned", "pwned2", "pwned3", "out.txt"}) {
    EXPECT_FALSE(fs::exists(c_ + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(root_ + "/" + name)) << name;
  }
  // Also as the first word: no program of that name, nothing runs.
  EXPECT_EQ(Run("$(touch pwned4)"), 127);
  // Without a blank the semicolon belongs to the word, so the program looked for is named
  // show;touch.
  EXPECT_EQ(Run("show;touch pwned5"), 127);
  EXPECT_FALSE(fs::exists(c_ + "/pwned4"));
  EXPECT_FALSE(fs::exists(c_ + "/pwned5"));
}

TEST_F(DosCommandTest, BatchNamingAnotherBatchDoesNotReturnButCallDoes) {
  FakeProgram("mark", 3);
  WriteFile(c_ + "/inner.bat", "@echo inner\r\n");
  WriteFile(c_ + "/chain.bat", "@echo off\r\nC:\\inner.bat\r\necho after\r\n");
  WriteFile(c_ + "/call.bat", "@echo off\r\ncall C:\\inner.bat\r\necho after\r\nmark\r\n");
  WriteFile(c_ + "/quit.bat", "@echo off\r\nmark\r\nexit\r\necho not here\r\n");
  // Control passes to inner.bat for good, so after is not printed, and with no program started the
  // code is 0.
  EXPECT_EQ(Run("C:\\chain.bat"), 0);
  EXPECT_EQ(said_, "inner\r\n");
  said_.clear();
  EXPECT_EQ(Run("C:\\CALL.BAT"), 3);
  EXPECT_EQ(said_, "inner\r\nafter\r\n");
  said_.clear();
  // EXIT ends the run but keeps the code of mark, 3.
  EXPECT_EQ(Run("C:\\quit.bat"), 3);
  EXPECT_EQ(said_, "");
  // A batch that calls itself ends.
  WriteFile(c_ + "/self.bat", "@call C:\\self.bat\r\n");
  // The first start raises the depth from 0 to 1 and each CALL adds one. At 16 the next CALL
  // prints the message, and the open batch files then end one by one.
  Run("C:\\self.bat");
  EXPECT_THAT(said_, HasSubstr("Batch nesting too deep\r\n"));
}

TEST_F(DosCommandTest, CallerAttachRunsOverTheDescriptor) {
  Script("talk", "echo from-child\nread line\necho \"got $line\"\necho to-stderr >&2\n");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // The non-blocking flag belongs to the open socket, which the door and the child share. The
  // script's read needs a blocking descriptor, so the run has to clear the flag and put it back.
  int flags = fcntl(sv[0], F_GETFL);
  ASSERT_EQ(fcntl(sv[0], F_SETFL, flags | O_NONBLOCK), 0);
  // Written ahead of the run, because Run returns only after the child has ended. The socket holds
  // the line until the script reads it.
  ASSERT_EQ(write(sv[1], "hello\n", 6), 6);

  EXPECT_EQ(shell_.Run("talk", Attach::kCaller, sv[0]), 0);
  shutdown(sv[1], SHUT_WR);
  std::string got;
  char buffer[256];
  ssize_t n;
  // sv[0] is still open, so no end of data will come. Non-blocking reads let the loop below stop
  // once the socket is empty.
  fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) | O_NONBLOCK);
  while ((n = read(sv[1], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(got, "from-child\ngot hello\n");
  // The descriptor is non-blocking again for the door.
  EXPECT_NE(fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(DosCommandTest, DoorDescriptorsDoNotReachChildren) {
  int fd = open(c_.c_str(), O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // dup2 leaves the copy without close-on-exec, so only the interpreter's own closing can keep 200
  // from the child, which looks for it under /proc.
  ASSERT_EQ(dup2(fd, 200), 200);
  close(fd);
  Script("peek", "if [ -e /proc/$$/fd/200 ]; then exit 1; fi\nexit 0\n");
  EXPECT_EQ(Run("peek"), 0);
  close(200);
}

TEST_F(DosCommandTest, ShellIsTakenFromTheEnvironment) {
  std::string shell = FakeProgram("myshell", 9);
  setenv("SHELL", shell.c_str(), 1);
  EXPECT_EQ(shell_.RunShell(), 9);
  EXPECT_THAT(Args(), ElementsAre(shell));
}

// Descriptor 2 of the test into a file while it lives.
class StderrToFile {
 public:
  // Buffered text is flushed to the old stderr first. The copy on descriptor 2 has no
  // close-on-exec flag, so programs started meanwhile inherit it, while the extra descriptor is
  // closed.
  explicit StderrToFile(const std::string& path) {
    fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  // Puts the old stderr back, so the object is kept in a block of its own and the file is read
  // after that block.
  ~StderrToFile() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST_F(DosCommandTest, AReportKeepsWhatTheProgramsAndTheInterpreterSaid) {
  Script("vscan", "printf 'vscan: NOTE.TXT: could not be checked: no virus database\\n' >&2\nexit 2\n");
  Script("chatty", "printf 'line one\\nprogress 10%%\\rprogress 100%%\\r\\n' >&2\necho to-stdout\n");
  WriteFile(c_ + "/BBS/s.bat", "Echo off\r\nVscan.exe NOTE.TXT /NOMEM\r\nnosuchtool\r\nchatty\r\n");
  ProgramReport report;
  shell_.SetReport(&report);
  {
    StderrToFile err(root_ + "/stderr.txt");
    EXPECT_EQ(Run(c_ + "/BBS/s.bat"), 0);
  }
  // The interpreter keeps only a pointer, and shell_ outlives this local report, so the pointer
  // must be cleared before the test returns.
  shell_.SetReport(nullptr);
  // A carriage return starts the line over, so only the last progress text is kept. What chatty
  // writes to standard output is not in the report.
  EXPECT_THAT(report.Lines(), ElementsAre("vscan: NOTE.TXT: could not be checked: no virus database",
                                          "Bad command or file name", "line one", "progress 100%"));
  // The sysop's screen still gets it all, as it came.
  EXPECT_EQ(ReadWholeFile(root_ + "/stderr.txt"),
            "vscan: NOTE.TXT: could not be checked: no virus database\nline one\nprogress 10%\rprogress 100%\r\n");
  // The interpreter's own message goes to the sink and the report, not to descriptor 2, which is
  // why the stderr file above lacks it.
  EXPECT_EQ(said_, "Bad command or file name\r\n");

  // Without a report nothing is kept, and a program's stderr is the door's.
  report.Clear();
  {
    StderrToFile err(root_ + "/stderr.txt");
    EXPECT_EQ(Run("chatty"), 0);
  }
  EXPECT_EQ(ReadWholeFile(root_ + "/stderr.txt"), "line one\nprogress 10%\rprogress 100%\r\n");
  EXPECT_TRUE(report.Lines().empty());
}

TEST_F(DosCommandTest, AProgramThatLeavesAChildHoldingItsStderrStillEndsTheRun) {
  // The background sleep keeps the report pipe open; the run ends with
  // its program all the same.
  Script("starter", "sleep 60 &\necho $! > '" + root_ + "/sleep.pid'\necho started >&2\nexit 4\n");
  ProgramReport report;
  shell_.SetReport(&report);
  int code = -1;
  {
    StderrToFile err(root_ + "/stderr.txt");
    code = Run("starter");
  }
  shell_.SetReport(nullptr);
  const pid_t sleeper = static_cast<pid_t>(std::atoi(ReadWholeFile(root_ + "/sleep.pid").c_str()));
  // Signal 0 only asks whether the process exists. Had the run waited for the pipe to close, the
  // sleep would have been over by now.
  const bool still_running = sleeper > 0 && kill(sleeper, 0) == 0;
  // The sleeper is ended before the checks, so it does not outlive the test. The guard matters
  // because kill with 0 or a negative number would reach a whole group of processes.
  if (sleeper > 0) kill(sleeper, SIGKILL);
  EXPECT_EQ(code, 4);
  EXPECT_TRUE(still_running);  // the run did not wait for it
  EXPECT_THAT(report.Lines(), ElementsAre("started"));
}

TEST_F(DosCommandTest, ACallersProgramOnTheCallersLineIsReportedButNotForwarded) {
  // stderr is the caller's line: the program's stderr is kept for the
  // report and sent nowhere else (never into the data stream).
  Script("talk", "echo to-caller\necho qelmo-xfer: cannot start sz: No such file or directory >&2\nexit 127\n");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ProgramReport report;
  shell_.SetReport(&report);
  const int saved = dup(2);
  // Descriptor 2 becomes the very socket the program talks over, so text forwarded to stderr would
  // turn up in got.
  dup2(sv[0], 2);
  const int code = shell_.Run("talk", Attach::kCaller, sv[0]);
  dup2(saved, 2);
  close(saved);
  shell_.SetReport(nullptr);
  // The 127 is the script's own exit code. Run passes it on without adding Bad command or file
  // name, so the report holds just the script's line.
  EXPECT_EQ(code, 127);
  // Shutting down the sending side gives the reader an end of data, so the blocking loop below
  // finishes.
  shutdown(sv[0], SHUT_WR);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = read(sv[1], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(got, "to-caller\n");
  EXPECT_THAT(report.Lines(), ElementsAre("qelmo-xfer: cannot start sz: No such file or directory"));
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
}  // namespace qelmo
