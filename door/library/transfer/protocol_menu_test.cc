// The result type of a protocol table entry, read once when it is chosen.
#include "door/library/transfer/protocol_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/library/library_test_util.h"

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

// A key typed while the heading is written answers the menu there: the
// entries are never listed.
TEST(ChooseProtocolTest, AKeyDuringTheHeadingChoosesAtOnce) {
  LibraryHarness t;
  t.h.link_ptr->Input("z");
  const std::vector<ProtocolEntry> table = {{"Z", "Zmodem", 0, "sz ", "D", 95}};
  const std::optional<ChosenProtocol> chosen = ChooseProtocol(t.d.console, t.d.session.colours, table, "Choose Your Download Protocol");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->description, "Zmodem");
  EXPECT_EQ(t.Sent().find("<Z>"), std::string::npos);
}

// "A" aborts wherever it is typed, also when the table offers nothing else.
TEST(ChooseProtocolTest, AbortDuringTheHeadingOfAnEmptyTable) {
  LibraryHarness t;
  t.h.link_ptr->Input("a");
  EXPECT_EQ(ChooseProtocol(t.d.console, t.d.session.colours, {}, "Choose Your Upload Protocol"), std::nullopt);
  EXPECT_EQ(t.Sent().find("bort"), std::string::npos);
}

}  // namespace
}  // namespace qelmo
