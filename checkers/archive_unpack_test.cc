#include "checkers/archive_unpack.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checkers/archive_kind.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

std::string Contents(const ScratchFile& file) {
  std::string data(file.size, '\0');
  EXPECT_EQ(pread(file.fd.get(), data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
  return data;
}

ArchiveListing Listed(const std::string& dir, const std::string& archive) {
  const ProgramRun r = RunIn(dir, {"/usr/bin/lsar", "-j", "-nr", archive});
  EXPECT_EQ(r.code, 0) << r.err;
  return ParseLsarListing(r.out);
}

// Each entry with data in a file of its own, in order; directories and
// empty entries make none; a listing the data does not match is refused.
TEST(UnpackEntriesTest, EachEntryWholeInItsOwnFileAndNoGuessing) {
  TempDir tmp;
  tmp.Write("d/a.txt", "first entry\r\n");
  tmp.Write("empty.txt", "");
  tmp.Write("b.txt", std::string(70000, 'b'));
  tmp.Write("c.txt", "third\r\n");
  ASSERT_EQ(RunIn(tmp.path(), {"/usr/bin/zip", "-q", "-r", "a.zip", "d", "empty.txt", "b.txt", "c.txt"}).code, 0);
  const std::string zip = tmp.Path("a.zip");
  ArchiveListing listing = Listed(tmp.path(), zip);
  Result<std::vector<ListedEntry>> entries = EntriesWithData(listing);
  ASSERT_TRUE(entries.ok()) << entries.status().reason();
  ASSERT_EQ(entries->size(), 3u);
  ToolRunOptions bounds;
  Result<std::vector<UnpackedEntry>> unpacked = UnpackEntries(zip, *entries, bounds);
  ASSERT_TRUE(unpacked.ok()) << unpacked.status().reason();
  ASSERT_EQ(unpacked->size(), 3u);
  EXPECT_EQ((*unpacked)[0].name, "d/a.txt");
  EXPECT_EQ(Contents((*unpacked)[0].file), "first entry\r\n");
  EXPECT_EQ(Contents((*unpacked)[1].file), std::string(70000, 'b'));
  EXPECT_EQ(Contents((*unpacked)[2].file), "third\r\n");

  // Sizes that do not add up to the data, either way.
  for (uint64_t wrong : {uint64_t{5}, uint64_t{90000}}) {
    std::vector<ListedEntry> lying = *entries;
    lying[1].size = wrong;
    EXPECT_FALSE(UnpackEntries(zip, lying, bounds).ok()) << wrong;
  }
  // No size: nothing is guessed.
  listing.items[1].size_known = false;
  EXPECT_FALSE(EntriesWithData(listing).ok());
}

// A solid 7z and a RAR give their entries in the order lsar numbers them,
// each whole: a split in the wrong place would hide a file from the scan.
TEST(UnpackEntriesTest, SolidAndRarEntriesComeInTheirListedOrder) {
  TempDir tmp;
  const std::vector<std::string> datas = {std::string(5000, '1'), "two\r\n", std::string(123457, '3')};
  ArchiveEntries rar_entries;
  for (size_t i = 0; i < datas.size(); ++i) {
    tmp.Write("f" + std::to_string(i) + ".txt", datas[i]);
    rar_entries.push_back({"F" + std::to_string(i) + ".TXT", datas[i]});
  }
  ASSERT_EQ(RunIn(tmp.path(), {"/usr/bin/7z", "a", "-bd", "-ms=on", "s.7z", "f0.txt", "f1.txt", "f2.txt"}).code, 0);
  tmp.Write("r.rar", MakeRar(rar_entries));
  for (const char* name : {"s.7z", "r.rar"}) {
    const ArchiveListing listing = Listed(tmp.path(), tmp.Path(name));
    Result<std::vector<ListedEntry>> entries = EntriesWithData(listing);
    ASSERT_TRUE(entries.ok()) << name;
    Result<std::vector<UnpackedEntry>> unpacked = UnpackEntries(tmp.Path(name), *entries, ToolRunOptions());
    ASSERT_TRUE(unpacked.ok()) << name << ": " << unpacked.status().reason();
    ASSERT_EQ(unpacked->size(), datas.size()) << name;
    for (size_t i = 0; i < datas.size(); ++i) {
      const std::string& entry_name = (*unpacked)[i].name;
      const size_t digit = entry_name.find_first_of("012");
      ASSERT_NE(digit, std::string::npos) << entry_name;
      EXPECT_EQ(Contents((*unpacked)[i].file), datas[static_cast<size_t>(entry_name[digit] - '0')])
          << name << " " << entry_name;
    }
  }
}

}  // namespace
}  // namespace qelmo
