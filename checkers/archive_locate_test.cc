#include "checkers/archive_locate.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

class LocateArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Write("note.txt", std::string(3000, 'n') + "\r\nharmless\r\n");
    for (int i = 0; i < 800; ++i) junk_ += static_cast<char>((i * 7919) % 251);
    stub_ = "MZ";
    for (int i = 0; i < 2046; ++i) stub_ += static_cast<char>((i * 31) % 256);
  }

  void Make(const std::vector<std::string>& argv) {
    const ProgramRun r = RunIn(tmp_.path(), argv);
    ASSERT_EQ(r.code, 0) << argv[0] << ": " << r.err << r.out;
  }
  std::string Read(const std::string& name) const { return tmp_.Read(name); }

  Result<LocatedArchives> Locate(const std::string& data, bool search_inside = true) {
    const std::string path = tmp_.Write("subject", data);
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return LocateArchives(fd.get(), data.size(), search_inside);
  }

  TempDir tmp_;
  std::string junk_, stub_;
};

uint32_t Le(const std::string& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}

// The same ZIP with the entries of its directory in the opposite order.
std::string WithDirectoryReversed(const std::string& zip) {
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  const uint32_t entries = Le(zip, end + 10, 2);
  const size_t start = Le(zip, end + 16, 4);
  std::vector<std::string> records;
  for (size_t at = start, i = 0; i < entries; ++i) {
    const size_t length = 46 + Le(zip, at + 28, 2) + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    records.insert(records.begin(), zip.substr(at, length));
    at += length;
  }
  std::string out = zip.substr(0, start);
  for (const std::string& r : records) out += r;
  return out + zip.substr(end);
}

// What each spot says, for comparing: "KIND@OFFSET", "+whole", "+entry".
std::vector<std::string> Spots(const LocatedArchives& found) {
  std::vector<std::string> out;
  for (const ArchiveSpot& s : found.spots) {
    out.push_back(std::string(ArchiveKindName(s.kind)) + "@" + std::to_string(s.offset) + (s.whole_file ? "+whole" : "") +
                  (s.by_entry ? "+entry" : ""));
  }
  return out;
}

TEST_F(LocateArchivesTest, ArchivesAreFoundWhereTheirToolsWouldFindThem) {
  tmp_.Write("b.txt", "second\r\n");
  Make({"/usr/bin/zip", "-q", "a.zip", "note.txt", "b.txt"});
  Make({"/usr/bin/7z", "a", "-bd", "a.7z", "note.txt"});
  Make({"/usr/bin/arj", "a", "a.arj", "note.txt"});
  Make({"/usr/bin/gcab", "-c", "a.cab", "note.txt"});
  Make({"/usr/bin/tar", "-cf", "a.tar", "note.txt"});
  tmp_.Write("sfx.exe", stub_ + Read("a.zip"));
  Make({"/usr/bin/zip", "-qA", "sfx.exe"});
  const std::string zip = Read("a.zip");
  const std::string seven = Read("a.7z");
  const std::string lzh = MakeLzh({{"NOTE.TXT", "note"}});
  const std::string arc = MakeArc({{"NOTE.TXT", "note"}});
  const std::string rar = MakeRar({{"NOTE.TXT", "note"}});
  const std::string blocks = junk_ + junk_.substr(0, 224);
  std::string tail(70000, 'x');

  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> spots;
  };
  const Case cases[] = {
      {"a plain ZIP", zip, {"ZIP@0+whole"}},
      {"a ZIP listing its entries out of order", WithDirectoryReversed(zip), {"ZIP@0+whole"}},
      {"data, then a ZIP (unzip finds it by its end record)", junk_ + zip, {"ZIP@800"}},
      {"a self-extractor, offsets from its start", Read("sfx.exe"), {"ZIP@0+whole"}},
      {"a program, a ZIP, then more than unzip looks through (7z finds it)", stub_ + zip + tail, {"ZIP@2048+entry"}},
      {"7z, then a ZIP", seven + zip, {"7z@0+whole", "ZIP@" + std::to_string(seven.size())}},
      {"data, then ARJ", junk_ + Read("a.arj"), {"ARJ@800"}},
      {"data, then LZH", junk_ + lzh, {"LZH@800"}},
      {"a program, then ARC", stub_ + arc, {"ARC@2048"}},
      {"data, then RAR", junk_ + rar, {"RAR@800"}},
      {"data, then 7z", junk_ + seven, {"7z@800"}},
      {"1024 bytes, then tar", blocks + Read("a.tar"), {"tar@1024"}},
      {"two cabinets", Read("a.cab") + Read("a.cab"), {"CAB@0+whole", "CAB@" + std::to_string(Read("a.cab").size())}},
  };
  for (const Case& c : cases) {
    const Result<LocatedArchives> found = Locate(c.data);
    ASSERT_TRUE(found.ok()) << c.what;
    EXPECT_EQ(found->problem, "") << c.what;
    EXPECT_EQ(Spots(*found), c.spots) << c.what;
  }
}

// Marks that do not check out are no archives: data that holds them by
// chance is not taken for one.
TEST_F(LocateArchivesTest, MarksThatDoNotCheckOutAreNoArchives) {
  Make({"/usr/bin/arj", "a", "a.arj", "note.txt"});
  Make({"/usr/bin/tar", "-cf", "a.tar", "note.txt"});
  std::string arj = Read("a.arj");
  arj[10] ^= 1;  // inside the main header: its CRC no longer matches
  std::string lzh = MakeLzh({{"NOTE.TXT", "note"}});
  lzh[1] ^= 1;  // the header's checksum
  std::string tar = Read("a.tar");
  tar[0] ^= 1;  // the name, under the checksum
  std::string arc = MakeArc({{"NOTE.TXT", "note"}});
  arc[15] = 'x';  // the entry's size: the chain leads nowhere
  std::string pattern;  // every byte after another, 60h EAh among them
  for (int i = 0; i < 40000; ++i) pattern += static_cast<char>((i * 7919) % 251);
  const std::string blocks = junk_ + junk_.substr(0, 224);
  const std::string cases[] = {junk_ + arj,  junk_ + lzh,    blocks + tar, stub_ + arc,
                               pattern,      junk_ + Read("a.tar"),  // not on a 512-byte block
                               junk_ + "PK\x03\x04" + std::string(40, '\xff'), ""};  // no version of ZIP
  for (const std::string& data : cases) {
    const Result<LocatedArchives> found = Locate(data);
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->spots.empty()) << Spots(*found)[0] << " in " << data.size() << " bytes";
  }
}

TEST_F(LocateArchivesTest, ShapesTheToolsDisagreeOnAreRefused) {
  Make({"/usr/bin/zip", "-q", "a.zip", "note.txt"});
  Make({"/usr/bin/7z", "a", "-bd", "a.7z", "note.txt"});
  Make({"/usr/bin/gcab", "-c", "a.cab", "note.txt"});
  const std::string zip = Read("a.zip");
  tmp_.Write("two.zip", zip + zip);
  Make({"/usr/bin/zip", "-qA", "two.zip"});  // the directory of the second, counted from the start
  tmp_.Write("on7z.zip", Read("a.7z") + zip);
  Make({"/usr/bin/zip", "-qA", "on7z.zip"});
  std::string cabinets;
  for (size_t i = 0; i <= kMaxCabinets + 1; ++i) cabinets += Read("a.cab");
  struct Case {
    const char* what;
    std::string data;
    const char* problem;
  };
  const Case cases[] = {
      {"two ZIPs, unzip reading the second", zip + zip, "that of another archive"},
      {"two ZIPs, the second's offsets adjusted", Read("two.zip"), "that of another archive"},
      {"a ZIP counting from the start of a 7z", Read("on7z.zip"), "counts from the start of this 7z archive"},
      {"too many cabinets", cabinets, "cabinets"},
  };
  for (const Case& c : cases) {
    const Result<LocatedArchives> found = Locate(c.data);
    ASSERT_TRUE(found.ok()) << c.what;
    EXPECT_NE(found->problem.find(c.problem), std::string::npos) << c.what << ": " << found->problem;
  }
  // A part cut out of a larger file is looked at from its start only, but
  // its ZIP directory still must be its own.
  EXPECT_TRUE(Locate(junk_ + zip, false)->spots.empty());
  EXPECT_NE(Locate(zip + zip, false)->problem, "");
}

// A file made of marks that each ask for work (an ARJ mark every 4 bytes
// asking for a 2600-byte header; an ARC chain of 60000 links that breaks
// only at its end, followed again from every link) is refused once the
// reads for checking headers pass their bound, instead of holding the
// node while every mark is looked at.
TEST_F(LocateArchivesTest, FilesMadeOfMarksAreRefusedWithinABound) {
  std::string arj = "X";
  for (int i = 0; i < (1 << 22); ++i) arj += std::string("\x60\xEA\x28\x0A", 4);
  std::string link = MakeArc({{"A", ""}});
  link.resize(link.size() - 2);  // one entry without the end mark
  std::string arc = "MZ";
  for (int i = 0; i < 60000; ++i) arc += link;
  arc += "\x1A\x55";  // no such method: the chain breaks at its end
  for (const std::string* data : {&arj, &arc}) {
    const Result<LocatedArchives> found = Locate(*data);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->problem, "it holds too many archive marks to look through") << data->size();
    EXPECT_TRUE(found->spots.empty());
  }
}

TEST(Crc32Test, KnownValues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

}  // namespace
}  // namespace qelmo
