#include "door/library/transfer/transfer_run.h"

#include <sys/stat.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

TEST(EndedTooFastTest, ElapsedAgainstTheExpectedTime) {
  // 460800 / 2400 * 11.5 / 60 * 0.75 = 27.6 minutes.
  EXPECT_TRUE(EndedTooFast(460800, 2400, 0.75f, 27));
  EXPECT_FALSE(EndedTooFast(460800, 2400, 0.75f, 28));
  // An expectation of exactly 0 becomes 1 minute.
  EXPECT_TRUE(EndedTooFast(0, 2400, 0.95f, 0));
  EXPECT_FALSE(EndedTooFast(0, 2400, 0.95f, 1));
}

TEST(TemporaryBatchFileTest, GoesWhenTheRunEndsEvenByAThrowAndNeverTakesAnotherFile) {
  TempDir dir;
  const std::string path = dir.Path("dl.bat");
  struct stat st;
  try {
    TemporaryBatchFile batch(path);
    ASSERT_EQ(Number(batch.Write({"Echo OFF", "driver"})), 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    throw std::runtime_error("carrier lost");
  } catch (const std::runtime_error&) {
  }
  EXPECT_NE(stat(path.c_str(), &st), 0);

  // One it did not write stays.
  dir.Write("dl.bat", "someone else's");
  { TemporaryBatchFile unused(path); }
  EXPECT_EQ(stat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace qelmo
