#include "common/transfer_log.h"

#include <gtest/gtest.h>

#include <string>

namespace qelmo {
namespace {

// A line as a real driver writes it: count right-aligned in columns 3-8,
// statistics in between, the name at column 51 and a serial number after it.
std::string DriverLine(char letter, const std::string& count, const std::string& name) {
  std::string line(1, letter);
  line += ' ';
  line += std::string(count.size() < 6 ? 6 - count.size() : 0, ' ') + count;
  line += " 19200 bps 1843 cps   0 errors    64 1024 ";
  while (line.size() < 50 + (count.size() > 6 ? count.size() - 6 : 0)) line += ' ';
  return line + name + " -1\r\n";
}

TEST(TransferLogTest, FormatPutsFieldsInTheirColumns) {
  std::string line = FormatTransferLogLine('z', 46532, "C:\\FILES\\GAME.ZIP");
  EXPECT_EQ(line.substr(0, 8), "z  46532");
  EXPECT_EQ(line.substr(8, 42), std::string(42, ' '));
  EXPECT_EQ(line.substr(50), "C:\\FILES\\GAME.ZIP\r\n");
  EXPECT_EQ(FormatTransferLogLine('Z', 0, "A").substr(0, 9), "Z      0 ");
  EXPECT_EQ(FormatTransferLogLine('E', 999999, "A").size(), 53u);
}

TEST(TransferLogTest, WideCountShiftsTheName) {
  // 10 MB: eight digits, two more than the field; the name moves two columns.
  std::string line = FormatTransferLogLine('z', 10485760, "/srv/files/big.bin");
  EXPECT_EQ(line.substr(0, 10), "z 10485760");
  EXPECT_EQ(line.find('/'), 52u);
  TransferLogEntry entry;
  ASSERT_TRUE(ParseTransferLogLine(line, &entry));
  EXPECT_EQ(entry.result_letter, 'z');
  EXPECT_EQ(entry.bytes, 10485760u);
  EXPECT_EQ(entry.bytes_text, "10485760");
  EXPECT_EQ(entry.name, "/srv/files/big.bin");
}

TEST(TransferLogTest, RoundTripsAcrossWidths) {
  const uint64_t counts[] = {0, 7, 999999, 1000000, 123456789012ull, 999999999999999999ull};
  for (uint64_t count : counts) {
    SCOPED_TRACE(count);
    TransferLogEntry entry;
    ASSERT_TRUE(ParseTransferLogLine(FormatTransferLogLine('Z', count, "X:\\UP\\A.ZIP"), &entry));
    EXPECT_EQ(entry.bytes, count);
    EXPECT_EQ(entry.name, "X:\\UP\\A.ZIP");
  }
}

TEST(TransferLogTest, ReadsRealDriverLines) {
  struct Case {
    std::string line;
    char letter;
    uint64_t bytes;
    const char* name;
  } cases[] = {
      {DriverLine('Z', "46532", "C:\\UPLOAD\\FOO.ZIP"), 'Z', 46532, "C:\\UPLOAD\\FOO.ZIP"},
      {DriverLine('z', "1234567", "c:/files/big.zip"), 'z', 1234567, "c:/files/big.zip"},
      {DriverLine('L', "12", "A.ZIP"), 'L', 12, "A.ZIP"},
      // Left-aligned count with blanks after it inside its columns.
      {"S 77    " + std::string(42, ' ') + "NAME.TXT", 'S', 77, "NAME.TXT"},
      // No line end at all.
      {"b" + std::string(6, ' ') + "5" + std::string(42, ' ') + "N", 'b', 5, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TransferLogEntry entry;
    ASSERT_TRUE(ParseTransferLogLine(c.line, &entry));
    EXPECT_EQ(entry.result_letter, c.letter);
    EXPECT_EQ(entry.bytes, c.bytes);
    EXPECT_EQ(entry.name, c.name);
  }
}

TEST(TransferLogTest, RefusesLinesThatNameNoFile) {
  const std::string pad(42, ' ');
  const std::string bad[] = {
      "",
      "Z",
      "Z  1234",                                    // short of the name column
      "Z  12345" + pad,                             // name column empty
      "Z  12345" + pad + " NAME",                   // blank at the name column
      "Z    " + pad + "   NAME",                    // no count
      "Z  12x45" + pad + "NAME",                    // not a number
      "Z  -1234" + pad + "NAME",                    // sign
      "Z 12 345" + pad + "NAME",                    // two numbers
      "Z  12345x" + pad + "NAME",                   // widened by a non-digit
      "Z " + std::string(19, '9') + pad + "NAME",   // overflows
      "Z       " + std::string(10, '1') + pad + "N",  // count starts after column 8
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    TransferLogEntry entry;
    EXPECT_FALSE(ParseTransferLogLine(line, &entry));
  }
}

TEST(TransferLogTest, ClassifiesResultLetters) {
  for (char c : std::string("EeLl ")) EXPECT_EQ(ClassifyTransferLetter(c), TransferResult::kFailed) << c;
  for (char c : std::string("bzS")) EXPECT_EQ(ClassifyTransferLetter(c), TransferResult::kSent) << c;
  for (char c : std::string("ZBRsx")) EXPECT_EQ(ClassifyTransferLetter(c), TransferResult::kReceived) << c;
}

}  // namespace
}  // namespace qelmo
