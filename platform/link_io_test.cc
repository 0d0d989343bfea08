#include "platform/link_io.h"

#include <string>

#include "gtest/gtest.h"

namespace qelmo {
namespace {

TEST(ByteQueueTest, KeepsOrderAcrossConsumeAndCompaction) {
  ByteQueue q;
  std::string expected;
  size_t taken = 0;
  std::string got;
  // Enough traffic to pass the compaction threshold many times.
  for (int round = 0; round < 200; ++round) {
    std::string piece(1000 + round, static_cast<char>('a' + round % 26));
    q.Append(piece);
    expected += piece;
    size_t n = q.size() / 2 + 1;
    got.append(q.front(), n);
    q.Consume(n);
    taken += n;
    ASSERT_EQ(q.size(), expected.size() - taken);
  }
  got.append(q.front(), q.size());
  q.Consume(q.size() + 10);  // more than held is fine
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(got == expected);
}

TEST(ByteQueueTest, ReserveAndCommitKeepOnlyWhatWasUsed) {
  ByteQueue q;
  q.Append("ab");
  char* where = q.Reserve(10);
  where[0] = 'c';
  q.Commit(10, 1);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(std::string(q.front(), 3), "abc");
  q.Consume(3);
  q.Reserve(10);
  q.Commit(10, 0);
  EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace qelmo
