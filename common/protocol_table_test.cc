/*
 * Checks the protocol table from raw file text to finished lists and back to text. The loading
 * tests pass a string to LoadProtocols and look at the counts, the entries and the status; the
 * writing tests compare the output of WriteProtocolRecords byte for byte. Several tests share one
 * constant table, and their expected counts, record numbers and bytes depend on its exact
 * contents.
 */
#include "common/protocol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

// Five records: two that load as downloads, one upload, and two whose kinds the loader skips. The
// text is already as the writer would produce it, with no trailing blanks in descriptions or
// commands; otherwise the round trip could not be byte exact.
const char kTable[] =
    "\"D\",\"Z\",\"Zmodem\",10,\"DSZ port 1 speed B$ sz\",\"D\",95\r\n"
    "\"U\",\"Z\",\"Zmodem\",10,\"DSZ port 1 rz\",\"D\",0\r\n"
    "\"d\",\"Y\",\"Ymodem\",1,\"DSZ sb\",\"D\",0\r\n"
    "\"X\",\"Q\",\"Other\",1,\"other\",\"O\",0\r\n"
    "\"D\",\"B\",\"Both B$ and B$\",1,\"go B$/B$\",\"E\",80\r\n";

TEST(ProtocolTableTest, LoadsByKindAndReplacesBaud) {
  ProtocolTable table;
  ASSERT_TRUE(LoadProtocols(kTable, 9600, &table).ok());
  ASSERT_EQ(table.download_protocol_count, 2);
  ASSERT_EQ(table.upload_protocol_count, 1);
  ASSERT_EQ(table.download_protocols.size(), 2u);
  const ProtocolEntry& z = table.download_protocols[0];
  EXPECT_EQ(z.key, "Z");
  EXPECT_EQ(z.description, "Zmodem");
  EXPECT_EQ(z.batch_limit, 10);
  EXPECT_EQ(z.command, "DSZ port 1 speed 9600 sz");
  EXPECT_EQ(z.result_type, "D");
  EXPECT_EQ(z.efficiency, 95);
  // Twice in the command; the description is left alone. The lower-case d
  // and the X record are skipped.
  EXPECT_EQ(table.download_protocols[1].command, "go 9600/9600");
  EXPECT_EQ(table.download_protocols[1].description, "Both B$ and B$");
  EXPECT_EQ(table.upload_protocols[0].command, "DSZ port 1 rz");
}

TEST(ProtocolTableTest, LocalSessionRate) {
  ProtocolTable table;
  ASSERT_TRUE(LoadProtocols(kTable, 2400, &table).ok());
  EXPECT_EQ(table.download_protocols[0].command, "DSZ port 1 speed 2400 sz");
}

TEST(ProtocolTableTest, EmptyFileGivesEmptyLists) {
  // Blanks and line ends alone hold no record, so reading stops before the first item and the
  // result is ok, not a record cut short.
  for (const char* contents : {"", "\r\n", "  \r\n\r\n"}) {
    ProtocolTable table;
    ASSERT_TRUE(LoadProtocols(contents, 2400, &table).ok());
    EXPECT_EQ(table.download_protocol_count, 0);
    EXPECT_EQ(table.upload_protocol_count, 0);
    EXPECT_TRUE(table.download_protocols.empty());
  }
}

TEST(ProtocolTableTest, Failures) {
  struct Case {
    const char* name;
    std::string contents;
    int record;
  } cases[] = {
      {"LastRecordCutShort", std::string(kTable) + "\"D\",\"A\",\"Short\",1,\"cmd\"\r\n", 6},
      {"OnlyKind", "\"D\"", 1},
      {"BatchLimitOutOfRange", "\"D\",\"Z\",\"Zmodem\",99999,\"DSZ\",\"D\",0\r\n", 1},
      {"EfficiencyOutOfRange",
       "\"D\",\"Z\",\"Zmodem\",1,\"DSZ\",\"D\",0\r\n\"U\",\"Z\",\"Z\",1,\"DSZ\",\"D\",-40000\r\n", 2},
      {"UnclosedQuote", "\"D\",\"Z\",\"Zmodem,1,DSZ,D,0\r\n", 1},
  };
  for (const Case& c : cases) {
    ProtocolTable table;
    Status status = LoadProtocols(c.contents, 2400, &table);
    EXPECT_TRUE(status.error()) << c.name;
    EXPECT_EQ(status.line(), c.record) << c.name;
    EXPECT_EQ(table.download_protocol_count, 0) << c.name;
    EXPECT_TRUE(table.download_protocols.empty()) << c.name;
  }
}

TEST(ProtocolTableTest, ExcessProtocolsOfOneKindIgnored) {
  std::string contents;
  // Keys run from "0" to "34"; the first 30 are kept, so the last one kept is "29". The upload
  // record after them shows that a full download list does not block the other list.
  for (int i = 0; i < 35; ++i) {
    contents += "\"D\",\"" + std::to_string(i) + "\",\"P\",1,\"cmd\",\"D\",0\r\n";
  }
  contents += "\"U\",\"U\",\"Up\",1,\"cmd\",\"D\",0\r\n";
  ProtocolTable table;
  ASSERT_TRUE(LoadProtocols(contents, 2400, &table).ok());
  EXPECT_EQ(table.download_protocol_count, kMaxProtocolsPerKind);
  EXPECT_EQ(table.download_protocols.back().key, "29");
  EXPECT_EQ(table.upload_protocol_count, 1);
}

TEST(ProtocolTableTest, WriterIsEditorFormat) {
  std::vector<ProtocolRecord> records = {
      {"D", "Z", "Zmodem", 10, "DSZ SZ", "D", 0},
      {"U", "Y ", "Ymodem  ", -1, "DSZ rb  ", "E", 100},
  };
  EXPECT_EQ(WriteProtocolRecords(records),
            "\"D\",\"Z\",\"Zmodem\",10,\"DSZ SZ\",\"D\",0\r\n"
            "\"U\",\"Y \",\"Ymodem\",-1,\"DSZ rb\",\"E\",100\r\n");
  EXPECT_EQ(WriteProtocolRecords({}), "");
}

TEST(ProtocolTableTest, RoundTripIsByteExact) {
  std::vector<ProtocolRecord> records;
  ASSERT_TRUE(ReadProtocolRecords(kTable, &records).ok());
  // Reading keeps the "d" and "X" records that LoadProtocols drops, hence five here.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[2].kind, "d");
  EXPECT_EQ(WriteProtocolRecords(records), kTable);
  // A comma inside a quoted command survives.
  const std::string with_comma = "\"D\",\"C\",\"Comma\",1,\"cmd a,b\",\"D\",0\r\n";
  ASSERT_TRUE(ReadProtocolRecords(with_comma, &records).ok());
  EXPECT_EQ(records[0].command, "cmd a,b");
  EXPECT_EQ(WriteProtocolRecords(records), with_comma);
}

}  // namespace
}  // namespace qelmo
