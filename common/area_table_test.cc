/*
 * Tests the loading, access decision and writing of the area file, using small files built in
 * memory. Most tests pass text through LoadAreas with the shared flag strings and then inspect the
 * resulting lists. The access decision is also called directly with single records, and the writer
 * is checked by comparing exact text and reading it back.
 */
#include "common/area_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

// The user holds A1 and B3 only.
const std::array<std::string, 4> kFlags = {"X-------", "--X-----", "--------", "--------"};

// The second record already ends in a backslash and needs security 100. The third has a comma
// inside quotes and lower-case "a1" and "y", which count differently: the flag matches in any
// case, the ratio-free item does not.
const char kAreas[] =
    "\"C:\\DL\\UTIL\",\"Utilities\",10,\"XX\",\"N\"\r\n"
    "\"C:\\DL\\SYSOP\\\",\"Sysop\",100,\"XX\",\"Y\"\r\n"
    "\"C:\\DL\\GAMES\",\"Games, and more\",10,\"a1\",\"y\"\r\n";

// At security 50 the user gets the first and third areas; the second needs 100, yet still appears
// in the free and full lists. Its path must come out with one closing backslash, not two.
TEST(AreaTableTest, AccessibleFreeAndAll) {
  AreaTable t;
  ASSERT_TRUE(LoadAreas(kAreas, 50, kFlags, false, "D:\\TEMP\\", &t).ok());
  ASSERT_EQ(t.accessible.size(), 2u);
  EXPECT_EQ(ListedPaths(t).size(), 2u);
  EXPECT_EQ(ListedPaths(t), (std::vector<std::string>{"C:\\DL\\UTIL\\", "C:\\DL\\GAMES\\"}));
  EXPECT_EQ(t.accessible[0].name, "Utilities");
  EXPECT_EQ(t.accessible[1].name, "Games, and more");
  // Only the exact "Y" is free, whatever the user's access.
  EXPECT_EQ(t.free_paths.size(), 1u);
  EXPECT_EQ(t.free_paths, std::vector<std::string>{"C:\\DL\\SYSOP\\"});
  EXPECT_EQ(t.all_paths.size(), 3u);
  EXPECT_EQ(t.all_paths,
            (std::vector<std::string>{"C:\\DL\\UTIL\\", "C:\\DL\\SYSOP\\", "C:\\DL\\GAMES\\"}));
}

// The tape directory adds a third listed path but must not be counted in accessible or all_paths.
TEST(AreaTableTest, TapeEntry) {
  AreaTable t;
  ASSERT_TRUE(LoadAreas(kAreas, 50, kFlags, true, "D:\\TEMP\\", &t).ok());
  EXPECT_EQ(t.accessible.size(), 2u);
  EXPECT_EQ(ListedPaths(t).size(), 3u);
  ASSERT_TRUE(t.tape_directory.has_value());
  EXPECT_EQ(ListedPaths(t)[2], "D:\\TEMP\\");
  EXPECT_EQ(*t.tape_directory, "D:\\TEMP\\");  // it has no name
  EXPECT_EQ(t.all_paths.size(), 3u);
}

TEST(AreaTableTest, PathsOfTheThreeLists) {
  // Trailing blanks inside the quotes: kept by the accessible and free
  // lists, removed before the "\" in the list of all areas.
  const char contents[] = "\"C:\\DL\\X  \",\"X\",0,\"XX\",\"Y\"\r\n";
  AreaTable t;
  ASSERT_TRUE(LoadAreas(contents, 0, kFlags, false, "", &t).ok());
  EXPECT_EQ(t.accessible[0].path, "C:\\DL\\X  \\");
  EXPECT_EQ(t.free_paths[0], "C:\\DL\\X  \\");
  EXPECT_EQ(t.all_paths[0], "C:\\DL\\X\\");
}

// Both conditions must hold: "B3" is held but security 4 is below 5, and "D1" is not held, so even
// 32767 does not help. The -5 case shows that negative levels compare as ordinary signed numbers.
TEST(AreaTableTest, AccessDecision) {
  struct Case {
    int16_t security;
    const char* flag;
    int32_t user_security;
    bool accessible;
  } cases[] = {
      {10, "XX", 10, true},  {10, "XX", 9, false}, {10, "xx", 10, true},
      {0, "A1", 0, true},    {0, "a1", 0, true},   {0, "A2", 100, false},
      {0, "B3", 0, true},    {5, "B3", 4, false},  {0, "A9", 100, false},
      {0, "E1", 100, false}, {-5, "XX", -5, true}, {0, "D1", 32767, false},
  };
  for (const Case& c : cases) {
    AreaRecord r{"C:\\A", "A", c.security, c.flag, "N"};
    EXPECT_EQ(AreaAccessible(r, c.user_security, kFlags), c.accessible)
        << c.flag << " " << c.security << " " << c.user_security;
  }
}

// Each case names the record number the error must report; the first puts its fault after three
// good records, hence 4. The value 70000 does not fit the 16-bit security field.
TEST(AreaTableTest, Failures) {
  struct Case {
    const char* name;
    std::string contents;
    int record;
  } cases[] = {
      {"FlagWithoutNumber", std::string(kAreas) + "\"C:\\B\",\"B\",0,\"A\",\"N\"\r\n", 4},
      {"EmptyFlag", "\"C:\\B\",\"B\",0,\"\",\"N\"\r\n", 1},
      {"FlagNumberZero", "\"C:\\B\",\"B\",0,\"A0\",\"N\"\r\n", 1},
      {"OldFourItemLayoutCutShort", "\"C:\\B\",\"B\",0,\"XX\"\r\n", 1},
      {"SecurityOutOfRange", "\"C:\\B\",\"B\",70000,\"XX\",\"N\"\r\n", 1},
  };
  for (const Case& c : cases) {
    AreaTable t;
    // Tape restore is on here so that the empty ListedPaths below also proves that a failed load
    // sets no tape directory.
    Status status = LoadAreas(c.contents, 100, kFlags, true, "D:\\TEMP\\", &t);
    EXPECT_TRUE(status.error()) << c.name;
    EXPECT_EQ(status.line(), c.record) << c.name;
    EXPECT_EQ(t.accessible.size(), 0u) << c.name;
    EXPECT_TRUE(ListedPaths(t).empty()) << c.name;
  }
  // A flag letter outside A-D with a digit is valid but held by nobody.
  AreaTable t;
  ASSERT_TRUE(LoadAreas("\"C:\\B\",\"B\",0,\"Q5\",\"N\"\r\n", 100, kFlags, false, "", &t).ok());
  EXPECT_EQ(t.accessible.size(), 0u);
  EXPECT_EQ(t.all_paths.size(), 1u);
}

// With 205 records the accessible list stops at 200 and the tape directory becomes entry 201,
// while the free and full lists take 201 areas each. Area 200 at index 199 shows that the first
// records are the ones kept.
TEST(AreaTableTest, ExcessAreasIgnored) {
  std::string contents;
  for (int i = 1; i <= 205; ++i) {
    contents += "\"C:\\A" + std::to_string(i) + "\",\"A\",0,\"XX\",\"Y\"\r\n";
  }
  AreaTable t;
  ASSERT_TRUE(LoadAreas(contents, 0, kFlags, true, "D:\\TEMP\\", &t).ok());
  EXPECT_EQ(t.accessible.size(), 200u);
  EXPECT_EQ(ListedPaths(t).size(), 201u);
  EXPECT_EQ(t.accessible[199].path, "C:\\A200\\");
  EXPECT_EQ(ListedPaths(t)[200], "D:\\TEMP\\");
  EXPECT_EQ(t.free_paths.size(), 201u);
  EXPECT_EQ(t.all_paths.size(), 201u);
  // Reuses the filled table, so a count of 201 also shows that loading replaces the old lists
  // instead of adding to them.
  ASSERT_TRUE(LoadAreas(contents, 0, kFlags, false, "", &t).ok());
  EXPECT_EQ(t.accessible.size(), 201u);
}

// The second record loses the blanks after its path and name but keeps the one in "a1 ". The third
// shows that empty text is still written as a pair of quotes.
TEST(AreaTableTest, WriterIsEditorFormatAndRoundTrips) {
  std::vector<AreaRecord> records = {
      {"c:\\dl\\util", "Utilities", 10, "XX", "N"},
      {"C:\\X  ", "Name  ", -3, "a1 ", "Y"},
      {"", "", 5, "XX", "N"},
  };
  const std::string written = WriteAreaRecords(records);
  EXPECT_EQ(written,
            "\"c:\\dl\\util\",\"Utilities\",10,\"XX\",\"N\"\r\n"
            "\"C:\\X\",\"Name\",-3,\"a1 \",\"Y\"\r\n"
            "\"\",\"\",5,\"XX\",\"N\"\r\n");
  std::vector<AreaRecord> again;
  ASSERT_TRUE(ReadAreaRecords(written, &again).ok());
  EXPECT_EQ(WriteAreaRecords(again), written);
  // The vector still holds three records from the previous read, so index 2 is the games area only
  // if reading replaces them.
  ASSERT_TRUE(ReadAreaRecords(kAreas, &again).ok());
  EXPECT_EQ(again[2].name, "Games, and more");
  EXPECT_EQ(WriteAreaRecords(again), kAreas);
}

}  // namespace
}  // namespace qelmo
