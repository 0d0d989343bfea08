/*
 * Exercises scratch files, which have no directory entry yet can be opened by path from another
 * program, and the raising of the open file limit. The fixture points TMPDIR at a directory of its
 * own, so a listing of that directory shows any name a scratch file leaves there. One test builds
 * files by appends and range copies and reads them back with tail and cat; the other changes the
 * limit of the whole test process and restores it.
 */
#include "checkers/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

class ScratchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    saved_ = old != nullptr ? old : "";
    // Kept apart from saved_, which is "" both for an unset TMPDIR and for one set to nothing.
    had_ = old != nullptr;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TempDir dir_;
  std::string saved_;
  bool had_ = false;
};

// No name in the directory at any time, a path another program can open,
// and zeros that take no disk.
TEST_F(ScratchFileTest, NamelessReadableByAToolAndZerosAreHoles) {
  EXPECT_EQ(ScratchDirectory(), dir_.path());
  Result<ScratchFile> file = MakeScratchFile();
  ASSERT_TRUE(file.ok()) << file.status().reason();
  EXPECT_TRUE(DirectoryEntries(dir_.path()).empty());
  ASSERT_TRUE(AppendToScratch(*file, "head:").ok());
  ASSERT_TRUE(AppendToScratch(*file, std::string(size_t{8} << 20, '\0')).ok());
  ASSERT_TRUE(AppendToScratch(*file, ":tail").ok());
  // 10 is "head:" and ":tail", five bytes each.
  EXPECT_EQ(file->size, 10u + (size_t{8} << 20));
  struct stat st {};
  ASSERT_EQ(fstat(file->fd.get(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), file->size);
  // st_blocks counts units of 512 bytes; the 1 MiB bound leaves room for the blocks holding head
  // and tail.
  EXPECT_LT(st.st_blocks * 512, 1 << 20);  // the 8 MiB of zeros are a hole
  const ProgramRun cut = RunIn(dir_.path(), {"/usr/bin/tail", "-c", "10", file->path});
  EXPECT_EQ(cut.code, 0) << cut.err;
  EXPECT_EQ(cut.out, std::string(5, '\0') + ":tail");
  EXPECT_TRUE(DirectoryEntries(dir_.path()).empty());

  // A part of another file.
  const std::string source = dir_.Write("source", "0123456789");
  UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  Result<ScratchFile> part = MakeScratchFile();
  ASSERT_TRUE(part.ok());
  // Offset 3, length 4 gives "3456"; the next copy, from offset 8, adds "89".
  ASSERT_TRUE(CopyIntoScratch(in.get(), 3, 4, *part).ok());
  ASSERT_TRUE(CopyIntoScratch(in.get(), 8, 100, *part).ok());  // runs to the end
  EXPECT_EQ(part->size, 6u);
  EXPECT_EQ(RunIn(dir_.path(), {"/bin/cat", part->path}).out, "345689");
}

TEST_F(ScratchFileTest, TheOpenFileLimitIsRaisedOnlyAsFarAsAskedNeverLowered) {
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_GE(RaiseOpenFileLimit(1), static_cast<uint64_t>(before.rlim_cur));
  // Capped at the hard limit: 1024 of 4096 asks for 1034.
  const uint64_t wanted = std::min<uint64_t>(before.rlim_max, before.rlim_cur + 10);
  EXPECT_EQ(RaiseOpenFileLimit(wanted), std::max<uint64_t>(wanted, before.rlim_cur));
  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace qelmo
