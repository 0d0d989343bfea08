// The built scan and zzap programs on real files, with the real ClamAV and
// archive tools. Each ClamAV run uses a private signature database written
// here for a marker file the test writes, so no virus definitions are ever
// needed or downloaded.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_command.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/clamav_marker.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

class CheckerProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    upload_ = tmp_.MakeDir("upload");
    upload_ = fs::canonical(upload_).string();
    // The marker and its MD5 signature (clamscan's .hdb form MD5:size:name).
    marker_ = "QELMO checker test marker: this exact text is the test signature.\r\n";
    tmp_.Write("marker.txt", marker_);
    ASSERT_FALSE(WriteMarkerDatabase(tmp_, "db", marker_, "Qelmo.Test.Marker").empty());
    db_ = root_ + "/db";
  }

  std::string Bin(const std::string& name) const { return std::string(QELMO_BIN_DIR) + "/" + name; }
  std::string Up(const std::string& name) const { return upload_ + "/" + name; }
  std::string ReadUp(const std::string& name) const { return ReadWholeFile(Up(name)); }
  bool InUpload(const std::string& name) const { return fs::exists(Up(name)); }
  void WriteUp(const std::string& name, const std::string& data) const { tmp_.Write("upload/" + name, data); }

  // Runs a tool to build a test archive in the upload directory.
  void Make(const std::vector<std::string>& argv) {
    ProgramRun r = RunIn(upload_, argv);
    ASSERT_EQ(r.code, 0) << argv[0] << ": " << r.err << r.out;
  }

  ProgramRun Scan(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("QELMO_CLAMAV_DB", db_);
    std::vector<std::string> argv = {Bin("scan")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(upload_, argv, env);
  }
  ProgramRun Zzap(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("QELMO_CLAMAV_DB", db_);
    std::vector<std::string> argv = {Bin("zzap")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(upload_, argv, env);
  }

  TempDir tmp_;
  std::string root_, upload_, db_, marker_;
};

TEST_F(CheckerProgramsTest, ScanRenamesAnInfectedFileAndPassesACleanOne) {
  WriteUp("-nomem.txt", marker_);  // a name that looks like an option
  WriteUp("clean.txt", "an ordinary upload\r\n");

  ProgramRun hit = Scan({"-NOMEM.TXT", "/NOMEM"});
  EXPECT_EQ(hit.code, 1) << hit.err;
  EXPECT_FALSE(InUpload("-nomem.txt"));
  EXPECT_EQ(ReadUp("-nomem.txt.vir"), marker_);
  EXPECT_NE(hit.err.find("Qelmo.Test.Marker"), std::string::npos) << hit.err;
  EXPECT_NE(hit.err.find("-nomem.txt.vir"), std::string::npos) << hit.err;
  EXPECT_EQ(hit.out, "");  // nothing for the caller

  ProgramRun clean = Scan({"CLEAN.TXT", "/nomem"});
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(ReadUp("clean.txt"), "an ordinary upload\r\n");
  EXPECT_EQ(clean.out, "");

  // A second infected upload of the same name keeps the first quarantined copy.
  WriteUp("-nomem.txt", marker_ + "");
  ProgramRun again = Scan({Up("-nomem.txt"), "/NOMEM"});
  EXPECT_EQ(again.code, 1) << again.err;
  EXPECT_TRUE(InUpload("-nomem.txt.vir"));
  EXPECT_TRUE(InUpload("-nomem.txt.v01"));
  EXPECT_FALSE(InUpload("-nomem.txt"));
}

TEST_F(CheckerProgramsTest, ScanNeverCallsAFileCleanWithoutAWorkingScanner) {
  WriteUp("FILE.TXT", "data");
  tmp_.MakeDir("emptydb");
  // A fake "clamscan" that would call everything clean, lying in the upload
  // directory, reachable only through relative PATH entries.
  std::string fake = tmp_.Write("upload/clamscan", "#!/bin/sh\necho \"$3: OK\"\nexit 0\n");
  chmod(fake.c_str(), 0755);

  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {"database missing", {{"QELMO_CLAMAV_DB", root_ + "/nodb"}}},
      {"database without signatures", {{"QELMO_CLAMAV_DB", root_ + "/emptydb"}}},
      {"no clamscan on PATH", {{"PATH", ".::upload:" + root_ + "/nobin"}}},
  };
  for (const Case& c : cases) {
    ProgramRun r = Scan({"FILE.TXT", "/NOMEM"}, c.env);
    EXPECT_EQ(r.code, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("NOT CHECKED"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(ReadUp("FILE.TXT"), "data") << c.what;
  }
}

TEST_F(CheckerProgramsTest, ScanRefusesBadCommandLinesAndMissingFiles) {
  WriteUp("A.TXT", "a");
  const std::vector<std::vector<std::string>> lines = {
      {}, {"/NOMEM"}, {"NONE.TXT", "/NOMEM"}, {"A.TXT", "B.TXT"}, {"upload"}};
  for (const auto& line : lines) {
    ProgramRun r = Scan(line);
    EXPECT_EQ(r.code, 2) << (line.empty() ? "(none)" : line[0]) << ": " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(CheckerProgramsTest, ZzapTestsArchivesByContent) {
  WriteUp("a.txt", std::string(3000, 'a') + "\r\n");
  WriteUp("b.txt", "second file\r\n");
  Make({"/usr/bin/zip", "-q", "good.zip", "a.txt", "b.txt"});
  Make({"/usr/bin/zip", "-q", "-P", "secret", "locked.zip", "a.txt"});
  Make({"/usr/bin/7z", "a", "-bd", "good.7z", "a.txt", "b.txt"});
  Make({"/usr/bin/arj", "a", "good.arj", "a.txt", "b.txt"});
  std::string zip = ReadUp("good.zip");
  std::string seven = ReadUp("good.7z");
  std::string lzh = MakeLzh({{"A.TXT", std::string(500, 'x')}, {"B.TXT", "bee"}});

  // Two changed bytes in the first entry's compressed data, past its local
  // header (30 bytes, the name, the extra field).
  std::string flipped = zip;
  size_t data_at = 30 + (static_cast<unsigned char>(zip[26]) | static_cast<unsigned char>(zip[27]) << 8) +
                   (static_cast<unsigned char>(zip[28]) | static_cast<unsigned char>(zip[29]) << 8);
  flipped[data_at + 2] ^= 0x55;
  flipped[data_at + 3] ^= 0x55;
  std::string bad_lzh = lzh;
  bad_lzh[60] ^= 0x55;
  std::string bad_seven = seven;
  bad_seven[seven.size() / 2] ^= 0x55;
  WriteUp("bad.zip", flipped);
  WriteUp("short.zip", zip.substr(0, zip.size() / 2));
  WriteUp("zipdata.txt", flipped);  // a damaged ZIP is found under any name
  WriteUp("-tqq.zip", zip);          // a name that is an unzip option
  WriteUp("good.lzh", lzh);
  WriteUp("good.ice", lzh);
  WriteUp("bad.lzh", bad_lzh);
  WriteUp("short.lzh", lzh.substr(0, 100));
  WriteUp("bad.7z", bad_seven);
  WriteUp("arjnoext", ReadUp("good.arj"));
  WriteUp("short.arj", ReadUp("good.arj").substr(0, 60));
  WriteUp("text.zip", "not an archive at all\r\n");
  WriteUp("plain.txt", "hello\r\n");
  WriteUp("empty.arj", "");

  struct Case {
    std::string name;
    int code;
  };
  const Case cases[] = {
      {"GOOD.ZIP", 0},   {"good.7z", 0},   {"GOOD.LZH", 0},      {"GOOD.ICE", 0},  {"GOOD.ARJ", 0},
      {"ARJNOEXT", 0},   {"-TQQ.ZIP", 0},  {"BAD.ZIP", 2},       {"SHORT.ZIP", 2}, {"ZIPDATA.TXT", 2},
      {"BAD.LZH", 2},    {"SHORT.LZH", 2}, {"BAD.7Z", 2},        {"SHORT.ARJ", 2}, {"LOCKED.ZIP", 2},
      {"TEXT.ZIP", 0},   {"PLAIN.TXT", 0}, {"EMPTY.ARJ", 0},     {"NONE.ZIP", 2},
  };
  for (const Case& c : cases) {
    ProgramRun r = Zzap({c.name});  // no /V: the archive test alone
    EXPECT_EQ(r.code, c.code) << c.name << ":\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
  // Nothing was changed, renamed or left behind.
  EXPECT_EQ(ReadUp("good.zip"), zip);
  EXPECT_EQ(ReadUp("bad.zip"), flipped);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(upload_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 20u);
}

TEST_F(CheckerProgramsTest, ZzapWithVScansWhatPassedTheTest) {
  WriteUp("marker.txt", marker_);
  WriteUp("other.txt", "harmless\r\n");
  Make({"/usr/bin/zip", "-q", "INFECTED.ZIP", "marker.txt"});
  Make({"/usr/bin/zip", "-q", "clean.zip", "other.txt"});
  std::string infected = ReadUp("INFECTED.ZIP");

  ProgramRun hit = Zzap({"INFECTED.ZIP", "/v"});
  EXPECT_EQ(hit.code, 1) << hit.err;
  EXPECT_FALSE(InUpload("INFECTED.ZIP"));
  EXPECT_EQ(ReadUp("INFECTED.ZIP.VIR"), infected);
  EXPECT_NE(hit.err.find("Qelmo.Test.Marker"), std::string::npos) << hit.err;

  ProgramRun clean = Zzap({"CLEAN.ZIP", "/V"});
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_TRUE(InUpload("clean.zip"));

  // A non-archive is scanned too; without a scanner nothing passes.
  ProgramRun text = Zzap({"MARKER.TXT", "/V"});
  EXPECT_EQ(text.code, 1) << text.err;
  EXPECT_TRUE(InUpload("marker.txt.vir"));
  ProgramRun noscan = Zzap({"CLEAN.ZIP", "/V"}, {{"QELMO_CLAMAV_DB", root_ + "/nodb"}});
  EXPECT_EQ(noscan.code, 2) << noscan.err;
  EXPECT_TRUE(InUpload("clean.zip"));
}

TEST_F(CheckerProgramsTest, ZzapWithoutItsToolDoesNotPassTheArchive) {
  Make({"/usr/bin/zip", "-q", "-j", "good.zip", root_ + "/marker.txt"});
  ProgramRun r = Zzap({"GOOD.ZIP"}, {{"PATH", root_ + "/nobin"}});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("NOT TESTED"), std::string::npos) << r.err;
  EXPECT_TRUE(InUpload("good.zip"));
}

// The door's check batch as its interpreter runs it: "Scan.exe" and
// "Zzap.exe" find the programs beside the door's own, and the exit code of
// the check is what the batch returns.
TEST_F(CheckerProgramsTest, TheDoorsCheckBatchFindsBothProgramsByTheirDosNames) {
  WriteUp("game.txt", marker_);
  WriteUp("note.txt", "harmless\r\n");
  Make({"/usr/bin/zip", "-q", "pack.zip", "note.txt"});
  std::string work = tmp_.MakeDir("node1");
  auto batch = [&](const std::string& check) {
    tmp_.Write("node1/s.bat", "Echo off\r\ncd " + upload_ + "\r\n" + check + "\r\ncd " + work + "\r\n");
  };
  const char* old_path = getenv("PATH");
  std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", (std::string(QELMO_BIN_DIR) + ":" + saved).c_str(), 1);
  setenv("QELMO_CLAMAV_DB", db_.c_str(), 1);
  std::string shown;
  DosCommandInterpreter interpreter([&](std::string_view text) { shown += text; });
  {
    ScopedChdir in(work);
    batch("Scan.exe GAME.TXT  /NOMEM");
    EXPECT_EQ(interpreter.Run(work + "/s.bat", Attach::kLocalNoInput), 1) << shown;
    batch("Zzap.exe PACK.ZIP /V");
    EXPECT_EQ(interpreter.Run(work + "/s.bat", Attach::kLocalNoInput), 0) << shown;
  }
  setenv("PATH", saved.c_str(), 1);
  unsetenv("QELMO_CLAMAV_DB");
  EXPECT_TRUE(InUpload("game.txt.vir"));
  EXPECT_TRUE(InUpload("pack.zip"));
}

}  // namespace
}  // namespace qelmo
