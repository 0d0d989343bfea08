// The record editor on a small table of its own (two text fields per
// record, "a,b" lines, at most three records), driven by scripted keys; the
// file is read back after each run.
#include "editor/record_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "editor/editor_keys.h"
#include "editor/editor_test_util.h"

namespace qelmo {
namespace {

struct Item {
  std::string a, b;
};

Status ReadItems(std::string_view contents, std::vector<Item>* items) {
  items->clear();
  std::istringstream in{std::string(contents)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return Status::Error("no comma", 0);
    items->push_back({line.substr(0, comma), line.substr(comma + 1)});
  }
  return Status::Ok();
}

std::string WriteItems(const std::vector<Item>& items) {
  std::string out;
  for (const Item& i : items) out += TrimRight(i.a) + "," + TrimRight(i.b) + "\r\n";
  return out;
}

constexpr int kRowA = 4, kRowB = 6, kColumn = 10;

class RecordEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/record_editor_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/items.qx";
    form_ = {file_, "Items.qx", 3, "Items.qx missing", "first,one\r\n",
             2, 14, 27, 1, "[ Items ]", 2, 25,
             31, 30, 3, 14, 27,
             3, 58, 3, 72, true,
             {{"A: ", kRowA, 5, kRowA, kColumn, 5, "", true, "help a", 10, ""},
              {"B: ", kRowB, 5, kRowB, kColumn, 5, "", false, "help b", 10, ""}},
             {2, 1},
             2};
    type_.form = &form_;
    type_.read = ReadItems;
    type_.write = WriteItems;
    type_.copies_of = [](const Item& i) { return EditCopies{i.a, i.b}; };
    type_.store = [](const RecordSession<Item>& s, Item& i) { i = {s.copies[0], s.copies[1]}; };
    type_.added = {"new", ""};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteFile(const std::string& contents) { std::ofstream(file_, std::ios::binary) << contents; }
  std::string ReadFile() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Runs the editor over `keys` (F8 appended) on a fresh console.
  void Run(std::vector<int> keys) {
    keys.push_back(key::F(8));
    console_ = ScriptedConsole(keys);
    Editor editor;
    editor.console = &console_;
    RecordEditor<Item>(editor, type_).Run();
    EXPECT_TRUE(console_.done());
  }
  // What field A showed at the n-th key read (0-based).
  std::string ShownA(std::size_t n) const { return ScreenText(console_.seen().at(n), kRowA, kColumn, 5); }
  std::string ShownNumber(std::size_t n) const { return ScreenText(console_.seen().at(n), 3, 72, 3); }

  std::string dir_, file_;
  RecordForm form_;
  RecordType<Item> type_;
  ScriptedConsole console_;
};

TEST_F(RecordEditorTest, PagingWrapsAndDropsEditsWhileF10StoresThem) {
  WriteFile("one,x\r\ntwo,y\r\nthree,z\r\n");
  // F3 from record 1 wraps to 3; "Q" typed there is dropped by paging away
  // (F4 wraps to 1) and back (F3); "w" typed on record 1 is stored by F10,
  // the field upper-cased.
  Run({key::F(3), 'Q', key::F(4), key::F(3), key::F(4), 'w', key::F(10)});
  EXPECT_EQ(ShownNumber(1), " 3 ");
  EXPECT_EQ(ShownA(1), "three");
  EXPECT_EQ(ShownA(2), "Qhree");
  EXPECT_EQ(ShownNumber(3), " 1 ");
  EXPECT_EQ(ShownNumber(4), " 3 ");
  EXPECT_EQ(ShownA(4), "three");
  EXPECT_EQ(ReadFile(), "WNE,x\r\ntwo,y\r\nthree,z\r\n");
}

TEST_F(RecordEditorTest, DeleteIsOnDiskAtOnceAndShowsTheRecordBefore) {
  WriteFile("one,x\r\ntwo,y\r\nthree,z\r\n");
  Run({key::F(4), key::F(6)});
  EXPECT_EQ(ReadFile(), "one,x\r\nthree,z\r\n");
  EXPECT_EQ(ShownNumber(2), " 1 ");
  EXPECT_EQ(ShownA(2), "one  ");
}

TEST_F(RecordEditorTest, LimitsAndEmptyTable) {
  // Four records: the sysop is told once (a key), three are kept and the
  // whole file is copied first; F7 at the limit only chirps; F10 writes the
  // three (the shown one upper-cased).
  WriteFile("a,1\r\nb,2\r\nc,3\r\nd,4\r\n");
  Run({' ', key::F(7), key::F(10)});
  EXPECT_EQ(ReadFile(), "A,1\r\nb,2\r\nc,3\r\n");
  EXPECT_EQ(console_.chirps(), 2);  // the notice's and F7's
  std::ifstream copy(dir_ + "/items.bad", std::ios::binary);
  std::stringstream kept;
  kept << copy.rdbuf();
  EXPECT_EQ(kept.str(), "a,1\r\nb,2\r\nc,3\r\nd,4\r\n");
  std::string notice;
  for (int row = 1; row <= kScreenRows; ++row) notice += ScreenText(console_.seen().at(0), row, 1, kScreenColumns);
  EXPECT_NE(notice.find("Items.qx holds 4 records; only the first 3 are kept."), std::string::npos);
  EXPECT_NE(notice.find("The file as it was is kept as items.bad."), std::string::npos);

  // Deleting down to nothing, then F6 again chirps; F7 adds the new record
  // and F10 writes it.
  WriteFile("a,1\r\n");
  Run({key::F(6), key::F(6), key::F(7), key::F(10)});
  EXPECT_EQ(console_.chirps(), 1);
  EXPECT_EQ(ReadFile(), "NEW,\r\n");
}

TEST_F(RecordEditorTest, FieldOrderUpAndPgDn) {
  WriteFile("one,x\r\n");
  // Enter to B, Enter wraps to A, Up from A goes to B (the form's target),
  // PgUp to A, PgDn to B.
  Run({key::kEnter, key::kEnter, key::kUp, key::kPgUp, key::kPgDn});
  const int rows[] = {kRowA, kRowB, kRowA, kRowB, kRowA, kRowB};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(console_.seen().at(i).cursor_row, rows[i]) << "key " << i;
  }
}

TEST_F(RecordEditorTest, MissingOrFaultyFileIsReplacedByTheDefault) {
  for (bool faulty : {false, true}) {
    if (faulty) WriteFile("no comma here\r\n");
    console_ = ScriptedConsole({' '});
    Editor editor;
    editor.console = &console_;
    RecordEditor<Item>(editor, type_).Run();
    EXPECT_EQ(ReadFile(), "first,one\r\n");
    EXPECT_EQ(ScreenText(console_.seen().at(0), 1, 1, 16), "Items.qx missing");
    std::filesystem::remove(file_);
  }
}

}  // namespace
}  // namespace qelmo
