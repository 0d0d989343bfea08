/*
 * Exercises the user record on real files in a fresh temporary directory, with most tests run once
 * for each of two record lengths. They write raw bytes, go through ReadExitInfo or EditUserRecord,
 * then compare the whole file with an expected string built by hand, so a stray change to any
 * other byte shows up. Edit turns a thrown DoorError into a code, letting failures be compared
 * like ordinary results. The last tests use records in memory to check the accessors' bounds and
 * the saturating arithmetic.
 */
#include "door/core/exit_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "door/console/door_exit.h"
#include "door/core/door.h"
#include "platform/dos_error.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

// Seeded, so a failure repeats with the same bytes. The result can contain zero bytes and must be
// handled by its size, not as a C string.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// The parameter is the record length. Expected bytes are set at fixed offsets that fit in both
// lengths, the highest being 451 and 452.
class ExitInfoTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qelmo_exitinfo_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A host path with its closing slash, because ReadExitInfo joins the file name straight on to
    // it.
    bbs_path_ = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the test goes on.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int length() const { return GetParam(); }
  // A door whose user record lives in dir_.
  Door MakeDoor() const {
    // The record inside starts empty; only the path and the length are set, and EditUserRecord
    // needs no earlier read.
    Door d;
    d.config.bbs_path = bbs_path_;
    d.session.user_record.path = bbs_path_ + "EXITINFO.BBS";
    d.session.user_record.length = length();
    return d;
  }
  // EditUserRecord's result as a code: 0, or the DoorError's code.
  static RunTimeCode Edit(Door& d, const std::function<void(ExitInfoRecord&)>& edit) {
    try {
      EditUserRecord(d.session.user_record, edit);
      return kErrNone;
    } catch (const DoorError& e) {
      // Other kinds of exception are not caught and fail the test.
      return e.code();
    }
  }
  fs::path dir_;
  std::string bbs_path_;
};

TEST_P(ExitInfoTest, FieldsAtTheirOffsets) {
  std::string bytes = RandomBytes(length(), 1);
  // Stores the low byte first: 2400 is 0x0960, so offset 0 gets 0x60 and offset 1 gets 0x09.
  auto put16 = [&](int offset, uint16_t v) {
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>(v >> 8);
  };
  put16(0, 2400);
  bytes.replace(352, 8, "03-14-94");
  bytes[360] = 0x20;
  bytes[361] = 0x05;
  bytes[362] = 0x00;
  bytes[363] = static_cast<char>(0xFF);
  bytes[364] = static_cast<char>(0x80);
  put16(377, 12);
  // This and the next two values cover the sign: the same 16 bits must read back as signed
  // numbers.
  put16(379, 0xFFFF);  // -1
  put16(381, 0x8000);  // -32768
  put16(383, 0x7FFF);
  put16(385, 300);
  put16(435, 60);
  put16(451, 1000);
  Write("EXITINFO.BBS", bytes);  // the BBS's spelling; found without regard to case

  ExitInfoRecord r;
  ASSERT_EQ(Number(ReadExitInfo(bbs_path_, length(), &r)), 0);
  EXPECT_EQ(r.bytes, bytes);
  EXPECT_EQ(GetExitField(r, ExitField16::kBaud), 2400);
  EXPECT_EQ(GetLastCallDate(r), "03-14-94");
  EXPECT_EQ(GetAttribute(r), 0x20);
  EXPECT_EQ(FlagString(r, 0), "X-X-----");
  EXPECT_EQ(FlagString(r, 1), "--------");
  EXPECT_EQ(FlagString(r, 2), "XXXXXXXX");
  EXPECT_EQ(FlagString(r, 3), "-------X");  // D = 128: D8 and nothing else
  EXPECT_EQ(GetFlagByte(r, 3), 128);
  EXPECT_EQ(GetExitField(r, ExitField16::kUploads), 12);
  EXPECT_EQ(GetExitField(r, ExitField16::kDownloads), -1);
  EXPECT_EQ(GetExitField(r, ExitField16::kUploadK), -32768);
  EXPECT_EQ(GetExitField(r, ExitField16::kDownloadK), 32767);
  EXPECT_EQ(GetExitField(r, ExitField16::kKToday), 300);
  EXPECT_EQ(GetExitField(r, ExitField16::kTimeLimit), 60);
  EXPECT_EQ(GetExitField(r, ExitField16::kDailyDownloadLimit), 1000);
}

TEST_P(ExitInfoTest, UnknownBytesAndTailComeBackUnchanged) {
  const std::string bytes = RandomBytes(length(), 2);
  // Bytes after record 1 that an edit must leave in place.
  const std::string tail = RandomBytes(100, 3);
  Write("exitinfo.bbs", bytes + tail);

  ExitInfoRecord r;
  ASSERT_EQ(Number(ReadExitInfo(bbs_path_, length(), &r)), 0);
  ASSERT_EQ(r.bytes, bytes);
  Door d = MakeDoor();
  ASSERT_EQ(Number(Edit(d,
                        [](ExitInfoRecord& r) {
                          SetExitField(r, ExitField16::kDownloads, -1);
                          SetExitField(r, ExitField16::kKToday, 513);
                          SetLastCallDate(r, "12-31-99");
                          SetFlagByte(r, 3, 128);
                        })),
            0);

  // Built from raw bytes and not with the setters, so an error shared by setter and getter cannot
  // hide. 513 is 0x0201, hence 0x01 at 385 and 0x02 at 386.
  std::string expected = bytes;
  expected[379] = static_cast<char>(0xFF);
  expected[380] = static_cast<char>(0xFF);
  expected[385] = 0x01;
  expected[386] = 0x02;
  expected.replace(352, 8, "12-31-99");
  expected[364] = static_cast<char>(0x80);
  EXPECT_EQ(Read("exitinfo.bbs"), expected + tail);
  EXPECT_EQ(d.session.user_record.record.bytes, expected);  // the door's copy is the record as written
}

TEST_P(ExitInfoTest, ShortOrMissingFileIsAnErrorAndUntouched) {
  ExitInfoRecord r;
  EXPECT_EQ(ReadExitInfo(bbs_path_, length(), &r), kErrFileNotFound);
  Door d = MakeDoor();
  // A recognisable copy, to show that failed edits do not replace it.
  d.session.user_record.record.bytes = std::string(length(), 'x');
  d.session.today_date = "06-01-24";
  EXPECT_EQ(Edit(d, [](ExitInfoRecord&) {}), kErrFileNotFound);
  EXPECT_THROW(WriteExitInfo(d.session.user_record, d.session.today_date), DoorError);
  EXPECT_FALSE(fs::exists(dir_ / "exitinfo.bbs"));  // the door never creates it
  EXPECT_EQ(d.session.user_record.record.bytes, std::string(length(), 'x'));  // the copy stays as it was

  // One byte short of a record, the nearest length that must be refused.
  const std::string short_bytes = RandomBytes(length() - 1, 4);
  Write("exitinfo.bbs", short_bytes);
  ExitInfoRecord kept;
  kept.bytes = "kept";
  EXPECT_EQ(ReadExitInfo(bbs_path_, length(), &kept), kErrInputPastEnd);
  EXPECT_EQ(kept.bytes, "kept");
  EXPECT_THROW(WriteExitInfo(d.session.user_record, d.session.today_date), DoorError);
  // The length is checked before the callback runs, so a short file must never reach it.
  bool edited = false;
  EXPECT_EQ(Edit(d, [&](ExitInfoRecord&) { edited = true; }), kErrInputPastEnd);
  EXPECT_FALSE(edited);
  EXPECT_EQ(Read("exitinfo.bbs"), short_bytes);

  // Here the directory itself is absent, which gives a different code from a missing file in a
  // directory that exists.
  EXPECT_EQ(ReadExitInfo(bbs_path_ + "missing/", length(), &r), kErrPathNotFound);
}

TEST_P(ExitInfoTest, UpdateHoldsTheRecordAcrossReadAndWrite) {
  const std::string bytes = RandomBytes(length(), 5) + "tail";
  std::string zeroed = bytes;
  // The counter starts at 0 because a random start could saturate at 32767 and hide lost raises.
  zeroed[379] = zeroed[380] = 0;
  Write("exitinfo.bbs", zeroed);

  // Two processes raise the same counter; none of the raises may be lost.
  constexpr int kRaises = 50;
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on both paths: returning would let it run the rest of the
    // test and the fixture's clean-up, removing the directory while the others still use it.
    if (child == 0) {
      Door d = MakeDoor();
      for (int i = 0; i < kRaises; ++i) {
        // Each raise is a full read, change and write. If the lock covered only the write, both
        // children could read the same count and one raise would vanish.
        RunTimeCode rc = Edit(d, [](ExitInfoRecord& r) { AddToExitField(r, ExitField16::kDownloads, 1); });
        if (rc != kErrNone) _exit(1);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    // Both children must have ended before the total is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Door d = MakeDoor();
  ASSERT_EQ(Number(Edit(d, [](ExitInfoRecord& r) { SetExitField(r, ExitField16::kUploads, -1); })), 0);
  // This Door never read the file before its own edit, so the 100 downloads can only come from the
  // record read again under the lock.
  EXPECT_EQ(GetExitField(d.session.user_record.record, ExitField16::kDownloads), 2 * kRaises);
  EXPECT_EQ(GetExitField(d.session.user_record.record, ExitField16::kUploads), -1);
  std::string expected = zeroed;
  // 100 fits in the low byte, so byte 380 keeps the zero set at the start.
  expected[379] = static_cast<char>(2 * kRaises);
  expected[377] = expected[378] = static_cast<char>(0xFF);
  EXPECT_EQ(Read("exitinfo.bbs"), expected);
}

// The fixed-length record is written where it is: same inode (no rename),
// a symlink keeps pointing at the BBS's file, the mode stays, no temporary
// file is left, and an edit that would change the length writes nothing.
TEST_P(ExitInfoTest, WrittenInPlace) {
  const std::string bytes = RandomBytes(length(), 6);
  Write("REAL.BBS", bytes);
  // Owner read and write plus group read, a mode that a newly created replacement file might not
  // have.
  fs::permissions(dir_ / "REAL.BBS", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The target is relative and is resolved from the link's own directory. The door is given the
  // link's name, so the write has to pass through it.
  fs::create_symlink("REAL.BBS", dir_ / "EXITINFO.BBS");
  struct stat before {};
  ASSERT_EQ(stat((dir_ / "REAL.BBS").c_str(), &before), 0);

  Door d = MakeDoor();
  d.session.today_date = "06-01-24";
  WriteExitInfo(d.session.user_record, d.session.today_date);
  struct stat after {};
  ASSERT_EQ(stat((dir_ / "REAL.BBS").c_str(), &after), 0);
  // A file written elsewhere and renamed over this one would have another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_TRUE(fs::is_symlink(dir_ / "EXITINFO.BBS"));
  std::string expected = bytes;
  expected.replace(352, 8, "06-01-24");
  EXPECT_EQ(Read("REAL.BBS"), expected);
  // The record, its link and the directory's lock file: no temporary copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
  EXPECT_TRUE(fs::exists(dir_ / ".qelmo.lck"));

  // Four bytes too many: refused after the callback has run but before anything is written.
  EXPECT_EQ(Edit(d, [](ExitInfoRecord& r) { r.bytes += "more"; }), kErrIllegalFunctionCall);
  EXPECT_EQ(Read("REAL.BBS"), expected);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ExitInfoTest,
                         ::testing::Values(kExitInfoLengthRemoteAccess, kExitInfoLengthQuickBbs));

TEST(ExitInfoRecordTest, AccessorsStayInsideAShortRecord) {
  ExitInfoRecord r;
  // Two bytes hold the field at offset 0 and no other, so the one real read below sits right at
  // the record's end.
  r.bytes = "ab";
  EXPECT_EQ(GetExitField(r, ExitField16::kDailyDownloadLimit), 0);
  SetExitField(r, ExitField16::kDailyDownloadLimit, 5);
  SetLastCallDate(r, "01-01-01");
  SetFlagByte(r, 3, 1);
  EXPECT_EQ(r.bytes, "ab");
  // 'a' is 0x61 and comes first, so it is the low byte, and 'b', 0x62, is the high one.
  EXPECT_EQ(GetExitField(r, ExitField16::kBaud), 0x6261);
  EXPECT_EQ(FlagString(r, 0), "--------");

  r.bytes.assign(kExitInfoLengthQuickBbs, '\0');
  SetLastCallDate(r, "1-1-1");
  EXPECT_EQ(GetLastCallDate(r), "1-1-1   ");
  SetLastCallDate(r, "01-01-2001");
  // Characters past the eighth are dropped, so a four-digit year loses its last two digits.
  EXPECT_EQ(GetLastCallDate(r), "01-01-20");
  EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(kExitInfoLengthQuickBbs));
}

}  // namespace
}  // namespace qelmo

namespace qelmo {
namespace {

// The cases step up to each limit, start on it and go far past it. The INT64_MAX and INT64_MIN
// rows would overflow even a 64-bit sum if the delta were not clamped first.
TEST(ExitInfoRecordTest, SixteenBitArithmeticSaturates) {
  struct Case {
    int16_t start;
    int64_t delta;
    int16_t result;
  } cases[] = {
      {5, 1, 6},           {32766, 1, 32767},       {32767, 1, 32767},          {0, 40000, 32767},
      {-32768, -1, -32768}, {100, -40000, -32768},   {10, INT64_MAX, 32767},     {10, INT64_MIN, -32768},
      {-5, 99999999, 32767},
  };
  for (const Case& c : cases) {
    ExitInfoRecord r;
    r.bytes.assign(kExitInfoLengthQuickBbs, '\0');
    // The start value goes through the record, so each case also covers storing and reading back
    // negative numbers.
    SetExitField(r, ExitField16::kTimeLimit, c.start);
    AddToExitField(r, ExitField16::kTimeLimit, c.delta);
    EXPECT_EQ(GetExitField(r, ExitField16::kTimeLimit), c.result) << c.start << " + " << c.delta;
  }
  EXPECT_EQ(SaturateInt16(40000), 32767);
  EXPECT_EQ(SaturateInt16(-99999999), -32768);
  // Inside the range, so it comes back unchanged.
  EXPECT_EQ(SaturateInt16(-25535), -25535);
}

}  // namespace
}  // namespace qelmo
