// The result type of a protocol table entry, read once when it is chosen.
#include "door/library/transfer/protocol_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qelmo {
namespace {

// Only an exact "E" or "O" changes the judgement; everything else, "D"
// included, is judged by the transfer log, as the table has always meant.
TEST(ParseResultTypeTest, OnlyExactEAndOLeaveTheTransferLog) {
  const std::vector<std::pair<std::string, ResultType>> cases = {
      {"E", ResultType::kExitCode},     {"O", ResultType::kElapsedTime}, {"D", ResultType::kTransferLog},
      {"", ResultType::kTransferLog},   {"e", ResultType::kTransferLog}, {"o", ResultType::kTransferLog},
      {"E ", ResultType::kTransferLog}, {"X", ResultType::kTransferLog},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(ParseResultType(text), type) << '"' << text << '"';
}

}  // namespace
}  // namespace qelmo
