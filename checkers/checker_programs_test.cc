// The built scan and zzap programs on real files, with the real ClamAV and
// archive tools. Each ClamAV run uses a private signature database written
// here for a marker file the test writes, so no virus definitions are ever
// needed or downloaded; clamd is a private one the tests start.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_command.h"
#include "platform/unique_fd.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/clamav_marker.h"
#include "tests/support/clamd_server.h"
#include "tests/support/clamd_stand_in.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

constexpr char kMarker[] = "QELMO checker test marker: this exact text is the test signature.\r\n";
constexpr char kBody[] = "QELMO checker test body marker: these bytes are the body signature.";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CheckerProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    upload_ = tmp_.MakeDir("upload");
    upload_ = fs::canonical(upload_).string();
    // The marker and its MD5 signature (clamscan's .hdb form MD5:size:name).
    marker_ = kMarker;
    tmp_.Write("marker.txt", marker_);
    ASSERT_FALSE(WriteMarkerDatabase(tmp_, "db", marker_, "Qelmo.Test.Marker").empty());
    db_ = root_ + "/db";
  }

  std::string Bin(const std::string& name) const { return std::string(QELMO_BIN_DIR) + "/" + name; }
  std::string Up(const std::string& name) const { return upload_ + "/" + name; }
  std::string ReadUp(const std::string& name) const { return ReadWholeFile(Up(name)); }
  bool InUpload(const std::string& name) const { return fs::exists(Up(name)); }
  void WriteUp(const std::string& name, const std::string& data) const { tmp_.Write("upload/" + name, data); }

  // `data` as the upload NAME; scan or zzap /V on it as the door would run
  // them (archive names to zzap), with `env`.
  ProgramRun Check(const std::string& name, const std::string& data, const std::map<std::string, std::string>& env) {
    WriteUp(name, data);
    const std::string ext = name.size() > 3 ? name.substr(name.size() - 3) : "";
    if (ext == "ZIP" || ext == "ARC" || ext == "LZH" || ext == "ARJ") return Zzap({name, "/V"}, env);
    return Scan({name, "/NOMEM"}, env);
  }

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

// A clamd that is named but does not answer is no reason to hold an
// upload: clamscan checks it, and the local side says why. clamscan here has
// the test's database, so its verdicts are right.
TEST_F(CheckerProgramsTest, AClamdThatDoesNotAnswerHandsTheCheckToClamscanAndSaysSo) {
  // A socket file nobody listens on, as a killed clamd leaves it; and a
  // loopback port nobody listens on.
  UniqueFd stale(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  const std::string stale_path = root_ + "/stale.sock";
  std::strncpy(addr.sun_path, stale_path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(stale.get(), reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  ClamdStandIn silent(StandInMode::kSilent);
  struct Case {
    std::string socket;
    std::string says;
    const char* seconds;  // QELMO_CHECK_SECONDS, which bounds the PING ("" unset)
  };
  const Case cases[] = {
      {root_ + "/none.sock", "clamd not reachable at " + root_ + "/none.sock (cannot connect: No such file", ""},
      {stale_path, "clamd not reachable at " + stale_path + " (cannot connect: Connection refused); using clamscan",
       ""},
      {silent.socket_path(), "clamd not reachable at " + silent.socket_path() + " (no answer in time); using clamscan",
       "2"},
      {"tcp:127.0.0.1:1", "clamd not reachable at tcp:127.0.0.1:1 (cannot connect: Connection refused)", ""},
      {"clamd.sock", "QELMO_CLAMD_SOCKET: \"clamd.sock\" is neither", ""},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> env = {{"QELMO_CLAMD_SOCKET", c.socket},
                                                    {"QELMO_CHECK_SECONDS", c.seconds}};
    ProgramRun hit = Check("GAME.TXT", marker_, env);
    EXPECT_EQ(hit.code, 1) << c.socket << ":\n" << hit.err;
    EXPECT_TRUE(Has(hit.err, c.says)) << c.socket << ":\n" << hit.err;
    EXPECT_TRUE(Has(hit.err, "Qelmo.Test.Marker")) << hit.err;
    EXPECT_TRUE(InUpload("GAME.TXT.VIR"));
    fs::remove(Up("GAME.TXT.VIR"));
    if (c.seconds[0] != '\0') continue;  // the slow one once is enough
    ProgramRun clean = Check("CLEAN.TXT", "an ordinary upload\r\n", env);
    EXPECT_EQ(clean.code, 0) << c.socket << ":\n" << clean.err;
    EXPECT_TRUE(Has(clean.err, "using clamscan")) << clean.err;
  }
  // "none": clamscan, and nothing to say about clamd.
  ProgramRun plain = Check("CLEAN.TXT", "an ordinary upload\r\n", {{"QELMO_CLAMD_SOCKET", "none"}});
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_FALSE(Has(plain.err, "clamd")) << plain.err;
  // Neither clamd nor clamscan: not checked, and both reasons given.
  ProgramRun neither = Check("CLEAN.TXT", "an ordinary upload\r\n",
                             {{"QELMO_CLAMD_SOCKET", root_ + "/none.sock"}, {"PATH", root_ + "/nobin"}});
  EXPECT_EQ(neither.code, 2) << neither.err;
  EXPECT_TRUE(Has(neither.err, "NOT CHECKED for viruses: clamd not reachable at " + root_ +
                                   "/none.sock (cannot connect: No such file or directory); "
                                   "clamscan not found on PATH"))
      << neither.err;
  EXPECT_TRUE(Has(neither.err, "CLEAN.TXT: could not be checked: ")) << neither.err;
}

// Once clamd has answered PING it is the check: a clamd that then stops
// answering, or answers ERROR, leaves the upload not checked (exit 2,
// untouched), and nothing is handed to clamscan, which here could pass it.
TEST_F(CheckerProgramsTest, AClamdThatFailsOnceTheCheckHasBegunNeverPassesTheFile) {
  StandInOptions error;
  error.mode = StandInMode::kReply;
  error.replies = {"stream: Can't allocate memory ERROR"};
  ClamdStandIn answers_error(error);
  ClamdStandIn hangs(StandInMode::kPongOnly);
  struct Case {
    std::string socket;
    std::string data;
    std::string says;
  };
  const Case cases[] = {
      {hangs.socket_path(), "an ordinary upload\r\n", "no answer in time"},
      {answers_error.socket_path(), "an ordinary upload\r\n", "answered \"stream: Can't allocate memory ERROR\""},
  };
  for (const Case& c : cases) {
    // 2 s for the PING (the stand-in answers it at once), 4 s for the check.
    ProgramRun r = Check("FILE.DAT", c.data, {{"QELMO_CLAMD_SOCKET", c.socket}, {"QELMO_CHECK_SECONDS", "2"}});
    EXPECT_EQ(r.code, 2) << c.socket << ":\n" << r.err;
    EXPECT_TRUE(Has(r.err, "FILE.DAT: NOT CHECKED for viruses: clamd at " + c.socket)) << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    EXPECT_TRUE(Has(r.err, "FILE.DAT: could not be checked: clamd at " + c.socket)) << r.err;
    EXPECT_FALSE(Has(r.err, "clamscan")) << r.err;
    EXPECT_TRUE(ReadUp("FILE.DAT") == c.data);
  }
}

// scan and zzap through a real clamd this suite starts (clamav-daemon's
// program with a configuration, socket and database of its own). clamscan's
// database is made missing, so every verdict here is clamd's.
class CheckThroughClamdTest : public CheckerProgramsTest {
 protected:
  static void SetUpTestSuite() {
    if (!ClamdServer::Installed()) return;
    db_dir_ = new TempDir;
    WriteMarkerDatabase(*db_dir_, "db", kMarker, "Qelmo.Test.Marker");
    const std::string db = WriteMarkerBodyDatabase(*db_dir_, "db", kBody, "Qelmo.Test.Body");
    server_ = new ClamdServer;
    // Limits small enough to be passed by a test's file; clamd alerts on
    // them as the sysop guide asks.
    if (!server_->Start(db, "StreamMaxLength 1M\nMaxFileSize 512K\nMaxScanSize 2M\nAlertExceedsMax yes\n", true)) {
      failure_ = new std::string(server_->why());
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    delete db_dir_;
    delete failure_;
    server_ = nullptr;
    db_dir_ = nullptr;
    failure_ = nullptr;
  }
  void SetUp() override {
    if (!ClamdServer::Installed()) GTEST_SKIP() << kClamdProgram << " is not installed (package clamav-daemon)";
    ASSERT_EQ(failure_, nullptr) << *failure_;
    CheckerProgramsTest::SetUp();
  }
  std::map<std::string, std::string> Through(const std::string& socket) const {
    return {{"QELMO_CLAMD_SOCKET", socket}, {"QELMO_CLAMAV_DB", root_ + "/nodb"}};
  }

  static TempDir* db_dir_;
  static ClamdServer* server_;
  static std::string* failure_;
};

TempDir* CheckThroughClamdTest::db_dir_ = nullptr;
ClamdServer* CheckThroughClamdTest::server_ = nullptr;
std::string* CheckThroughClamdTest::failure_ = nullptr;

TEST_F(CheckThroughClamdTest, ClamdJudgesTheUploadAndEverythingUnpackedFromIt) {
  WriteUp("marker.txt", marker_);
  WriteUp("inner.rar", MakeRar({{"MARKER.TXT", marker_}}));
  WriteUp("a.txt", "first\r\n");
  WriteUp("b.txt", "second\r\n");
  Make({"/usr/bin/zip", "-q", "rarinzip.zip", "inner.rar"});
  Make({"/usr/bin/zip", "-q", "pair.zip", "a.txt", "b.txt"});
  struct Case {
    std::string name;
    std::string data;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"CLEAN.TXT", "an ordinary upload\r\n", 0, "CLEAN.TXT: no virus found (clamd at " + server_->socket_path() + ")"},
      {"PAIR.ZIP", ReadUp("pair.zip"), 0, "PAIR.ZIP: no virus found (clamd at "},
      {"GAME.TXT", marker_, 1, "GAME.TXT: Qelmo.Test.Marker"},
      {"BODY.TXT", "before " + std::string(kBody) + " after", 1, "BODY.TXT: Qelmo.Test.Body"},
      // Archives clamd cannot open itself: the member the check unpacked.
      {"PLAIN.RAR", ReadUp("inner.rar"), 1, "PLAIN.RAR > MARKER.TXT: Qelmo.Test.Marker"},
      {"RARINZIP.ZIP", ReadUp("rarinzip.zip"), 1, "RARINZIP.ZIP > inner.rar > MARKER.TXT: Qelmo.Test.Marker"},
      // Past clamd's limits: not checked, with the setting to raise named.
      {"BIG.BIN", Payload(600 << 10, 1), 2, "Heuristics.Limits.Exceeded.MaxFileSize; clamd.conf's MaxFileSize"},
      {"HUGE.BIN", Payload(1536 << 10, 2), 2, "raise StreamMaxLength in clamd.conf"},
  };
  for (const Case& c : cases) {
    ProgramRun r = Check(c.name, c.data, Through(server_->socket_path()));
    EXPECT_EQ(r.code, c.code) << c.name << ":\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << c.name << ":\n" << r.err;
    EXPECT_FALSE(Has(r.err, "clamscan")) << c.name << ":\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    if (c.code == 1) {
      EXPECT_FALSE(InUpload(c.name)) << c.name;
      EXPECT_TRUE(ReadWholeFile(Up(c.name + ".VIR")) == c.data) << c.name;
    } else {
      EXPECT_TRUE(ReadUp(c.name) == c.data) << c.name;
    }
    if (c.code == 2) {
      EXPECT_TRUE(Has(r.err, c.name + ": could not be checked: ")) << r.err;
    }
  }
  // The same clamd over TCP.
  ProgramRun tcp = Check("GAME.TXT", marker_, Through(server_->tcp_address()));
  EXPECT_EQ(tcp.code, 1) << tcp.err;
  EXPECT_TRUE(Has(tcp.err, "Qelmo.Test.Marker")) << tcp.err;
  ProgramRun tcp_clean = Check("CLEAN.TXT", "an ordinary upload\r\n", Through(server_->tcp_address()));
  EXPECT_EQ(tcp_clean.code, 0) << tcp_clean.err;
  EXPECT_TRUE(Has(tcp_clean.err, "(clamd at " + server_->tcp_address() + ")")) << tcp_clean.err;
}

// clamd killed in a batch of uploads (one scan run each): between two
// files, the next is checked by clamscan and says so; during a file's
// stream, or between the pieces of one upload, that upload is not checked,
// never clean. A clamd started again is used again.
TEST_F(CheckThroughClamdTest, AClamdKilledInABatchNeverLetsAFileThroughUnchecked) {
  ClamdServer own;
  const std::string db = db_dir_->Path("db");
  ASSERT_TRUE(own.Start(db)) << own.why();
  // Between files; clamscan has the test's database here.
  const std::map<std::string, std::string> env = {{"QELMO_CLAMD_SOCKET", own.socket_path()}};
  ProgramRun first = Check("FIRST.TXT", "an ordinary upload\r\n", env);
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(Has(first.err, "(clamd at " + own.socket_path() + ")")) << first.err;
  own.Kill();
  ProgramRun second = Check("SECOND.TXT", marker_, env);
  EXPECT_EQ(second.code, 1) << second.err;
  EXPECT_TRUE(Has(second.err, "clamd not reachable at " + own.socket_path() + " (cannot connect: ")) << second.err;
  EXPECT_TRUE(Has(second.err, "; using clamscan")) << second.err;
  EXPECT_TRUE(InUpload("SECOND.TXT.VIR"));
  ASSERT_TRUE(own.Start(db)) << own.why();
  ProgramRun third = Check("THIRD.TXT", marker_, Through(own.socket_path()));
  EXPECT_EQ(third.code, 1) << third.err;
  EXPECT_FALSE(Has(third.err, "clamscan")) << third.err;

  // In the middle of a check: killed while the upload streams (connection
  // 1 is the PING), and as the second file unpacked from a ZIP begins.
  WriteUp("a.txt", "first\r\n");
  WriteUp("b.txt", "second\r\n");
  Make({"/usr/bin/zip", "-q", "pair.zip", "a.txt", "b.txt"});
  struct Case {
    std::string name;
    std::string data;
    int connection;
    size_t after_bytes;
    std::string where;
  };
  const Case cases[] = {
      {"BIG.DAT", Payload(3 << 20, 6), 2, 256 << 10, "BIG.DAT"},
      {"PAIR.ZIP", ReadUp("pair.zip"), 4, 0, "PAIR.ZIP > b.txt"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(own.Start(db)) << own.why();
    StandInOptions options;
    options.mode = StandInMode::kRelay;
    options.target = own.socket_path();
    options.trigger_connection = c.connection;
    options.trigger_bytes = c.after_bytes;
    options.trigger = [&own] { own.Kill(); };
    ClamdStandIn relay(options);
    // clamscan would pass these files: only clamd's word can.
    ProgramRun r = Check(c.name, c.data, {{"QELMO_CLAMD_SOCKET", relay.socket_path()}});
    EXPECT_TRUE(relay.triggered()) << c.name;
    EXPECT_EQ(r.code, 2) << c.name << ":\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.where + ": NOT CHECKED for viruses: clamd at " + relay.socket_path() + ": ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.name + ": could not be checked: clamd at ")) << r.err;
    EXPECT_FALSE(Has(r.err, "clamscan")) << r.err;
    EXPECT_TRUE(ReadUp(c.name) == c.data) << c.name;
  }
}

}  // namespace
}  // namespace qelmo
