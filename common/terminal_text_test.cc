#include "common/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

TEST(TerminalTextFilterTest, ControlsShowAsQuestionMarksProgressLinesStay) {
  struct Case {
    std::vector<std::string> chunks;
    std::string out;
  } cases[] = {
      {{"Receiving: a\x1b]0;owned\x07.txt\r\n"}, "Receiving: a?]0;owned?.txt\r\n"},
      {{"Bytes received:   7/   7\rBPS:300\b\b\t\n"}, "Bytes received:   7/   7\rBPS:300\b\b\t\n"},
      {{std::string("nul\0del\x7f", 8)}, "nul?del?"},
      {{"csi\xc2\x9b" "2J"}, "csi?2J"},
      {{"cut\xc2", "\x9b" "2J"}, "cut?2J"},           // a C1 form split between chunks
      {{"caf\xc3\xa9 \xc2", "\xa0!"}, "caf\xc3\xa9 \xc2\xa0!"},  // letters and a no-break space stay
      {{"end\xc2"}, "end\xc2"},                       // held to the end, then given back
      {{"\xc2\xc2\x85"}, "\xc2?"},
  };
  for (const Case& c : cases) {
    TerminalTextFilter filter;
    std::string out;
    for (const std::string& chunk : c.chunks) out += filter.Feed(chunk);
    out += filter.Finish();
    EXPECT_EQ(out, c.out) << c.chunks[0];
  }
}

}  // namespace
}  // namespace qelmo
