/*
 * Checks the item reader at three levels: single text items, integer items, and whole records read
 * through ReadAllRecords. The text cases run through a helper that collects items until the data
 * ends or an error occurs, so a case is just input bytes and the expected list. The integer cases
 * also read the item that follows, which shows that the reader stopped in the right place. The
 * record tests use a small two-item record of their own and check which record number an error
 * carries and that the output is emptied.
 */
#include "common/record_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qelmo {
namespace {

// Reads text items until the end of data or an error; the error, if any,
// is reported as the last element "<error>".
std::vector<std::string> AllItems(std::string_view data) {
  RecordReader reader{data, 0};
  std::vector<std::string> items;
  // The guard turns a reader that no longer advances into a test failure instead of a hang. It
  // also means that inputs for this helper must hold fewer than 1000 items.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string item;
    Status status = ReadTextItem(reader, &item);
    if (status.end_of_data()) return items;
    if (status.error()) {
      items.push_back("<error>");
      return items;
    }
    items.push_back(item);
  }
  ADD_FAILURE() << "reader did not come to an end";
  return items;
}

struct ItemCase {
  const char* name;
  std::string data;
  std::vector<std::string> items;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ItemCase. Failures then show the case name rather than the raw struct.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

class ItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemTest, ReadsItems) { EXPECT_EQ(AllItems(GetParam().data), GetParam().items); }

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores. NulIsText passes the length 7 to std::string because the constructor without a
// length would stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemTest,
    testing::Values(
        ItemCase{"EditorLine", "\"D\",\"Z\",\"Zmodem\",10,\"DSZ SZ\",\"D\",0\r\n",
                 {"D", "Z", "Zmodem", "10", "DSZ SZ", "D", "0"}},
        ItemCase{"CommaInsideQuotes", "\"a,b\",c\r\n", {"a,b", "c"}},
        ItemCase{"BlanksBeforeItemsSkipped", "  \"x\",   y  ,z\r\n", {"x", "y", "z"}},
        ItemCase{"QuotedKeepsBlanks", "\" a \",b", {" a ", "b"}},
        ItemCase{"TextAfterClosingQuoteDropped", "\"ab\"cd,e\r\n", {"ab", "e"}},
        ItemCase{"UnquotedKeepsInnerQuote", "a\"b,c", {"a\"b", "c"}},
        ItemCase{"EmptyItems", ",,\"\",x", {"", "", "", "x"}},
        ItemCase{"LineEndEndsItem", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        ItemCase{"RecordSpansLines", "\"a\",\r\n\"b\"\r\n", {"a", "b"}},
        ItemCase{"BlankLinesBetweenRecords", "a,b\r\n\r\n   \r\n\nc,d\r\n\r\n", {"a", "b", "c", "d"}},
        ItemCase{"LineEndInsideQuotesKept", "\"a\r\nb\",c", {"a\r\nb", "c"}},
        ItemCase{"NulIsText", std::string("a\0b,\"\0\"", 7), {std::string("a\0b", 3), std::string(1, '\0')}},
        ItemCase{"UnterminatedQuoteFails", "a,\"bc", {"a", "<error>"}},
        ItemCase{"EmptyData", "", {}},
        ItemCase{"OnlyLineEnds", "\r\n\r\n \n", {}}),
    [](const testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST(RecordReaderTest, LineEndAfterLastItemIsConsumed) {
  RecordReader reader{"a\r\n", 0};
  std::string item;
  ASSERT_TRUE(ReadTextItem(reader, &item).ok());
  EXPECT_EQ(reader.pos, 3u);
  EXPECT_TRUE(AtEndOfData(reader));
}

TEST(RecordReaderTest, ItemLengthLimit) {
  std::string at_limit(kMaxItemLength, 'x');
  std::string over_limit(kMaxItemLength + 1, 'x');
  // The limit applies to the value alone: with its two quotes the item below takes kMaxItemLength
  // + 2 bytes and is still accepted.
  EXPECT_EQ(AllItems(at_limit), std::vector<std::string>{at_limit});
  EXPECT_EQ(AllItems("\"" + at_limit + "\""), std::vector<std::string>{at_limit});
  EXPECT_EQ(AllItems(over_limit), std::vector<std::string>{"<error>"});
  EXPECT_EQ(AllItems("\"" + over_limit + "\""), std::vector<std::string>{"<error>"});
  // Trailing blanks do not count against the limit.
  EXPECT_EQ(AllItems(at_limit + "    "), std::vector<std::string>{at_limit});
}

struct NumberCase {
  const char* text;
  bool fits;
  int16_t value;
};

TEST(RecordReaderTest, IntegerItems) {
  const NumberCase cases[] = {
      {"10", true, 10},        {"-5", true, -5},         {"+7", true, 7},
      {"", true, 0},           {"abc", true, 0},         {"2400 baud", true, 2400},
      {"32767", true, 32767},  {"-32768", true, -32768}, {"32768", false, 0},
      {"-32769", false, 0},    {"99999", false, 0},      {"99999999999999999999", false, 0},
      {"\"12\"", true, 12},    {"1.5", true, 2},         {"2.5", true, 2},
      {"2.51", true, 3},       {"-1.6", true, -2},       {"32767.4", true, 32767},
      {"32767.5", false, 0},
  };
  for (const NumberCase& c : cases) {
    // The second item shows that the number's whole text and its comma were consumed, also where
    // digits are followed by other text, as in "2400 baud".
    std::string data = std::string(c.text) + ",next";
    RecordReader reader{data, 0};
    // No case expects 1234, so a successful read that left the output unset would show up.
    int16_t value = 1234;
    Status status = ReadIntegerItem(reader, &value);
    EXPECT_EQ(status.ok(), c.fits) << c.text;
    if (c.fits) {
      EXPECT_EQ(value, c.value) << c.text;
      std::string next;
      EXPECT_TRUE(ReadTextItem(reader, &next).ok());
      EXPECT_EQ(next, "next");
    }
  }
}

TEST(RecordReaderTest, IntegerAtEndOfData) {
  RecordReader reader{"  \r\n", 0};
  int16_t value = 0;
  // An item without a number is 0, but having no item at all must be told apart from that.
  EXPECT_TRUE(ReadIntegerItem(reader, &value).end_of_data());
}

TEST(RecordReaderTest, LongLineWithoutLineEnd) {
  // 102400 bytes without a comma or line end form one item, well over the limit of 32767.
  std::string data(100 * 1024, 'a');
  RecordReader reader{data, 0};
  std::string item;
  EXPECT_TRUE(ReadTextItem(reader, &item).error());
}

TEST(RecordReaderTest, QuoteItem) {
  EXPECT_EQ(QuoteItem("DSZ SZ"), "\"DSZ SZ\"");
  EXPECT_EQ(QuoteItem(""), "\"\"");
}

// Two-item records: a text, then an integer.
struct PairRecord {
  std::string text;
  int16_t number = 0;
};

// Follows the pattern ReadAllRecords expects of its callback: the first item's status is passed on
// as it is, later ones go through WithinRecord.
Status ReadPair(RecordReader& reader, PairRecord* record) {
  Status status = ReadTextItem(reader, &record->text);
  if (!status.ok()) return status;
  return WithinRecord(ReadIntegerItem(reader, &record->number));
}

TEST(ReadAllRecordsTest, ReadsInOrderAndNumbersTheFaultyRecord) {
  std::vector<PairRecord> records;
  ASSERT_TRUE(ReadAllRecords("\"a\",1\r\n\r\nb,2\r\n", &records, ReadPair).ok());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "a");
  EXPECT_EQ(records[1].number, 2);

  EXPECT_TRUE(ReadAllRecords("", &records, ReadPair).ok());
  EXPECT_TRUE(records.empty());

  // Filled beforehand so that the check for an empty vector proves that old contents are cleared
  // on failure. The third record, "c", has no integer, so the fault is numbered 3.
  records.resize(3);
  Status status = ReadAllRecords("a,1\r\nb,2\r\nc", &records, ReadPair);
  EXPECT_TRUE(status.error());
  EXPECT_EQ(status.reason(), "record cut short by the end of the file");
  EXPECT_EQ(status.line(), 3);
  EXPECT_TRUE(records.empty());

  status = ReadAllRecords("a,1\r\nb,99999\r\n", &records, ReadPair);
  EXPECT_TRUE(status.error());
  EXPECT_EQ(status.line(), 2);
  EXPECT_TRUE(records.empty());
}

TEST(ReadAllRecordsTest, StopsAfterTheRecordLimit) {
  std::string many;
  // Exactly kMaxRecords records are accepted. One more fails with the number 10001, even though
  // that record is well formed, because the count is tested before its items are read.
  for (int i = 0; i < kMaxRecords; ++i) many += "x,1\r\n";
  std::vector<PairRecord> records;
  ASSERT_TRUE(ReadAllRecords(many, &records, ReadPair).ok());
  EXPECT_EQ(static_cast<int>(records.size()), kMaxRecords);
  Status status = ReadAllRecords(many + "y,2\r\n", &records, ReadPair);
  EXPECT_TRUE(status.error());
  EXPECT_EQ(status.line(), kMaxRecords + 1);
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace qelmo
