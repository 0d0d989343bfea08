/*
 * Checks directory searches on a real tree in a temporary directory, which drive E: is pointed at
 * through QELMO_DRIVE_E. The fixture writes the files, and its collecting helper runs a search to
 * its end so that whole lists can be compared, order included. Tests of error codes and entry
 * fields call the search functions directly, since that helper drops both. Environment variables,
 * time zone and current directory belong to the whole process, so a test that changes them puts
 * them back.
 */
#include "platform/find_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    // A directory with a .ZIP name matches the same patterns as the files, so only the attribute
    // mask can keep it out of a listing.
    fs::create_directories(root_ + "/files/SUBDIR.ZIP");
    for (const char* name : {"ALPHA.ZIP", "beta.zip", "ABC.TXT", "AXC.DOC", "AC.TXT", "README",
                             "A.B.C", "a very long host name.text", ".hidden.zip", "ABCD.TXT"}) {
      Write("/files/" + std::string(name), "x");
    }
    setenv("QELMO_DRIVE_E", root_.c_str(), 1);
  }
  // Without this a later test in the same process would still resolve E: to this test's directory.
  void TearDown() override { unsetenv("QELMO_DRIVE_E"); }
  // The leading "/" of relative is cut off, so relative must not be empty. A failed ASSERT_EQ
  // leaves only this function: the calling test is marked failed but runs on.
  void Write(const std::string& relative, const std::string& data) {
    tmp_.Write(relative.substr(1), data);
    ASSERT_EQ(tmp_.Read(relative.substr(1)), data);
  }
  // Every name a search yields, padding trimmed.
  std::vector<std::string> Names(const std::string& pattern, int attributes = 0) {
    std::vector<std::string> names;
    DirSearch search;
    DirEntry entry;
    // Any error ends the loop, so a missing directory and a search without matches both give an
    // empty list.
    for (Status rc = FindFirst(search, entry, pattern, attributes); rc.ok(); rc = FindNext(search, entry)) {
      std::string name = entry.name;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      names.push_back(name);
    }
    return names;
  }
  TempDir tmp_;
  std::string root_;
};

TEST_F(FindFileTest, WildcardTable) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    V names;
  };
  // A blank sorts before "." and "." before the letters, so the long name leads and ABC.TXT comes
  // before ABCD.TXT. SUBDIR.ZIP and .hidden.zip are absent because the mask is 0.
  const V all = {"a very long host name.text", "A.B.C", "ABC.TXT", "ABCD.TXT", "AC.TXT", "ALPHA.ZIP",
                 "AXC.DOC", "beta.zip", "README"};
  const Case cases[] = {
      {"E:\\FILES\\*.*", all},
      {"E:\\FILES\\*", all},
      {"E:\\FILES\\*.ZIP", {"ALPHA.ZIP", "beta.zip"}},
      {"e:/files/*.zip", {"ALPHA.ZIP", "beta.zip"}},
      {"E:\\FILES\\A?C.*", {"ABC.TXT", "AXC.DOC"}},  // "?" before a letter needs a character
      {"E:\\FILES\\A VERY*", {}},                          // no dot: no extension
      {"E:\\FILES\\A??.TXT", {"ABC.TXT", "AC.TXT"}},
      {"E:\\FILES\\A*.T?T", {"ABC.TXT", "ABCD.TXT", "AC.TXT"}},
      {"E:\\FILES\\README", {"README"}},
      {"E:\\FILES\\README.", {"README"}},
      {"E:\\FILES\\*.", {"README"}},
      {"E:\\FILES\\README.*", {"README"}},
      {"E:\\FILES\\A.B.*", {"A.B.C"}},
      {"E:\\FILES\\*.C", {"A.B.C"}},
      {"E:\\FILES\\A VERY*.TEXT", {"a very long host name.text"}},
      {"E:\\FILES\\abc.txt", {"ABC.TXT"}},
      {"E:\\FILES\\*.EXE", {}},
      {"E:\\NOWHERE\\*.*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.pattern), c.names) << c.pattern;
}

TEST_F(FindFileTest, AttributesAddDirectoriesAndHiddenFiles) {
  // The mask adds to the ordinary files instead of replacing them, so both files stay in the list
  // beside the directory.
  EXPECT_EQ(Names("E:\\FILES\\*.ZIP", kAttrDirectory),
            (std::vector<std::string>{"ALPHA.ZIP", "beta.zip", "SUBDIR.ZIP"}));
  EXPECT_EQ(Names("E:\\FILES\\*.ZIP", kAttrHidden),
            (std::vector<std::string>{".hidden.zip", "ALPHA.ZIP", "beta.zip"}));
}

TEST_F(FindFileTest, EntryFieldsAndLongNames) {
  Write("/files/SIZE.DAT", std::string(1234, 'z'));
  struct tm when = {};
  // struct tm counts years from 1900 and months from 0, so 91 and 11 stand for December 1991,
  // which the entry must give as year 91 and month 12.
  when.tm_year = 1991 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 21;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  // -1 lets mktime work out whether daylight saving applies; a fixed value could move the hour in
  // some zones.
  when.tm_isdst = -1;
  struct timespec times[2];
  // mktime reads the fields as local time, the same way the entry reports them, so the expected
  // texts hold in whatever zone the test runs.
  times[0].tv_sec = times[1].tv_sec = mktime(&when);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ + "/files/SIZE.DAT").c_str(), times, 0), 0);
  chmod((root_ + "/files/SIZE.DAT").c_str(), 0444);

  DirSearch search;
  DirEntry entry;
  ASSERT_EQ(FindFirst(search, entry, "E:\\FILES\\size.dat", 0).dos_code(), kDosOk);
  EXPECT_EQ(entry.name, "SIZE.DAT    ");
  EXPECT_EQ(entry.size, 1234);
  EXPECT_EQ(entry.date_text, "12/21/91");
  EXPECT_EQ(entry.time_text, "14:05");
  EXPECT_EQ(entry.month, 12);
  EXPECT_EQ(entry.day, 21);
  EXPECT_EQ(entry.year, 91);
  EXPECT_EQ(entry.hour, 14);
  EXPECT_EQ(entry.minute, 5);
  EXPECT_EQ(entry.attribute, kAttrReadOnly);
  EXPECT_NE(FindNext(search, entry).dos_code(), kDosOk);

  // The same search object is used again, so FindFirst must replace the old matches. The
  // 26-character name has to come back whole, without padding.
  ASSERT_EQ(FindFirst(search, entry, root_ + "/files/a very*.*", 0).dos_code(), kDosOk);
  EXPECT_EQ(entry.name, "a very long host name.text");
}

// A listing works many file times out per day it meets; every one must be
// what localtime gives, also on the days the clock changes (New York's
// spring and autumn changes at 02:00, Lord Howe's half hour) and at the
// edges of each day.
TEST_F(FindFileTest, EveryFileTimeIsTheLocalTimeAlsoAroundClockChanges) {
  const char* old_tz = getenv("TZ");
  // Copied because setenv may overwrite or free the text getenv points to; afterwards old_tz is
  // only compared with null.
  const std::string saved = old_tz != nullptr ? old_tz : "";
  const std::vector<time_t> days = {1710028800,   // 2024-03-10 00:00 UTC, New York springs forward that day
                                    1730592000,   // 2024-11-03, New York falls back
                                    1712412000,   // 2024-04-06 14:00 UTC, Lord Howe falls back half an hour
                                    1718000000};  // an ordinary June day
  // Seconds after each start, in pairs around the changes. On Lord Howe's day 3599 reads 01:59 and
  // 3600 reads 01:30; on New York's November day 18000 and 21600 both read 01:00.
  const std::vector<long> offsets = {0,     1,     3599,  3600,  7199,  7200,  9000,  10799, 10800, 14400,
                                     18000, 21600, 25200, 43200, 50000, 79199, 86399, 86400, 90000, 140000};
  for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "UTC"}) {
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ again by itself, so the new zone is loaded here.
    tzset();
    // One directory per day, so that the times a listing meets in a row
    // (in whatever order the directory gives them) share the day.
    for (time_t day : days) {
      TempDir dir;
      std::vector<std::pair<std::string, time_t>> files;
      int n = 0;
      for (long offset : offsets) {
        const std::string name = "F" + std::to_string(n++) + ".ZIP";
        dir.Write(name, "");
        struct timespec times[2] = {{day + offset, 0}, {day + offset, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.Path(name).c_str(), times, 0), 0);
        files.emplace_back(name, day + offset);
      }
      std::vector<DirEntry> entries;
      ASSERT_EQ(ListDirectory(dir.path(), "*", 0, &entries).dos_code(), kDosOk);
      ASSERT_EQ(entries.size(), files.size());
      for (const DirEntry& e : entries) {
        std::string name = e.name;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Entries come in directory order, so the time is looked up by name. An unknown name would
        // leave 0 and be compared with the epoch.
        time_t when = 0;
        for (const auto& f : files) {
          if (f.first == name) when = f.second;
        }
        struct tm local;
        ASSERT_NE(localtime_r(&when, &local), nullptr);
        EXPECT_EQ(e.full_year, local.tm_year + 1900) << zone << " " << when;
        EXPECT_EQ(e.month, local.tm_mon + 1) << zone << " " << when;
        EXPECT_EQ(e.day, local.tm_mday) << zone << " " << when;
        EXPECT_EQ(e.hour, local.tm_hour) << zone << " " << when;
        EXPECT_EQ(e.minute, local.tm_min) << zone << " " << when;
      }
    }
  }
  // An empty TZ is not the same as an unset one, so a variable that was unset is removed again.
  if (old_tz != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(FindFileTest, NoMatchLeavesEntryUnchanged) {
  DirSearch search;
  DirEntry entry;
  entry.name = "KEEP.ME     ";
  entry.size = 77;
  // In turn: no matching file, a missing directory, a drive the fixture does not set, and a
  // pattern with an empty last component.
  for (const char* pattern : {"E:\\FILES\\*.EXE", "E:\\NOWHERE\\*.*", "Q:\\*.*", "E:\\FILES\\"}) {
    EXPECT_NE(FindFirst(search, entry, pattern, 0).dos_code(), kDosOk) << pattern;
    EXPECT_EQ(entry.name, "KEEP.ME     ");
    EXPECT_EQ(entry.size, 77);
  }
  EXPECT_EQ(FindFirst(search, entry, "E:\\FILES\\*.EXE", 0).dos_code(), kDosNoMoreFiles);
  // After a failed FindFirst, FindNext must report the end too, not hand out leftovers.
  EXPECT_EQ(FindNext(search, entry).dos_code(), kDosNoMoreFiles);
  EXPECT_EQ(entry.size, 77);
}

TEST_F(FindFileTest, RelativePatternUsesTheCurrentDirectory) {
  std::string old = fs::current_path().string();
  fs::current_path(root_ + "/files");
  EXPECT_EQ(Names("*.ZIP"), (std::vector<std::string>{"ALPHA.ZIP", "beta.zip"}));
  // EXPECT_EQ does not return on failure, so the old directory is restored even when the lists
  // differ.
  fs::current_path(old);
}

TEST(MatchesDosPatternTest, Parts) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // "FIL?.ZIP" takes FIL.ZIP, where "?" stands at the end of the name, but not FI.ZIP, where the L
  // has nothing to match.
  const Case cases[] = {
      {"FILE.ZIP", "*.*", true},     {"FILE", "*.*", true},       {"FILE", "*", true},
      {"FILE.ZIP", "F*.Z*", true},   {"FILE.ZIP", "F*X.ZIP", true},  // "*" ends its part
      {"FILE.ZIP", "FILE", false},   {"FILE.ZIP", "FIL?.ZIP", true}, {"FIL.ZIP", "FIL?.ZIP", true},
      {"FI.ZIP", "FIL?.ZIP", false}, {"FILE.ZI", "FILE.ZI?", true},  {"file.zip", "FILE.ZIP", true},
      {"FILE.ZIP", "*.ZI", false},   {"FILEX.ZIP", "FILE?.ZIP", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// The directory form looks inside its directory and nowhere else, whatever
// the name holds.
TEST_F(FindFileTest, DirectoryFormNeverLeavesTheDirectory) {
  Write("/files/UTILS/TOOL.ZIP", "x");
  // These files give the escaping names below something to find, so an empty result there means a
  // refusal and not a missing target.
  Write("/BBS/EXITINFO.BBS", "secret");
  Write("/BBS/USERS.BBS", "secret");
  auto names_in = [](std::string_view directory, std::string_view name, int attributes = 0) {
    std::vector<std::string> names;
    DirSearch search;
    DirEntry entry;
    for (Status rc = FindFirst(search, entry, directory, name, attributes); rc.ok();
         rc = FindNext(search, entry)) {
      std::string found = entry.name;
      while (!found.empty() && found.back() == ' ') found.pop_back();
      names.push_back(found);
    }
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names_in("E:\\FILES\\UTILS\\", "*.*"), V{"TOOL.ZIP"});
  EXPECT_EQ(names_in("E:\\FILES\\UTILS", "tool.zip"), V{"TOOL.ZIP"});
  EXPECT_EQ(names_in(root_ + "/files/UTILS", "*"), V{"TOOL.ZIP"});
  // The pattern form follows ".." as DOS does; the directory form refuses.
  EXPECT_EQ(Names("E:\\FILES\\UTILS\\..\\..\\BBS\\*"), (V{"EXITINFO.BBS", "USERS.BBS"}));
  for (const char* name : {"..\\..\\BBS\\*", "../../BBS/*", "..", "...", "\\BBS\\*", "E:*", "E:\\BBS\\*",
                           ".hidden.zip", ".*", "", "TOOL.ZIP\\..", "*\n"}) {
    // Asking for hidden files and directories as well makes sure the mask is not what keeps the
    // list empty.
    EXPECT_EQ(names_in("E:\\FILES\\UTILS\\", name, kAttrHidden | kAttrDirectory), V{}) << name;
    DirSearch search;
    DirEntry entry;
    entry.name = "kept";
    EXPECT_EQ(FindFirst(search, entry, "E:\\FILES\\UTILS\\", name, 0).dos_code(), kDosNoMoreFiles) << name;
    EXPECT_EQ(entry.name, "kept");
  }
  DirSearch search;
  DirEntry entry;
  // A plain name in a missing directory gives the path error, unlike a refused name, which looks
  // like an ordinary search without matches.
  EXPECT_EQ(FindFirst(search, entry, "E:\\NODIR\\", "*.*", 0).dos_code(), kDosPathNotFound);
}

}  // namespace
}  // namespace qelmo
