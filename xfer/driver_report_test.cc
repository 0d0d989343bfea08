/*
 * Feeds sample driver reports to DriverReportParser and compares the resulting file list with an
 * expected one. Each sample goes through Check, which cuts the text into chunks, finishes the
 * parser and compares file by file. The first test runs full transcripts at several chunk sizes;
 * the second uses lines that come close to ending a file whole but must not.
 */
#include "xfer/driver_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

// Reports as lrzsz 0.12.21 writes them (LC_ALL=C, standard verbosity).
const char kSentTwoOneSkipped[] =
    "Sending: a.bin\n"
    "sz: skipped: s/a.bin\n"
    "Sending: big.bin\n"
    "\rBytes Sent:   1024/10485760   BPS:758024   ETA 00:13  "
    "\rBytes Sent:10485760/10485760   BPS:78128324 ETA 00:00  "
    "\rBytes Sent:10485760   BPS:78128324                        \n"
    "Sending: b.txt\n"
    "\rBytes Sent:      6   BPS:15998                           \n"
    "\r\nTransfer complete\n";

// The last line still carries "ETA", so it counts as progress and big.bin stays neither whole nor
// refused.
const char kSendCut[] =
    "Sending: b.txt\n"
    "\rBytes Sent:      6   BPS:2533                            \n"
    "Sending: big.bin\n"
    "\rBytes Sent: 6553600/10485760   BPS:758024   ETA 00:13  ";

// The name lies between "Sending " and the last ", " before " blocks: ", which gives s/a.bin. The
// sector count line matches no tag and changes nothing.
const char kXmodemSent[] =
    "Sending s/a.bin, 781 blocks: Give your local XMODEM receive command now.\n"
    "\rXmodem sectors/kbytes sent:   0/ 0k"
    "\rBytes Sent: 100096   BPS:95352                           \n"
    "\r\nTransfer complete\n";

const char kReceived[] =
    "rz waiting to receive.file exists, skipped: a.bin\n"
    "Skipped\r                                                                     \r"
    "Receiving: b.txt\n"
    "\rBytes received:       6/      6   BPS:49539                 \r\n"
    "\r                                                                     \r"
    "Receiving: big.bin\n"
    "\rBytes received: 8304640/10485760   BPS:76703782 ETA 00:00  "
    "\rBytes received: 10485760/10485760   BPS:79406901                \r\n"
    "Receiving: c.txt\n"
    "rz: cannot open c.txt: No such file or directory\n"
    "Skipped\n"
    "Receiving: d.bin\n"
    "rz: caught signal 13; exiting\n";

struct Expect {
  std::string name;
  bool whole;
  bool refused;
  uint64_t bytes;
};

// The chunk size must not be 0, or the feeding loop would never advance. A wrong file count
// returns from here at once, which keeps the indexing below within both lists.
void Check(XferDirection direction, const std::string& report, const std::vector<Expect>& expected,
           size_t chunk) {
  DriverReportParser parser(direction);
  for (size_t at = 0; at < report.size(); at += chunk) parser.Feed(report.substr(at, chunk));
  parser.Finish();
  const std::vector<DriverFileReport>& files = parser.files();
  ASSERT_EQ(files.size(), expected.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(files[i].name, expected[i].name);
    EXPECT_EQ(files[i].whole, expected[i].whole);
    EXPECT_EQ(files[i].refused, expected[i].refused);
    // The parser sets the byte count only together with the whole flag, so it is compared for
    // whole files only.
    if (expected[i].whole) {
      EXPECT_EQ(files[i].bytes, expected[i].bytes);
    }
  }
}

TEST(DriverReportTest, ReadsEachFileOfARealReport) {
  struct Case {
    XferDirection direction;
    std::string report;
    std::vector<Expect> files;
  } cases[] = {
      {XferDirection::kSend,
       kSentTwoOneSkipped,
       {{"a.bin", false, true, 0}, {"big.bin", true, false, 10485760}, {"b.txt", true, false, 6}}},
      // The link went while the second file was on its way.
      {XferDirection::kSend, kSendCut, {{"b.txt", true, false, 6}, {"big.bin", false, false, 0}}},
      {XferDirection::kSend, kXmodemSent, {{"s/a.bin", true, false, 100096}}},
      {XferDirection::kReceive,
       kReceived,
       {{"a.bin", false, true, 0},
        {"b.txt", true, false, 6},
        {"big.bin", true, false, 10485760},
        {"c.txt", false, true, 0},
        {"d.bin", false, false, 0}}},
      {XferDirection::kReceive,
       "rx: ready to receive got.bin\n\rBlocks received: 1\rBytes received:  100096   BPS:95440   \n",
       {{"got.bin", true, false, 100096}}},
  };
  for (const Case& c : cases) {
    // Whole, and cut into every small size: chunk edges must not matter.
    for (size_t chunk : {c.report.size(), size_t{1}, size_t{2}, size_t{7}}) {
      // Names the chunk size in a failure message, since the same report runs four times.
      SCOPED_TRACE(chunk);
      Check(c.direction, c.report, c.files, chunk);
    }
  }
}

// In the first report, 5/6 leaves file a open and unfinished, and b keeps its refusal although a
// matching 6/6 follows. In the second, chunks of 100 bring the pending line to 989 characters; the
// next would make 1089, over the limit of 1024, so everything up to the line end is discarded,
// including the ending text.
TEST(DriverReportTest, NothingButItsOwnEndingMakesAFileWhole) {
  // A count that falls short of the total, a progress line at the total, a
  // sender's line in a receiver's report, and an ending before any file.
  Check(XferDirection::kReceive,
        "Bytes received:       6/      6   BPS:1\n"
        "Receiving: a\n"
        "Bytes received:       5/      6   BPS:1\n"
        "Bytes received:       6/      6   BPS:1 ETA 00:00\n"
        "Bytes Sent:      6   BPS:1\n"
        "Receiving: b\n"
        "Skipped\n"
        "Bytes received:       6/      6   BPS:1\n",
        {{"a", false, false, 0}, {"b", false, true, 0}}, 1000);
  // An overlong line is dropped whole, not read from its middle.
  Check(XferDirection::kSend, "Sending: a\n" + std::string(5000, 'x') + "Bytes Sent: 6   BPS:1\n",
        {{"a", false, false, 0}}, 100);
}

}  // namespace
}  // namespace qelmo
