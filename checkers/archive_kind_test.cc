/*
 * Checks two steps that build on each other: leading bytes give an archive kind, and a kind with
 * an absolute path gives the words of the command that tests or lists the file. Kinds come from a
 * table of heads, zero-padded to full size except for two short ones. Commands are compared word
 * for word, so the order of options counts. Nothing is run and no file is opened, so the tests
 * need none of the tools.
 */
#include "checkers/archive_kind.h"

#include <string>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

using std::literals::string_literals::operator""s;

// Zero bytes fill the head up to kArchiveHeadSize, so a case is decided by its mark and not by
// want of length. A longer head would be cut to that size.
std::string Padded(std::string head) {
  head.resize(kArchiveHeadSize, '\0');
  return head;
}

std::string TarHead() {
  std::string head(kArchiveHeadSize, '\0');
  head.replace(0, 5, "a.txt");
  // A tar header has its magic at byte 257, far from the start, so Padded() alone cannot make this
  // head. The s suffix keeps the NUL: 6 bytes replace 6, and the length stays the same.
  head.replace(257, 6, "ustar\0"s);
  return head;
}

TEST(DetectArchiveKindTest, KindsByContent) {
  struct Case {
    std::string head;
    ArchiveKind kind;
  };
  // Marks holding zero bytes need the s suffix, since a plain literal would end at the first NUL.
  // A literal is split where a hex digit follows a hex escape, as in "\xFD" "7zXZ": unsplit, the
  // escape would take in the 7 too.
  const Case cases[] = {
      {Padded("PK\x03\x04\x14\0"s), ArchiveKind::kZip},
      {Padded("PK\x05\x06"s), ArchiveKind::kZip},  // an empty ZIP
      {Padded("7z\xBC\xAF\x27\x1C\0\x04"s), ArchiveKind::kSevenZip},
      {Padded("Rar!\x1A\x07\0"s), ArchiveKind::kRar},
      {Padded("Rar!\x1A\x07\x01\0"s), ArchiveKind::kRar},
      {Padded("\x25\x60-lh5-"s), ArchiveKind::kLzh},
      {Padded("\x25\x60-lh0-"s), ArchiveKind::kLzh},
      {Padded("\x25\x60-lh1-"s), ArchiveKind::kLzh},  // ICE
      {Padded("\x25\x60-lz5-"s), ArchiveKind::kLzh},
      {Padded("\x60\xEA\x2A\0"s), ArchiveKind::kArj},
      {Padded("ZOO 2.10 Archive.\x1A\0\0\xDC\xA7\xC4\xFD"s), ArchiveKind::kZoo},
      {Padded("\x1A\x08README.TXT\0\0\0"s), ArchiveKind::kArc},
      {Padded("MSCF\0\0\0\0"s), ArchiveKind::kCab},
      {Padded("\x1F\x8B\x08\0"s), ArchiveKind::kGzip},
      {Padded("BZh9"s), ArchiveKind::kBzip2},
      {Padded("\xFD" "7zXZ\0"s), ArchiveKind::kXz},
      {TarHead(), ArchiveKind::kTar},
      {Padded("\x28\xB5\x2F\xFD\x24\x19"s), ArchiveKind::kZstd},
      {Padded("\x50\x2A\x4D\x18\x04\0\0\0"s), ArchiveKind::kZstd},  // a skippable frame first
      {Padded("\x04\x22\x4D\x18\x64\x40"s), ArchiveKind::kLz4},
      {Padded("\x02\x21\x4C\x18"s), ArchiveKind::kLz4},  // the legacy frame
      {Padded("LZIP\x01\x0C"s), ArchiveKind::kLzip},
      {Padded("\x1F\x9D\x90"s), ArchiveKind::kCompress},
      {Padded("\x5D\0\0\x80\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s), ArchiveKind::kLzma},
      {Padded("\x5D\0\0\x30\0\x19\0\0\0\0\0\0\0"s), ArchiveKind::kLzma},  // 3 MiB, 25 bytes long
      // Not archives, or too little to tell.
      {"", ArchiveKind::kNone},
      {"PK", ArchiveKind::kNone},
      {Padded("Hello, this is a plain text file.\r\n"), ArchiveKind::kNone},
      {Padded("MZ\x90\0"s), ArchiveKind::kNone},
      {Padded("\x25\x60-lhx-"s), ArchiveKind::kNone},
      {Padded("\x60\xEA\0\0"s), ArchiveKind::kNone},             // ARJ mark with no header
      {Padded("\x1A\x08READ ME\0"s), ArchiveKind::kNone},        // ARC mark, blank in the name
      {Padded("\x1A\x08" "ABCDEFGHIJKLMN"s), ArchiveKind::kNone},  // ARC mark, name runs on
      {Padded("\x1A\0"s), ArchiveKind::kNone},                   // ARC end mark only
      {Padded("ZOO 2.10 Archive."), ArchiveKind::kNone},         // no ZOO tag at 20
      {Padded("\x5D\0\0\x81\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s), ArchiveKind::kNone},  // no such dictionary
      {Padded("\x5D\0\0\x80\0\x19\0\0\0\0\0\x01\0"s), ArchiveKind::kNone},          // 2^48 bytes and more
      {Padded("LZIP\x02"s), ArchiveKind::kNone},
      {Padded("\x1F\x9D\xF0"s), ArchiveKind::kNone},  // reserved bits set
  };
  for (const Case& c : cases) {
    // substr() stops at the end of a shorter head, so the empty one and "PK" can be printed too.
    EXPECT_EQ(DetectArchiveKind(c.head), c.kind) << "head begins " << c.head.substr(0, 12);
  }
}

TEST(ArchiveTestCommandTest, ToolsAndAbsoluteNames) {
  using Words = std::vector<std::string>;
  const Words seven = {"7z", "t", "-bso0", "-bsp0", "-pqelmo-no-password", "--"};
  auto with = [](Words words, const std::string& path) {
    words.push_back(path);
    return words;
  };
  // No "--" stands before the path here; its leading slash keeps a name like -X.ZIP from being
  // read as an option.
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kZip, "/u/-X.ZIP"),
            (Words{"unzip", "-tqq", "-P", "qelmo-no-password", "/u/-X.ZIP"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kSevenZip, "/u/a.7z"), with(seven, "/u/a.7z"));
  // The kind picks the tool, whatever the extension says.
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kLzh, "/u/a.ice"), (Words{"lha", "tq", "/u/a.ice"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kArj, "/u/A.ARJ"),
            (Words{"arj", "t", "-y", "-gqelmo-no-password", "/u/A.ARJ"}));
  // arj would add ".ARJ" to a name without extension and test another file.
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kArj, "/u.d/ARCHIVE"), with(seven, "/u.d/ARCHIVE"));
  // A dot that begins the name starts no extension, so this goes to 7z as well.
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kArj, "/u/.ARJ"), with(seven, "/u/.ARJ"));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kRar, "/u/a.rar"), (Words{"lsar", "-t", "/u/a.rar"}));
  // Without --force-local, GNU tar would take a:b as file b on a host named a.
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kTar, "/u/a:b"), (Words{"tar", "-t", "--force-local", "-f", "/u/a:b"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kBzip2, "/u/a"), (Words{"bzip2", "-dc", "--", "/u/a"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kZstd, "/u/a"), (Words{"zstd", "-dcq", "--", "/u/a"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kLz4, "/u/a"), (Words{"lz4", "-dcq", "--", "/u/a"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kLzip, "/u/a"), (Words{"lzip", "-dcq", "--", "/u/a"}));
  EXPECT_EQ(ArchiveTestCommand(ArchiveKind::kLzma, "/u/a"), (Words{"xz", "--format=lzma", "-dc", "--", "/u/a"}));
  EXPECT_TRUE(ArchiveTestCommand(ArchiveKind::kNone, "/u/a.txt").empty());
}

TEST(ArchiveListCommandTest, ContainersAreListedStreamsAreNot) {
  // The archive's own entries: an archive inside is listed by itself.
  EXPECT_EQ(ArchiveListCommand(ArchiveKind::kZip, "/u/A.DAT"),
            (std::vector<std::string>{"lsar", "-j", "-nr", "/u/A.DAT"}));
  EXPECT_EQ(ArchiveListCommand(ArchiveKind::kCab, "/u/A"), (std::vector<std::string>{"lsar", "-j", "-nr", "/u/A"}));
  // kNone stands among the eight stream kinds because it has no list command either; the second
  // check tells them apart, expecting false for kNone and true for the others.
  for (ArchiveKind kind : {ArchiveKind::kNone, ArchiveKind::kGzip, ArchiveKind::kBzip2, ArchiveKind::kXz,
                           ArchiveKind::kZstd, ArchiveKind::kLz4, ArchiveKind::kLzip, ArchiveKind::kLzma,
                           ArchiveKind::kCompress}) {
    EXPECT_TRUE(ArchiveListCommand(kind, "/u/A").empty()) << ArchiveKindName(kind);
    EXPECT_EQ(IsCompressedStream(kind), kind != ArchiveKind::kNone);
  }
}

}  // namespace
}  // namespace qelmo
