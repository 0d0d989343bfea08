/*
 * Tests the content index against real files in a temporary directory that stands in for drive C.
 * Each test writes files, brings the database up to date through a refresh or a single-file call,
 * changes the disk behind the index's back, and compares the rows or the answer with what the disk
 * now holds. Fixture helpers unwrap each Result and report an error as a test failure, so a lookup
 * that failed cannot pass for one that found nothing. The last test forks processes that open the
 * same database, to check the write transactions against each other.
 */
#include "door/library/catalogue/content_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "tests/support/held_write_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

Sha256Digest DigestOf(const std::string& contents) {
  FileHasher hasher;
  return hasher.Digest(contents);
}

// The child leaves through _exit, so it never returns into the test body or runs the fixture's
// teardown on files the parent still uses. The body's result becomes the exit status, which keeps
// only its low eight bits: codes must stay within 0 to 255.
pid_t InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

class ContentIndexTest : public ::testing::Test {
 protected:
  // The order matters: ResolveArea goes through the drive map and fails on a missing directory, so
  // the variable and the directories must be there before Area is called.
  void SetUp() override {
    setenv("QELMO_DRIVE_C", dir_.path().c_str(), 1);
    dir_.MakeDir("FILES/UTILS");
    dir_.MakeDir("FILES/FREE");
    dir_.MakeDir("UPLOADS");
    utils_ = Area("C:\\FILES\\UTILS\\");
    free_ = Area("C:\\FILES\\FREE\\");
    uploads_ = Area("C:\\UPLOADS\\");
    db_ = Open();
  }
  void TearDown() override { unsetenv("QELMO_DRIVE_C"); }

  AreaDirectory Area(const std::string& dos) {
    Result<AreaDirectory> where = ResolveArea(dos);
    EXPECT_TRUE(where.ok()) << where.status().ToString();
    return where.ok() ? *where : AreaDirectory{};
  }
  // Each call opens a new connection to the same BBS.db, which is how a test plays a second node
  // beside db_.
  SqliteDb Open(DatabaseOptions options = {}) {
    const SchemaModule modules[] = {kContentIndexSchema};
    Result<SqliteDb> db = OpenDatabase(dir_.Path("BBS.db"), options, modules);
    EXPECT_TRUE(db.ok()) << db.status().ToString();
    return db.ok() ? std::move(*db) : SqliteDb();
  }
  // Writes files and waits until their stamps are settled, as files a
  // sysop put there a moment ago would be.
  void Put(const std::map<std::string, std::string>& files) {
    std::vector<std::string> paths;
    // The map yields its names in byte order, whatever order the test lists them in, so A.ZIP is
    // written before a.zip.
    for (const auto& [name, contents] : files) paths.push_back(dir_.Write(name, contents));
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(WaitUntilSettled(paths));
  }
  RefreshCounts Refresh(const AreaDirectory& where) {
    Result<RefreshCounts> counts = RefreshArea(db_, hasher_, where);
    EXPECT_TRUE(counts.ok()) << counts.status().ToString();
    return counts.ok() ? *counts : RefreshCounts{};
  }
  // "AREA NAME digest-prefix" per row, in order.
  std::vector<std::string> Rows() {
    Result<std::vector<IndexRow>> rows = ListIndex(db_);
    EXPECT_TRUE(rows.ok()) << rows.status().ToString();
    std::vector<std::string> out;
    if (!rows.ok()) return out;
    for (const IndexRow& row : *rows) out.push_back(row.file.area + " " + row.file.name + " " + DigestHex(row.digest).substr(0, 8));
    return out;
  }
  static std::string Short(const std::string& contents) { return DigestHex(DigestOf(contents)).substr(0, 8); }
  std::optional<IndexedFile> Copy(const std::string& contents, const CopyQuery& query = {}) {
    Result<std::optional<IndexedFile>> found = FindCopy(db_, hasher_, DigestOf(contents), query);
    EXPECT_TRUE(found.ok()) << found.status().ToString();
    // A failed lookup also gives nullopt here, but the EXPECT above has already failed the test.
    return found.ok() ? *found : std::nullopt;
  }
  HashedFile Hashed(const std::string& relative) {
    Result<HashedFile> hashed = hasher_.Hash(dir_.Path(relative));
    EXPECT_TRUE(hashed.ok()) << hashed.status().ToString();
    return hashed.ok() ? *hashed : HashedFile{};
  }

  // Declared first and so destroyed last: db_ is closed before the directory holding its file
  // goes.
  TempDir dir_;
  AreaDirectory utils_, free_, uploads_;
  SqliteDb db_;
  FileHasher hasher_;
};

TEST_F(ContentIndexTest, ARefreshRecordsEveryFileTheDoorOffersOnceByItsName) {
  Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip"},
       {"FILES/UTILS/readme.txt", "read me"},
       {"FILES/UTILS/A.ZIP", "upper"},
       {"FILES/UTILS/a.zip", "lower"},  // the door finds A.ZIP under either spelling
       {"FILES/UTILS/FILES.BBS", "PKZ204G.ZIP  [0] PKZIP\r\n"},
       {"FILES/UTILS/DL.LST", "door's own"},
       {"FILES/UTILS/BAD.ZIP.VIR", "quarantined"},
       {"FILES/UTILS/.hidden", "dot"},
       {"FILES/UTILS/SUB/INNER.ZIP", "deeper"}});
  // Nine files were written and three count: A.ZIP and a.zip share one upper-cased name and so one
  // row, while the lists, the quarantined upload, the dot-file and the file inside SUB get none.
  const RefreshCounts first = Refresh(utils_);
  EXPECT_EQ(first.files, 3);
  EXPECT_EQ(first.hashed, 3);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\FILES\\UTILS\\ A.ZIP " + Short("upper"),
                                              "C:\\FILES\\UTILS\\ PKZ204G.ZIP " + Short("pkzip"),
                                              "C:\\FILES\\UTILS\\ readme.txt " + Short("read me")}));
  // Nothing changed on disk, so the stamps alone settle all three files and none is read again.
  const RefreshCounts second = Refresh(utils_);
  EXPECT_EQ(second.unchanged, 3);
  EXPECT_EQ(second.hashed, 0);
  EXPECT_EQ(second.dropped, 0);
}

// A file changed by hand is hashed again when it is next seen, whatever
// the change; one that is gone loses its row.
TEST_F(ContentIndexTest, AChangedFileIsHashedAgainAndAVanishedOneDropped) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    std::string now_holds;  // "" when gone
  };
  const Case cases[] = {
      {"grown", [this](const std::string& p) { dir_.Write(p, "original+more"); }, "original+more"},
      {"same size, time put back",
       [this](const std::string& p) {
         struct stat st;
         ASSERT_EQ(stat(dir_.Path(p).c_str(), &st), 0);
         dir_.Write(p, "ORIGINAL");
         // Size and modification time now equal the recorded ones. The change time cannot be set
         // by utimensat, which moves it to the present, so the stamp still differs from the row's.
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, dir_.Path(p).c_str(), times, 0), 0);
       },
       "ORIGINAL"},
      {"replaced by another file", [this](const std::string& p) {
         dir_.Write("elsewhere", "other");
         // The new file is prepared outside every indexed area and renamed over the old name, so
         // the name stays while the inode behind it changes.
         ASSERT_EQ(rename(dir_.Path("elsewhere").c_str(), dir_.Path(p).c_str()), 0);
       },
       "other"},
      {"deleted", [this](const std::string& p) { ASSERT_EQ(unlink(dir_.Path(p).c_str()), 0); }, ""},
  };
  // Each round starts by writing "original" again and refreshing, so a case does not depend on
  // what the one before left. Deletion comes last and leaves the table empty.
  for (const Case& c : cases) {
    Put({{"FILES/UTILS/FILE.ZIP", "original"}});
    Refresh(utils_);
    c.change("FILES/UTILS/FILE.ZIP");
    const RefreshCounts counts = Refresh(utils_);
    if (c.now_holds.empty()) {
      EXPECT_EQ(counts.dropped, 1) << c.what;
      EXPECT_TRUE(Rows().empty()) << c.what;
    } else {
      EXPECT_EQ(counts.hashed, 1) << c.what;
      EXPECT_EQ(Rows(), std::vector<std::string>{"C:\\FILES\\UTILS\\ FILE.ZIP " + Short(c.now_holds)}) << c.what;
      // The row was replaced, not added to: the old digest must no longer lead to this file.
      EXPECT_FALSE(Copy("original")) << c.what;
    }
  }
}

TEST_F(ContentIndexTest, FindsACopyAnywhereOnTheBoardAndChecksItOnDiskFirst) {
  Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip"}, {"FILES/FREE/GAME.ZIP", "game"}, {"FILES/FREE/OLD.ZIP", "old"}});
  Refresh(utils_);
  Refresh(free_);
  std::optional<IndexedFile> copy = Copy("game");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->area, "C:\\FILES\\FREE\\");
  EXPECT_EQ(copy->name, "GAME.ZIP");
  EXPECT_EQ(copy->host_path, dir_.Path("FILES/FREE/GAME.ZIP"));
  EXPECT_EQ(copy->size, 4);
  EXPECT_FALSE(Copy("nothing like it"));

  // Deleted since the refresh: no copy, and the row goes.
  ASSERT_EQ(unlink(dir_.Path("FILES/FREE/OLD.ZIP").c_str()), 0);
  EXPECT_FALSE(Copy("old"));
  // Three rows less OLD.ZIP: the lookup itself dropped the row, as no refresh ran in between.
  EXPECT_EQ(Rows().size(), 2u);
  // Touched but the same bytes: still the copy. Rewritten: no longer.
  const timespec later[2] = {{0, UTIME_NOW}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.Path("FILES/FREE/GAME.ZIP").c_str(), later, 0), 0);
  // The changed stamp makes the lookup hash the file again; the digest is the same, so it still
  // counts.
  EXPECT_TRUE(Copy("game"));
  dir_.Write("FILES/UTILS/PKZ204G.ZIP", "PKZIP");
  // This lookup must come before the next. The old digest leads to the stale row, whose file is
  // hashed again and recorded as "PKZIP"; only then can a search for the new digest find it, since
  // no refresh has run.
  EXPECT_FALSE(Copy("pkzip"));
  EXPECT_TRUE(Copy("PKZIP")) << "the rewritten file's row was not mended";

  // The caller may narrow what counts, and a file is no copy of itself.
  CopyQuery only_utils;
  only_utils.counts = [](const IndexedFile& f) { return f.area == "C:\\FILES\\UTILS\\"; };
  EXPECT_FALSE(Copy("game", only_utils));
  CopyQuery not_itself;
  // GAME.ZIP is the only file with these contents, so skipping it leaves no copy to report.
  not_itself.skip_host_path = dir_.Path("FILES/FREE/GAME.ZIP");
  EXPECT_FALSE(Copy("game", not_itself));
}

TEST_F(ContentIndexTest, SeeingAFileFindsItUnderAnySpellingOfItsName) {
  Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip"}});
  struct Step {
    const char* name;
    std::function<void()> before;
    SeenOutcome outcome;
  };
  // The steps build on each other: the first finds no row and hashes, the second finds that row
  // despite the padding, the third sees new contents, and the last finds the file deleted and
  // removes the row.
  const Step steps[] = {
      {"pkz204g.zip", [] {}, SeenOutcome::kHashed},
      {"PKZ204G.ZIP   ", [] {}, SeenOutcome::kUnchanged},  // the 12-column name field
      {"Pkz204g.Zip", [this] { Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip 2"}}); }, SeenOutcome::kHashed},
      {"FILES.BBS", [] {}, SeenOutcome::kNotOffered},
      {"pkz204g.zip", [this] { ASSERT_EQ(unlink(dir_.Path("FILES/UTILS/PKZ204G.ZIP").c_str()), 0); },
       SeenOutcome::kDropped},
  };
  for (const Step& step : steps) {
    step.before();
    Result<SeenOutcome> seen = SeeFile(db_, hasher_, utils_, step.name);
    ASSERT_TRUE(seen.ok()) << step.name << ": " << seen.status().ToString();
    EXPECT_EQ(*seen, step.outcome) << step.name;
  }
  EXPECT_TRUE(Rows().empty());
  // A wildcard names no single file, so it is an error and not merely a name the door does not
  // offer.
  EXPECT_FALSE(SeeFile(db_, hasher_, utils_, "*.ZIP").ok());
}

TEST_F(ContentIndexTest, AnUploadIsRecordedUnlessTheBoardHasItsContents) {
  Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip"}, {"UPLOADS/NEW.ZIP", "brand new"}, {"UPLOADS/AGAIN.ZIP", "pkzip"},
       {"UPLOADS/TWIN.ZIP", "brand new"}});
  // Only UTILS is refreshed; files in UPLOADS can get rows through RecordUnlessCopy alone.
  Refresh(utils_);
  struct Case {
    const char* name;
    std::optional<std::string> copy_of;  // nullopt: recorded
  };
  const Case cases[] = {
      {"NEW.ZIP", std::nullopt},
      {"NEW.ZIP", std::nullopt},  // checked again: not a copy of itself
      {"AGAIN.ZIP", "C:\\FILES\\UTILS\\ PKZ204G.ZIP"},
      {"TWIN.ZIP", "C:\\UPLOADS\\ NEW.ZIP"},  // the batch's earlier file
  };
  for (const Case& c : cases) {
    Result<std::optional<IndexedFile>> copy =
        RecordUnlessCopy(db_, hasher_, uploads_, c.name, Hashed(std::string("UPLOADS/") + c.name));
    ASSERT_TRUE(copy.ok()) << copy.status().ToString();
    // This must be an ASSERT: the lines below dereference the copy whenever one is expected.
    ASSERT_EQ(copy->has_value(), c.copy_of.has_value()) << c.name;
    if (c.copy_of) {
      EXPECT_EQ((*copy)->area + " " + (*copy)->name, *c.copy_of);
    }
  }
  // AGAIN.ZIP and TWIN.ZIP were found to be copies, so neither left a row.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\FILES\\UTILS\\ PKZ204G.ZIP " + Short("pkzip"),
                                              "C:\\UPLOADS\\ NEW.ZIP " + Short("brand new")}));
  // A name that carries a path is refused, so no row can be recorded for something outside the
  // given directory.
  EXPECT_FALSE(RecordUnlessCopy(db_, hasher_, uploads_, "..\\BBS\\X", Hashed("UPLOADS/NEW.ZIP")).ok());
  ASSERT_TRUE(ForgetFile(db_, uploads_, "new.zip").ok());
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(ContentIndexTest, AreasRenamedMissingOrGoneFromTheBoardAreMended) {
  Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip"}, {"FILES/FREE/GAME.ZIP", "game"}});
  Refresh(utils_);
  Refresh(free_);
  // The same directory under another spelling in the area table.
  const AreaDirectory renamed = Area("c:\\files\\utils\\");
  // Both spellings resolve to one host directory, so the next refresh finds the existing row
  // unchanged and only rewrites its area label.
  ASSERT_EQ(renamed.host_dir, utils_.host_dir);
  EXPECT_EQ(Refresh(renamed).unchanged, 1);
  EXPECT_EQ(Copy("pkzip")->area, "c:\\files\\utils\\");
  // An area no longer on the board.
  const AreaDirectory keep[] = {renamed};
  Result<int64_t> dropped = DropOtherDirectories(db_, keep);
  ASSERT_TRUE(dropped.ok());
  EXPECT_EQ(*dropped, 1);
  EXPECT_FALSE(Copy("game"));
  // A directory that is gone.
  ASSERT_EQ(system(("rm -rf '" + dir_.Path("FILES/UTILS") + "'").c_str()), 0);
  // A directory that does not exist has all its rows dropped, unlike one that exists but cannot be
  // read.
  EXPECT_EQ(Refresh(renamed).dropped, 1);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(ContentIndexTest, AnUnreadableDirectoryDropsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Put({{"FILES/UTILS/PKZ204G.ZIP", "pkzip"}});
  Refresh(utils_);
  ASSERT_EQ(chmod(utils_.host_dir.c_str(), 0), 0);
  Result<RefreshCounts> counts = RefreshArea(db_, hasher_, utils_);
  // The permissions go back before the first ASSERT, which could end the test early and leave a
  // directory that cannot be cleaned up.
  chmod(utils_.host_dir.c_str(), 0755);
  ASSERT_FALSE(counts.ok());
  EXPECT_NE(counts.status().reason().find(utils_.host_dir), std::string::npos);
  EXPECT_EQ(Rows().size(), 1u);
}

// What cannot be looked up is an error for the caller, never "no copy".
TEST_F(ContentIndexTest, ADatabaseThatFailsIsAnErrorNeverNoCopy) {
  Put({{"UPLOADS/NEW.ZIP", "brand new"}});
  const HashedFile hashed = Hashed("UPLOADS/NEW.ZIP");
  {
    Result<SqliteDb> bare = OpenDatabase(dir_.Path("bare.db"), {}, {});  // no content tables
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(FindCopy(*bare, hasher_, hashed.digest).ok());
    EXPECT_FALSE(RecordUnlessCopy(*bare, hasher_, uploads_, "NEW.ZIP", hashed).ok());
  }
  // Another node holds the write lock past our wait.
  HeldWriteLock other_node([&] { return Open(); });
  ASSERT_TRUE(other_node.Held());
  DatabaseOptions impatient;
  // A short wait lets the call give up while the lock is still held, without slowing the test.
  impatient.wait_ms = 50;
  SqliteDb db = Open(impatient);
  Result<std::optional<IndexedFile>> copy = RecordUnlessCopy(db, hasher_, uploads_, "NEW.ZIP", hashed);
  ASSERT_FALSE(copy.ok());
  EXPECT_EQ(copy.status().dos_code(), kDosLockViolation);
  EXPECT_EQ(other_node.Release(), 0);
}

// Eight nodes take uploads at once, each its own files plus one that all
// of them receive: no row is lost, no node fails, and exactly one node
// records the shared contents while the others are told of its copy. A
// ninth refreshes an area meanwhile.
TEST_F(ContentIndexTest, NodesWritingAtOnceLoseNothingAndAgreeOnOneCopy) {
  constexpr int kNodes = 8;
  constexpr int kFilesEach = 40;
  std::vector<std::string> paths;
  for (int node = 0; node < kNodes; ++node) {
    dir_.MakeDir("UPLOADS/N" + std::to_string(node));
    for (int f = 0; f < kFilesEach; ++f) {
      paths.push_back(dir_.Write("UPLOADS/N" + std::to_string(node) + "/F" + std::to_string(f) + ".ZIP",
                                 "node " + std::to_string(node) + " file " + std::to_string(f)));
    }
    paths.push_back(dir_.Write("UPLOADS/N" + std::to_string(node) + "/SAME.ZIP", "everybody's upload"));
  }
  for (int f = 0; f < 200; ++f) paths.push_back(dir_.Write("FILES/FREE/G" + std::to_string(f) + ".ZIP", std::to_string(f)));
  ASSERT_TRUE(WaitUntilSettled(paths));
  // The pipes serve as gates. Children block reading start and go, which carry no data: the read
  // returns 0 once every write end is closed. Through ready, each uploading node sends one byte.
  int start[2], ready[2], go[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node <= kNodes; ++node) {
    nodes.push_back(InChild([&, node]() -> int {
      // The child inherits the write ends too; if it kept them open, end of file would never
      // arrive and the nodes would wait forever.
      close(start[1]);
      close(go[1]);
      char c;
      if (read(start[0], &c, 1) != 0) return 9;
      // Opened after the fork because an SQLite connection must not be carried into a child
      // process.
      SqliteDb db = Open();
      FileHasher hasher;
      // The ninth process only refreshes FREE. It sends nothing through ready, so the parent waits
      // for eight bytes, not nine.
      if (node == kNodes) {
        for (int round = 0; round < 5; ++round) {
          if (!RefreshArea(db, hasher, free_).ok()) return 20;
        }
        return 0;
      }
      const AreaDirectory where = Area("C:\\UPLOADS\\N" + std::to_string(node) + "\\");
      int recorded_same = 0;
      // The shared upload first, so that the nodes reach it together.
      for (int f = kFilesEach; f >= 0; --f) {
        const std::string name = f < kFilesEach ? "F" + std::to_string(f) + ".ZIP" : "SAME.ZIP";
        Result<HashedFile> hashed = hasher.Hash(JoinHost(where.host_dir, name));
        if (!hashed.ok()) return 10;
        if (f == kFilesEach) {
          // Every node has hashed the shared file before any looks it up.
          if (write(ready[1], "x", 1) != 1 || read(go[0], &c, 1) != 0) return 13;
        }
        Result<std::optional<IndexedFile>> copy = RecordUnlessCopy(db, hasher, where, name, *hashed);
        if (!copy.ok()) {
          fprintf(stderr, "%s\n", copy.status().ToString().c_str());
          return 11;
        }
        // Each node's own files have unique contents, such as "node 3 file 7", so any copy
        // reported for one is wrong.
        if (f < kFilesEach && copy->has_value()) return 12;
        if (f == kFilesEach && !copy->has_value()) recorded_same = 1;
      }
      // 101 means this node recorded the shared file, 100 that it was told of a copy. Failures use
      // smaller codes, so the parent can tell them apart and sum code - 100.
      return 100 + recorded_same;
    }));
  }
  close(start[1]);
  for (int node = 0; node < kNodes; ++node) {
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
  }
  // All eight nodes have hashed SAME.ZIP by now; closing the last write end releases them together
  // into RecordUnlessCopy.
  close(go[1]);
  int recorded_same = 0;
  for (int node = 0; node <= kNodes; ++node) {
    const int code = WaitForChild(nodes[static_cast<size_t>(node)]);
    if (node == kNodes) {
      EXPECT_EQ(code, 0);
    } else {
      ASSERT_TRUE(code == 100 || code == 101) << "node " << node << " ended with " << code;
      recorded_same += code - 100;
    }
  }
  for (int fd : {start[0], ready[0], ready[1], go[0]}) close(fd);
  EXPECT_EQ(recorded_same, 1);
  // 8 * 40 own files, one row for the shared contents and 200 files in FREE make 521 rows.
  EXPECT_EQ(Rows().size(), static_cast<size_t>(kNodes * kFilesEach + 1 + 200));
}

}  // namespace
}  // namespace qelmo
