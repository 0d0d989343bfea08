// The built scan and zzap programs against hostile archives, with the real
// tools and the real ClamAV on a private signature database written here
// (no virus definitions are ever needed or downloaded): encrypted archives
// under any name, every archive kind the tools read, sound and damaged,
// and archive bombs, which must end as "not checked" (2) within the bounds
// the test sets through the environment, with no tool process left behind.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/archive_fixtures.h"
#include "tests/support/clamav_marker.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

class ArchiveCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    upload_ = fs::canonical(tmp_.MakeDir("upload")).string();
    work_ = fs::canonical(tmp_.MakeDir("work")).string();
    marker_ = "QELMO archive check marker: this exact text is the test signature.\r\n";
    tmp_.Write("work/marker.txt", marker_);
    tmp_.Write("work/note.txt", std::string(3000, 'n') + "\r\nharmless\r\n");
    ASSERT_FALSE(WriteMarkerDatabase(tmp_, "db", marker_, "Qelmo.Test.Marker").empty());
    db_ = root_ + "/db";
  }

  std::string Up(const std::string& name) const { return upload_ + "/" + name; }
  bool InUpload(const std::string& name) const { return fs::exists(Up(name)); }
  void WriteUp(const std::string& name, const std::string& data) const { tmp_.Write("upload/" + name, data); }
  std::string ReadWork(const std::string& name) const { return ReadWholeFile(work_ + "/" + name); }

  // Runs a tool in the work directory to build a test archive there.
  void Make(const std::vector<std::string>& argv) {
    ProgramRun r = RunIn(work_, argv);
    ASSERT_EQ(r.code, 0) << argv[0] << ": " << r.err << r.out;
  }

  // The check the door runs for `name`: zzap for its archive extensions,
  // scan for every other name.
  ProgramRun DoorCheck(const std::string& name, Env env = {}) {
    static const char* const kZzapExtensions[] = {".ZIP", ".ARC", ".ICE", ".PAK", ".ZOO", ".LZH", ".ARJ"};
    bool zzap = false;
    for (const char* ext : kZzapExtensions) zzap |= name.ends_with(ext);
    env.emplace("QELMO_CLAMAV_DB", db_);
    std::vector<std::string> argv = {std::string(QELMO_BIN_DIR) + (zzap ? "/zzap" : "/scan"), name,
                                     zzap ? "/V" : "/NOMEM"};
    return RunIn(upload_, argv, env);
  }

  TempDir tmp_;
  std::string root_, upload_, work_, db_, marker_;
};

TEST_F(ArchiveCheckTest, EncryptedArchivesAreNotCheckedUnderAnyName) {
  Make({"/usr/bin/7z", "a", "-bd", "-psecret", "secret.7z", "marker.txt"});
  Make({"/usr/bin/7z", "a", "-bd", "-psecret", "-mhe=on", "hidden.7z", "marker.txt"});
  Make({"/usr/bin/zip", "-q", "-P", "secret", "locked.zip", "marker.txt"});
  Make({"/usr/bin/zip", "-q", "-P", "secret", "inner.zip", "marker.txt"});
  Make({"/usr/bin/zip", "-q", "outer.zip", "inner.zip", "note.txt"});  // sound, an encrypted ZIP inside
  Make({"/usr/bin/arj", "a", "-gsecret", "locked.arj", "marker.txt"});
  // Only one of two entries encrypted.
  Make({"/usr/bin/zip", "-q", "half.zip", "note.txt"});
  Make({"/usr/bin/zip", "-q", "-P", "secret", "half.zip", "marker.txt"});

  struct Case {
    std::string name;
    std::string source;  // in work/, or "" for data given
    std::string data;
  };
  const Case cases[] = {
      {"SECRET.7Z", "secret.7z", ""},   {"HIDDEN.7Z", "hidden.7z", ""}, {"LOCKED.RAR", "locked.zip", ""},
      {"LOCKED.DAT", "locked.zip", ""}, {"LOCKED", "locked.zip", ""},   {"LOCKED.ZIP", "locked.zip", ""},
      {"HALF.DAT", "half.zip", ""},     {"OUTER.DAT", "outer.zip", ""}, {"OUTER.ZIP", "outer.zip", ""},
      {"LOCKED.ARJ", "locked.arj", ""}, {"RARLOCK.RAR", "", MakeRar({{"MARKER.TXT", marker_}}, true)},
  };
  for (const Case& c : cases) {
    const std::string data = c.source.empty() ? c.data : ReadWork(c.source);
    WriteUp(c.name, data);
    ProgramRun r = DoorCheck(c.name);
    EXPECT_EQ(r.code, 2) << c.name << ":\n" << r.err;
    EXPECT_NE(r.err.find("ENCRYPTED"), std::string::npos) << c.name << ":\n" << r.err;
    // Left as it is for the sysop, not taken for a virus.
    EXPECT_EQ(ReadWholeFile(Up(c.name)), data) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Sound and damaged archives of every kind the tools read, under names the
// door sends to scan (which knows nothing of archives by name) and to zzap.
TEST_F(ArchiveCheckTest, EveryArchiveKindIsTestedByContent) {
  Make({"/usr/bin/zip", "-q", "a.zip", "note.txt"});
  Make({"/usr/bin/zip", "-q", "sick.zip", "note.txt", "marker.txt"});
  Make({"/usr/bin/7z", "a", "-bd", "a.7z", "note.txt"});
  Make({"/usr/bin/arj", "a", "a.arj", "note.txt"});
  Make({"/usr/bin/gcab", "-c", "-z", "a.cab", "note.txt"});
  Make({"/usr/bin/tar", "-cf", "a.tar", "note.txt"});
  Make({"/usr/bin/gzip", "-k", "note.txt"});
  Make({"/usr/bin/bzip2", "-k", "note.txt"});
  Make({"/usr/bin/xz", "-k", "note.txt"});
  const std::string note = ReadWork("note.txt");
  struct Kind {
    std::string name;
    std::string data;
    std::string flipped_at_data;  // the same archive with a changed byte in an entry's data ("" none)
    size_t cut = 0;               // where to cut it short inside its data (0: at two thirds)
  };
  std::string lzh = MakeLzh({{"NOTE.TXT", note}});
  std::string rar = MakeRar({{"NOTE.TXT", note}});
  std::string arc = MakeArc({{"NOTE.TXT", note}});
  auto flip = [](std::string data, size_t at) {
    data[at] ^= 0x55;
    return data;
  };
  const Kind kinds[] = {
      {"ZIP", ReadWork("a.zip"), ""},
      {"7Z", ReadWork("a.7z"), ""},
      {"ARJ", ReadWork("a.arj"), ""},
      {"LZH", lzh, flip(lzh, lzh.size() - 200)},
      {"RAR", rar, flip(rar, rar.size() - 200)},
      {"ARC", arc, flip(arc, arc.size() - 200)},
      {"CAB", ReadWork("a.cab"), ""},
      {"TAR", ReadWork("a.tar"), "", 1500},  // inside the entry, not in the end padding
      {"GZ", ReadWork("note.txt.gz"), ""},
      {"BZ2", ReadWork("note.txt.bz2"), ""},
      {"XZ", ReadWork("note.txt.xz"), ""},
  };
  for (const Kind& k : kinds) {
    // Sound under its own name, under a name scan gets, under one zzap gets.
    for (const std::string& name : {"GOOD." + k.name, "GOOD" + k.name + ".DAT", "GOOD" + k.name + ".ZIP"}) {
      WriteUp(name, k.data);
      ProgramRun r = DoorCheck(name);
      EXPECT_EQ(r.code, 0) << name << ":\n" << r.err;
      EXPECT_NE(r.err.find("tested sound"), std::string::npos) << name << ":\n" << r.err;
    }
    // Damaged: cut short, and (where the fixture allows) with a changed byte.
    const std::string cut = k.data.substr(0, k.cut != 0 ? k.cut : k.data.size() * 2 / 3);
    std::vector<std::pair<std::string, std::string>> damaged = {{"CUT" + k.name + ".DAT", cut},
                                                                {"CUT" + k.name + ".ZIP", cut}};
    if (!k.flipped_at_data.empty()) damaged.push_back({"BAD" + k.name + ".DAT", k.flipped_at_data});
    for (const auto& [name, data] : damaged) {
      WriteUp(name, data);
      ProgramRun r = DoorCheck(name);
      EXPECT_EQ(r.code, 2) << name << ":\n" << r.err;
      EXPECT_EQ(ReadWholeFile(Up(name)), data) << name;
    }
  }
  // The signature inside a sound ZIP under a name scan gets is found.
  WriteUp("SICK.DAT", ReadWork("sick.zip"));
  ProgramRun sick = DoorCheck("SICK.DAT");
  EXPECT_EQ(sick.code, 1) << sick.err;
  EXPECT_NE(sick.err.find("Qelmo.Test.Marker"), std::string::npos) << sick.err;
  EXPECT_TRUE(InUpload("SICK.DAT.VIR"));
  EXPECT_FALSE(InUpload("SICK.DAT"));
}

// Archives where a tool finds them but not at the start (behind other
// data, behind a self-extractor's program, after another archive or stream),
// archives ClamAV cannot open itself (RAR, ARC, the second cabinet, every
// stream of a bzip2), and archives inside those: each is found and listed,
// and what it holds is held back (encrypted) or scanned whole (the
// signature found, the upload renamed). Then shapes of the same kinds that
// are sound and must still pass.
TEST_F(ArchiveCheckTest, ArchivesWhereverAToolFindsThemAreCheckedAndScannedWhole) {
  const std::string body = "QELMO archive check body marker: these bytes are the body signature.";
  ASSERT_FALSE(WriteMarkerBodyDatabase(tmp_, "db", body, "Qelmo.Test.Body").empty());
  tmp_.Write("work/script.bat", "@echo off\r\n" + body + "\r\n");
  tmp_.Write("work/hello.txt", "hello\r\n");
  Make({"/usr/bin/zip", "-q", "-P", "secret", "locked.zip", "marker.txt"});
  Make({"/usr/bin/zip", "-q", "clean.zip", "note.txt"});
  Make({"/usr/bin/7z", "a", "-bd", "clean.7z", "note.txt"});
  Make({"/usr/bin/arj", "a", "-gsecret", "locked.arj", "marker.txt"});
  Make({"/usr/bin/gcab", "-c", "note.cab", "note.txt"});
  Make({"/usr/bin/gcab", "-c", "-z", "marker.cab", "marker.txt"});
  Make({"/usr/bin/tar", "-cf", "marker.tar", "marker.txt"});
  for (const char* name : {"hello.txt", "script.bat", "note.txt"}) Make({"/usr/bin/bzip2", "-k", name});
  // Streams ClamAV does not open at all.
  Make({"/usr/bin/zstd", "-q", "-k", "marker.txt"});
  Make({"/usr/bin/lz4", "-q", "marker.txt", "marker.txt.lz4"});
  Make({"/usr/bin/lzip", "-k", "marker.txt"});
  Make({"/usr/bin/xz", "--format=lzma", "-k", "marker.txt"});
  tmp_.Write("work/inner.rar", MakeRar({{"MARKER.TXT", marker_}}));
  tmp_.Write("work/sound.rar", MakeRar({{"NOTE.TXT", ReadWork("note.txt")}}));
  Make({"/usr/bin/zip", "-q", "rarinzip.zip", "inner.rar"});
  Make({"/usr/bin/zip", "-q", "soundrar.zip", "sound.rar"});
  // Self-extractors: a program, then the archive, its offsets made to count
  // from the program's start (zip -A) as a self-extractor's do.
  std::string stub = "MZ";
  for (int i = 0; i < 2046; ++i) stub += static_cast<char>((i * 31) % 256);
  tmp_.Write("work/sfx.exe", stub + ReadWork("locked.zip"));
  tmp_.Write("work/sfxok.exe", stub + ReadWork("clean.zip"));
  // A ZIP whose directory is a second archive's, after the first.
  tmp_.Write("work/hidden.zip", ReadWork("locked.zip") + ReadWork("clean.zip"));
  for (const char* name : {"sfx.exe", "sfxok.exe", "hidden.zip"}) Make({"/usr/bin/zip", "-qA", name});
  std::string junk;
  for (int i = 0; i < 800; ++i) junk += static_cast<char>((i * 7919) % 251);
  const std::string blocks = junk + junk.substr(0, 224);  // 1024 bytes: tar reads 512-byte blocks
  const std::string locked_zip = ReadWork("locked.zip");
  const std::string marker_lzh = MakeLzh({{"MARKER.TXT", marker_}});
  const std::string marker_arc = MakeArc({{"MARKER.TXT", marker_}});

  struct Case {
    std::string name;  // the door sends .ZIP .ARC .LZH .ARJ to zzap, the rest to scan
    std::string data;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"PREFIXED.ZIP", junk + locked_zip, 2, "ZIP archive at byte 800 is ENCRYPTED"},
      {"PREFIXED.EXE", junk + locked_zip, 2, "ZIP archive at byte 800 is ENCRYPTED"},
      {"SETUP.EXE", stub + locked_zip, 2, "ZIP archive at byte 2048 is ENCRYPTED"},
      {"SFX.EXE", ReadWork("sfx.exe"), 2, "ZIP archive is ENCRYPTED"},
      {"TWO.BZ2", ReadWork("hello.txt.bz2") + ReadWork("script.bat.bz2"), 1, "Qelmo.Test.Body"},
      {"TWO.DAT", ReadWork("hello.txt.bz2") + ReadWork("script.bat.bz2"), 1, "Qelmo.Test.Body"},
      {"TAIL.BZ2", ReadWork("hello.txt.bz2") + locked_zip, 2, "ENCRYPTED"},
      {"TAIL.7Z", ReadWork("clean.7z") + locked_zip, 2, "ENCRYPTED"},
      {"MARKER.ZST", ReadWork("marker.txt.zst"), 1, "MARKER.ZST > (zstd data): Qelmo.Test.Marker"},
      {"MARKER.LZ4", ReadWork("marker.txt.lz4"), 1, "Qelmo.Test.Marker"},
      {"MARKER.LZ", ReadWork("marker.txt.lz"), 1, "Qelmo.Test.Marker"},
      {"MARKER.LZMA", ReadWork("marker.txt.lzma"), 1, "Qelmo.Test.Marker"},
      {"MARKER.Z", MakeCompress(marker_), 1, "Qelmo.Test.Marker"},
      {"JUNK.ARJ", junk + ReadWork("locked.arj"), 2, "ARJ archive at byte 800 is ENCRYPTED"},
      {"JUNK.LZH", junk + marker_lzh, 1, "Qelmo.Test.Marker"},
      {"LHASFX.EXE", stub + marker_lzh, 1, "Qelmo.Test.Marker"},
      {"BLOCK.TAR", blocks + ReadWork("marker.tar"), 1, "Qelmo.Test.Marker"},
      {"PLAIN.RAR", ReadWork("inner.rar"), 1, "PLAIN.RAR > MARKER.TXT: Qelmo.Test.Marker"},
      {"PLAIN.ARC", marker_arc, 1, "PLAIN.ARC > MARKER.TXT: Qelmo.Test.Marker"},
      {"ARCSFX.EXE", stub + marker_arc, 1, "Qelmo.Test.Marker"},
      {"TWO.CAB", ReadWork("note.cab") + ReadWork("marker.cab"), 1, "Qelmo.Test.Marker"},
      {"LOCKINRAR.RAR", MakeRar({{"LOCK.ZIP", locked_zip}}), 2, "ENCRYPTED"},
      {"RARINZIP.ZIP", ReadWork("rarinzip.zip"), 1, "RARINZIP.ZIP > inner.rar > MARKER.TXT: Qelmo.Test.Marker"},
      {"HIDDEN.ZIP", ReadWork("hidden.zip"), 2, "is that of another archive"},
  };
  for (const Case& c : cases) {
    WriteUp(c.name, c.data);
    ProgramRun r = DoorCheck(c.name);
    EXPECT_EQ(r.code, c.code) << c.name << ":\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ":\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    if (c.code == 1) {
      EXPECT_FALSE(InUpload(c.name)) << c.name;
      EXPECT_EQ(ReadWholeFile(Up(c.name + ".VIR")), c.data) << c.name;
    } else {
      EXPECT_EQ(ReadWholeFile(Up(c.name)), c.data) << c.name;  // left for the sysop
    }
  }

  const Case sound[] = {
      {"SFXOK.EXE", ReadWork("sfxok.exe"), 0, "ZIP archive tested sound"},
      {"BEHIND.ZIP", junk + ReadWork("clean.zip"), 0, "ZIP archive at byte 800 tested sound"},
      {"GOOD.RAR", ReadWork("sound.rar"), 0, "RAR archive tested sound"},
      {"STREAMS.BZ2", ReadWork("note.txt.bz2") + ReadWork("note.txt.bz2"), 0, "bzip2 archive tested sound"},
      {"SOUNDRAR.ZIP", ReadWork("soundrar.zip"), 0, "1 archive inside tested sound"},
  };
  for (const Case& c : sound) {
    WriteUp(c.name, c.data);
    ProgramRun r = DoorCheck(c.name);
    EXPECT_EQ(r.code, 0) << c.name << ":\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ":\n" << r.err;
    EXPECT_NE(r.err.find("no virus found"), std::string::npos) << c.name << ":\n" << r.err;
    EXPECT_EQ(ReadWholeFile(Up(c.name)), c.data) << c.name;
  }
}

// Archives that expand far past their size: refused from their listing, or
// stopped while they expand, at the bound the environment sets; afterwards
// no process of the tool that was stopped is left.
TEST_F(ArchiveCheckTest, BombsEndAsNotCheckedAtTheirBoundWithNoToolLeft) {
  tmp_.Write("work/zeros.bin", std::string(size_t{16} << 20, '\0'));
  Make({"/usr/bin/zip", "-q", "bomb.zip", "zeros.bin"});
  Make({"/usr/bin/7z", "a", "-bd", "bomb.7z", "zeros.bin"});
  Make({"/usr/bin/bzip2", "-k", "zeros.bin"});
  // Concatenated bzip2 streams decompress as one: some 200 KB that expand to
  // 64 GiB.
  const std::string one = ReadWork("zeros.bin.bz2");
  std::string stream;
  for (int i = 0; i < 4096; ++i) stream += one;
  fs::remove(work_ + "/zeros.bin");

  const std::string huge = "100000000000000";
  struct Case {
    std::string name;
    std::string data;
    Env env;
    std::string says;
  };
  const Case cases[] = {
      // Past the total, by the listing.
      {"BOMB.ZIP", ReadWork("bomb.zip"), {{"QELMO_CHECK_EXPANDED_BYTES", "8388608"}}, "would expand past"},
      {"BOMB.DAT", ReadWork("bomb.7z"), {{"QELMO_CHECK_EXPANDED_BYTES", "8388608"}}, "would expand past"},
      // Past the ratio, by the listing.
      {"RATIO.ZIP", ReadWork("bomb.zip"), {{"QELMO_CHECK_RATIO_FROM", "1048576"}}, "would expand past"},
      {"RATIO.7Z", ReadWork("bomb.7z"), {{"QELMO_CHECK_RATIO_FROM", "1048576"}}, "would expand past"},
      // A stream says nothing of its size: stopped while it expands.
      {"STREAM.BZ2", stream, {}, "would expand past"},
      {"STREAM.ZIP", stream, {{"QELMO_CHECK_EXPANDED_BYTES", huge}, {"QELMO_CHECK_RATIO", huge},
                              {"QELMO_CHECK_SECONDS", "1"}}, "time limit (1 s)"},
      {"STREAM", stream, {{"QELMO_CHECK_EXPANDED_BYTES", huge}, {"QELMO_CHECK_RATIO", huge},
                          {"QELMO_CHECK_CPU_SECONDS", "1"}}, "CPU limit (1 s)"},
  };
  for (const Case& c : cases) {
    WriteUp(c.name, c.data);
    ProgramRun r = DoorCheck(c.name, c.env);
    EXPECT_EQ(r.code, 2) << c.name << ":\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ":\n" << r.err;
    EXPECT_TRUE(NoProcessMentions(Up(c.name))) << c.name;
    EXPECT_EQ(ReadWholeFile(Up(c.name)).size(), c.data.size()) << c.name;
  }
}

// A test tool that hangs, and leaves a helper running, is stopped at the time
// bound with its whole process group.
TEST_F(ArchiveCheckTest, AHangingToolIsStoppedWithItsWholeGroup) {
  Make({"/usr/bin/zip", "-q", "a.zip", "note.txt"});
  WriteUp("GOOD.ZIP", ReadWork("a.zip"));
  const std::string bin = tmp_.MakeDir("bin");
  const std::string helper = "qelmo-helper-of " + root_;
  const std::string unzip = tmp_.Write("bin/unzip",
                                       "#!/bin/sh\n"
                                       "trap '' TERM HUP INT\n"
                                       "sh -c 'sleep 300; echo \"$0\"' '" + helper + "' &\n"
                                       "echo started > '" + root_ + "/tool.started'\n"
                                       "sleep 300\nexit 0\n");
  chmod(unzip.c_str(), 0755);
  ProgramRun r = DoorCheck("GOOD.ZIP", {{"PATH", bin + ":/usr/bin:/bin"}, {"QELMO_CHECK_SECONDS", "3"}});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("time limit (3 s)"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(root_ + "/tool.started"));
  EXPECT_TRUE(NoProcessMentions(helper));
  EXPECT_TRUE(NoProcessMentions(Up("GOOD.ZIP")));
}

}  // namespace
}  // namespace qelmo
