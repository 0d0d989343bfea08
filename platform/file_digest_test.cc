#include "platform/file_digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

std::string HexOfFile(const std::string& path) {
  Result<HashedFile> hashed = HashFile(path);
  return hashed.ok() ? DigestHex(hashed->digest) : "error: " + hashed.status().ToString();
}

// The published SHA-256 test vectors; the million "a" span several blocks
// with a part block at the end.
TEST(FileDigestTest, HashesFilesToTheStandardDigests) {
  TempDir dir;
  struct Case {
    std::string contents;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  FileHasher hasher;
  for (const Case& c : cases) {
    const std::string path = dir.Write("file", c.contents);
    ASSERT_TRUE(WaitUntilSettled({path}));
    EXPECT_EQ(HexOfFile(path), c.hex) << c.contents.size() << " bytes";
    EXPECT_EQ(DigestHex(hasher.Digest(c.contents)), c.hex);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    Result<HashedFile> hashed = hasher.Hash(path);
    ASSERT_TRUE(hashed.ok());
    EXPECT_EQ(hashed->stamp, StampOf(st));
    EXPECT_EQ(hashed->stamp.size, static_cast<int64_t>(c.contents.size()));
  }
}

TEST(FileDigestTest, HexRoundTripsAndRefusesWhatIsNoDigest) {
  Sha256Digest digest;
  ASSERT_TRUE(ParseDigestHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", &digest));
  EXPECT_EQ(DigestHex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const char* bad : {"", "ba78", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a",
                          "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}) {
    EXPECT_FALSE(ParseDigestHex(bad, &digest)) << bad;
  }
}

// Every way a file is changed by hand gives it a new stamp, even one that
// keeps its size and puts its modification time back.
TEST(FileDigestTest, EveryKindOfChangeGivesANewStamp) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  };
  const Case cases[] = {
      {"appended", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 9), 0); }},
      {"same size, time put back",
       [](const std::string& p) {
         struct stat st;
         ASSERT_EQ(stat(p.c_str(), &st), 0);
         const int fd = open(p.c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(fd, "X", 1, 0), 1);
         close(fd);
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       }},
      {"touched", [](const std::string& p) {
         const timespec times[2] = {{0, UTIME_NOW}, {1000000000, 5}};
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       }},
      {"replaced by a rename", [](const std::string& p) {
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("FILE.ZIP", "contents");
    dir.Write("FILE.ZIP.new", "contents");  // same bytes: only the inode differs
    ASSERT_TRUE(WaitUntilSettled({path}));  // so the change gets a time of its own
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const FileStamp before = StampOf(st);
    c.change(path);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_FALSE(StampOf(st) == before) << c.what;
  }
}

// A file hashed in the clock tick of its last change could be changed again
// in that tick without a new stamp: its stamp then matches nothing, so the
// next look hashes it again.
TEST(FileDigestTest, AFileHashedAsItChangesIsHashedAgainWhenNextSeen) {
  TempDir dir;
  // Only a hash that certainly ran within the tick counts (the tick had not
  // passed even after it): under load a few tries may be needed.
  std::string path;
  struct stat st;
  std::optional<HashedFile> caught;
  for (int attempt = 0; attempt < 50 && !caught; ++attempt) {
    path = dir.Write("NEW" + std::to_string(attempt) + ".ZIP", "fresh");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    Result<HashedFile> hashed = HashFile(path);
    ASSERT_TRUE(hashed.ok());
    if (!ChangeSettled(StampOf(st).ctime_ns)) caught = *hashed;
  }
  if (!caught) GTEST_SKIP() << "the machine was too slow to catch the tick";
  const HashedFile* fresh = &*caught;
  EXPECT_EQ(fresh->stamp.ctime_ns, kUnsettledCtime);
  EXPECT_FALSE(fresh->stamp == StampOf(st));
  ASSERT_TRUE(WaitUntilSettled({path}));
  Result<HashedFile> settled = HashFile(path);
  ASSERT_TRUE(settled.ok());
  EXPECT_EQ(settled->stamp, StampOf(st));
  EXPECT_EQ(settled->digest, fresh->digest);
}

TEST(FileDigestTest, RefusesWhatIsNoRegularFileAndTellsAMissingOne) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.Path("PIPE.ZIP").c_str(), 0644), 0);  // must not hang the reader
  dir.MakeDir("SUB");
  struct Case {
    std::string path;
    HashFailure failure;
    const char* reason;
  };
  const Case cases[] = {
      {dir.Path("PIPE.ZIP"), HashFailure::kOther, "not a regular file"},
      {dir.Path("SUB"), HashFailure::kOther, "not a regular file"},
      {dir.Path("GONE.ZIP"), HashFailure::kMissing, "cannot open"},
      {dir.Path("GONE.ZIP/X"), HashFailure::kMissing, "cannot open"},
      // A /proc file claims size 0 but reads as text: its stamp never
      // agrees with what was read, as with a file still being written.
      {"/proc/self/status", HashFailure::kOther, "changed while it was being read"},
  };
  for (const Case& c : cases) {
    HashFailure failure = HashFailure::kNone;
    Result<HashedFile> hashed = HashFile(c.path, &failure);
    ASSERT_FALSE(hashed.ok()) << c.path;
    EXPECT_EQ(failure, c.failure) << c.path;
    EXPECT_NE(hashed.status().reason().find(c.path), std::string::npos) << hashed.status().reason();
    EXPECT_NE(hashed.status().reason().find(c.reason), std::string::npos) << hashed.status().reason();
  }
}

TEST(FileDigestTest, ListsTheRegularFilesOfADirectoryWithTheirStamps) {
  TempDir dir;
  dir.Write("AREA/ONE.ZIP", "1");
  dir.Write("AREA/two.txt", "22");
  dir.Write("AREA/.qelmo.lck", "");
  dir.Write("AREA/SUB/INNER.ZIP", "3");
  dir.Write("OUTSIDE.ZIP", "4444");
  ASSERT_EQ(symlink("../OUTSIDE.ZIP", dir.Path("AREA/LINK.ZIP").c_str()), 0);
  ASSERT_EQ(symlink("NOWHERE", dir.Path("AREA/DANGLING.ZIP").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Path("AREA/FIFO.ZIP").c_str(), 0644), 0);
  std::vector<StampedName> files;
  bool exists = false;
  ASSERT_TRUE(ListFileStamps(dir.Path("AREA"), &files, &exists).ok());
  EXPECT_TRUE(exists);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "LINK.ZIP");
  EXPECT_EQ(files[0].stamp.size, 4);  // the link's target
  EXPECT_EQ(files[1].name, "ONE.ZIP");
  EXPECT_EQ(files[2].name, "two.txt");
  struct stat st;
  ASSERT_EQ(stat(dir.Path("AREA/two.txt").c_str(), &st), 0);
  EXPECT_EQ(files[2].stamp, StampOf(st));

  ASSERT_TRUE(ListFileStamps(dir.Path("MISSING"), &files, &exists).ok());
  EXPECT_FALSE(exists);
  EXPECT_TRUE(files.empty());
  ASSERT_TRUE(ListFileStamps(dir.Path("OUTSIDE.ZIP"), &files, &exists).ok());
  EXPECT_FALSE(exists);
}

}  // namespace
}  // namespace qelmo
