// zzap FILE /D:OUT, the built program on archives made here with the real
// tools (and, for the kinds Debian can only read, byte by byte): which
// description file is taken from which archive, and that nothing else is.
#include "checkers/archive_description.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/archive_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

// Index and size are marked as known, so the entry can be taken unless its size is 0 or over the
// bound.
ListedEntry Entry(uint64_t index, std::string name, uint64_t size) {
  ListedEntry e;
  e.index = index;
  e.index_known = true;
  e.size = size;
  e.size_known = true;
  e.name = std::move(name);
  return e;
}

TEST(ChooseDescriptionEntryTest, TheFirstPlainTopLevelEntryByName) {
  // Starts from an entry that would be taken and changes one thing, so a case that expects nothing
  // can only owe it to that change.
  auto with = [](auto change) {
    ListedEntry e = Entry(0, "FILE_ID.DIZ", 100);
    change(e);
    return e;
  };
  struct Case {
    const char* what;
    std::vector<ListedEntry> items;
    // Safe as a mark for none, since an entry with an empty name never matches a wanted one.
    std::string taken;  // "" for none
  };
  // The sizes 65536 and 65537 stand on either side of kMaxDescriptionBytes (64 * 1024), which is
  // itself still allowed. Cases with a second name check that a refused entry does not stop the
  // search.
  const Case cases[] = {
      {"FILE_ID.DIZ", {Entry(0, "README.TXT", 5), Entry(1, "FILE_ID.DIZ", 40)}, "FILE_ID.DIZ"},
      {"any case", {Entry(0, "file_id.diz", 40)}, "file_id.diz"},
      {"./ in front", {Entry(0, "./FILE_ID.DIZ", 40)}, "./FILE_ID.DIZ"},
      {"FILE_ID.DIZ before DESC.SDI before FILE_ID.ANS",
       {Entry(0, "FILE_ID.ANS", 9), Entry(1, "DESC.SDI", 9), Entry(2, "FILE_ID.DIZ", 9)},
       "FILE_ID.DIZ"},
      {"DESC.SDI before FILE_ID.ANS", {Entry(0, "FILE_ID.ANS", 9), Entry(1, "DESC.SDI", 9)}, "DESC.SDI"},
      {"in a folder", {Entry(0, "DOCS/FILE_ID.DIZ", 40), Entry(1, "DOCS\\FILE_ID.DIZ", 40)}, ""},
      {"a folder, then the next name",
       {with([](ListedEntry& e) { e.directory = true; }), Entry(1, "FILE_ID.ANS", 9)},
       "FILE_ID.ANS"},
      {"a link", {with([](ListedEntry& e) { e.link = true; })}, ""},
      {"a resource fork", {with([](ListedEntry& e) { e.resource_fork = true; })}, ""},
      {"encrypted", {with([](ListedEntry& e) { e.encrypted = true; })}, ""},
      {"no size", {with([](ListedEntry& e) { e.size_known = false; })}, ""},
      {"no index", {with([](ListedEntry& e) { e.index_known = false; })}, ""},
      {"empty, then the next name", {Entry(0, "FILE_ID.DIZ", 0), Entry(1, "DESC.SDI", 9)}, "DESC.SDI"},
      {"64 KB is taken", {Entry(0, "FILE_ID.DIZ", 65536)}, "FILE_ID.DIZ"},
      {"over 64 KB, then the next name", {Entry(0, "FILE_ID.DIZ", 65537), Entry(1, "DESC.SDI", 9)}, "DESC.SDI"},
      {"the first of two", {Entry(0, "FILE_ID.DIZ", 1), Entry(1, "FILE_ID.DIZ", 2)}, "FILE_ID.DIZ"},
      {"names that only look alike", {Entry(0, "FILE_ID.DIZ.EXE", 9), Entry(1, "XFILE_ID.DIZ", 9)}, ""},
  };
  for (const Case& c : cases) {
    ArchiveListing listing;
    listing.items = c.items;
    std::vector<std::string> why;
    const std::optional<ListedEntry> chosen = ChooseDescriptionEntry(listing, &why);
    EXPECT_EQ(chosen ? chosen->name : "", c.taken) << c.what;
    // Both entries have the same name, so only the size, 1 against 2, tells which one was taken.
    if (std::string(c.what) == "the first of two") {
      EXPECT_EQ(chosen->size, 1u);
    }
  }
}

// Runs the built zzap with `work_` as its current directory, where the archives are made, and
// keeps the output in `node_`, so that a stray file is not mistaken for it.
class ZzapDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::canonical(tmp_.MakeDir("work")).string();
    node_ = fs::canonical(tmp_.MakeDir("node")).string();
    tmp_.Write("work/FILE_ID.DIZ", diz_);
    // Put in front of the description in most archives, so that simply taking the first entry
    // would give the wrong bytes.
    tmp_.Write("work/other.txt", std::string(3000, 'o'));
  }

  // A failed ASSERT returns from this helper only; the test that called it goes on and fails later
  // at the archive it lacks.
  void Make(const std::vector<std::string>& argv) {
    ProgramRun r = RunIn(work_, argv);
    ASSERT_EQ(r.code, 0) << argv[0] << ": " << r.err << r.out;
  }
  std::string Out() const { return node_ + "/desc.qx"; }
  // Does not clear the output first. A test that expects success must unlink Out() before each
  // run, because zzap refuses an existing file.
  ProgramRun Describe(const std::string& archive) {
    return RunIn(work_, {std::string(QELMO_BIN_DIR) + "/zzap", archive, "/D:" + Out()});
  }

  TempDir tmp_;
  std::string work_, node_;
  // Holds CRLF line ends and escape codes, so comparing the bytes would show any conversion on the
  // way.
  const std::string diz_ = "GAME v1.0 - a game\r\n\x1b[1;33mwith colour\x1b[0m\r\n";
};

// The .TGZ, .TBZ and .TXZ files take the longer path: the stream is expanded first, then the tar
// inside is listed. The others are listed without an expansion.
TEST_F(ZzapDescriptionTest, EveryKindOfArchiveGivesItsFileIdDiz) {
  Make({"/usr/bin/zip", "-q", "K.ZIP", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/7z", "a", "-bso0", "-bsp0", "K.7Z", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/arj", "a", "-y", "K.ARJ", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/tar", "cf", "K.TAR", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/tar", "czf", "K.TGZ", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/tar", "cjf", "K.TBZ", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/tar", "cJf", "K.TXZ", "other.txt", "FILE_ID.DIZ"});
  Make({"/usr/bin/gcab", "-c", "K.CAB", "other.txt", "FILE_ID.DIZ"});
  const ArchiveEntries entries = {{"OTHER.TXT", "other"}, {"FILE_ID.DIZ", diz_}};
  tmp_.Write("work/K.LZH", MakeLzh(entries));
  tmp_.Write("work/K.RAR", MakeRar(entries));
  tmp_.Write("work/K.ARC", MakeArc(entries));
  // A self-extractor: a program with the ZIP behind it.
  tmp_.Write("work/K.EXE", "MZ" + std::string(4000, '\x90') + ReadWholeFile(work_ + "/K.ZIP"));
  // In K.EXE the ZIP starts at offset 4002, after the 2 bytes of "MZ" and 4000 of filler, so it is
  // found only by looking past the start of the file.
  for (const char* archive : {"K.ZIP", "K.7Z", "K.ARJ", "K.TAR", "K.TGZ", "K.TBZ", "K.TXZ", "K.CAB", "K.LZH",
                              "K.RAR", "K.ARC", "K.EXE"}) {
    unlink(Out().c_str());
    const ProgramRun r = Describe(archive);
    EXPECT_EQ(r.code, 0) << archive << ": " << r.err;
    EXPECT_EQ(ReadWholeFile(Out()), diz_) << archive;
    // Messages belong on stderr; stdout must stay empty even on success.
    EXPECT_NE(r.err.find("description taken from FILE_ID.DIZ"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ZzapDescriptionTest, OnlyAPlainTopLevelFileWithinTheBoundIsTaken) {
  tmp_.MakeDir("work/sub");
  tmp_.Write("work/sub/FILE_ID.DIZ", "in a folder\r\n");
  tmp_.Write("work/DESC.SDI", "the SDI\r\n");
  tmp_.Write("work/FILE_ID.ANS", "\x1b[2Jthe ANS\r\n");
  // 1048576 bytes, well over the 65536 allowed, so BIG.ZIP has to fall back to its DESC.SDI.
  tmp_.Write("work/big/FILE_ID.DIZ", std::string(1 << 20, 'B'));
  tmp_.Write("work/empty/FILE_ID.DIZ", "");
  tmp_.MakeDir("work/dir/FILE_ID.DIZ");
  tmp_.Write("work/dir/FILE_ID.DIZ/inside.txt", "x");
  tmp_.Write("work/link/target.txt", "where the link points\r\n");
  ASSERT_EQ(symlink("target.txt", (work_ + "/link/FILE_ID.DIZ").c_str()), 0);
  Make({"/usr/bin/zip", "-q", "SUB.ZIP", "other.txt", "sub/FILE_ID.DIZ"});
  // -j drops the folder from the stored name, which puts this FILE_ID.DIZ at the top of the
  // archive. SUB.ZIP above is made without it and keeps "sub/".
  Make({"/usr/bin/zip", "-q", "-j", "BIG.ZIP", "big/FILE_ID.DIZ", "DESC.SDI"});
  Make({"/usr/bin/zip", "-q", "-j", "EMPTY.ZIP", "empty/FILE_ID.DIZ", "FILE_ID.ANS"});
  Make({"/bin/sh", "-c", "cd dir && /usr/bin/zip -q -r ../DIR.ZIP FILE_ID.DIZ"});
  // -y stores the link itself. Without it zip would store the target's text as a plain
  // FILE_ID.DIZ, and the case would no longer test a link.
  Make({"/bin/sh", "-c", "cd link && /usr/bin/zip -q -y ../LINK.ZIP FILE_ID.DIZ target.txt"});
  Make({"/usr/bin/tar", "cf", "DOT.TAR", "./DESC.SDI"});
  // Added in the reverse order of preference, so listing order alone would pick FILE_ID.ANS.
  Make({"/usr/bin/zip", "-q", "ALL.ZIP", "FILE_ID.ANS", "DESC.SDI", "FILE_ID.DIZ"});
  struct Case {
    const char* archive;
    int code;
    std::string taken;
  };
  // other.txt is no archive at all, which counts as no description (3) and not as a failed check
  // (2).
  const Case cases[] = {
      {"SUB.ZIP", kNoDescription, ""},  {"BIG.ZIP", 0, "the SDI\r\n"},        {"EMPTY.ZIP", 0, "\x1b[2Jthe ANS\r\n"},
      {"DIR.ZIP", kNoDescription, ""},  {"LINK.ZIP", kNoDescription, ""},    {"DOT.TAR", 0, "the SDI\r\n"},
      {"ALL.ZIP", 0, diz_},             {"other.txt", kNoDescription, ""},
  };
  for (const Case& c : cases) {
    unlink(Out().c_str());
    const ProgramRun r = Describe(c.archive);
    EXPECT_EQ(r.code, c.code) << c.archive << ": " << r.err;
    if (c.taken.empty()) {
      EXPECT_FALSE(fs::exists(Out())) << c.archive;
    } else {
      EXPECT_EQ(ReadWholeFile(Out()), c.taken) << c.archive;
    }
  }
}

TEST_F(ZzapDescriptionTest, TheOutputIsANewFileAndTheCommandLineIsChecked) {
  Make({"/usr/bin/zip", "-q", "K.ZIP", "FILE_ID.DIZ"});
  const std::string zzap = std::string(QELMO_BIN_DIR) + "/zzap";
  // Never over a file, never through a link.
  tmp_.Write("node/desc.qx", "left before");
  EXPECT_EQ(Describe("K.ZIP").code, 2);
  // The old content also shows that the failure path did not unlink a file it had not created.
  EXPECT_EQ(ReadWholeFile(Out()), "left before");
  unlink(Out().c_str());
  tmp_.Write("node/elsewhere", "keep");
  ASSERT_EQ(symlink((node_ + "/elsewhere").c_str(), Out().c_str()), 0);
  EXPECT_EQ(Describe("K.ZIP").code, 2);
  // The target is unchanged, so the link was refused and not written through.
  EXPECT_EQ(ReadWholeFile(node_ + "/elsewhere"), "keep");
  unlink(Out().c_str());
  // Not with /V, not without a name, not for a file that is not there.
  EXPECT_EQ(RunIn(work_, {zzap, "K.ZIP", "/V", "/D:" + Out()}).code, 2);
  EXPECT_EQ(RunIn(work_, {zzap, "K.ZIP", "/D:"}).code, 2);
  EXPECT_EQ(RunIn(work_, {zzap, "NONE.ZIP", "/d:" + Out()}).code, 2);
  // Covers the three refused runs above together; none of them may leave an output file.
  EXPECT_FALSE(fs::exists(Out()));
  // A relative name is in the current directory.
  const ProgramRun here = RunIn(work_, {zzap, "k.zip", "/d:desc.txt"});
  // The archive was made as K.ZIP but asked for as k.zip, so this also needs the name to be found
  // whatever its case.
  EXPECT_EQ(here.code, 0) << here.err;
  EXPECT_EQ(ReadWholeFile(work_ + "/desc.txt"), diz_);
}

}  // namespace
}  // namespace qelmo
