#include "editor/area_editor.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/area_table.h"
#include "common/record_reader.h"
#include "common/text_util.h"
#include "editor/edit_field.h"
#include "editor/editor_files.h"
#include "editor/notice.h"
#include "editor/protocol_editor.h"

namespace qelmo {
namespace {

constexpr std::string_view kFileName = "flsearch.qx";
constexpr int kLabelAttr = 79;
constexpr int kValueAttr = 78;
constexpr int kHelpAttr = 77;

constexpr int kPathTab = 1;
constexpr int kNameTab = 2;
constexpr int kFreeTab = 3;
constexpr int kSecurityTab = 4;
constexpr int kFlagTab = 5;
constexpr int kLastTab = 5;

struct Copies {
  std::string path, name, free, security, flag;
};

void PadTo(std::string& value, std::size_t width) {
  if (value.size() < width) value.append(width - value.size(), ' ');
}

struct Field {
  std::string_view label;
  int label_row, label_column, value_row, value_column;
  std::size_t width;  // 0: as loaded
  std::string_view allowed;
  std::string_view help;
  int spaces_before, spaces_after;
};

constexpr Field kFields[kLastTab] = {
    {"Path: ", 5, 5, 5, 11, 35, "", "Enter Full Path to D/L Area", 15, 15},
    {"Area: ", 7, 5, 7, 11, kMaxAreaNameLength, "",
     "Enter Area Name for D/L Menu (31 chars; 3 col shows 20)", 0, 3},
    {"Free Area: ", 9, 5, 9, 16, 0, "YNyn",
     "Enter Y or N to make this area exempt from Ratio Check)    ", 0, 0},
    {"Security: ", 5, 55, 5, 65, 5, "0123456789", "Enter Security Level For this Area", 12, 13},
    {"Flag: ", 7, 55, 7, 61, 2, "abcdxABCDX12345678",
     "Enter Flag For This Area (Example: A1) XX=No Flag Needed", 0, 0},
};

std::string& CopyOf(Copies& c, int tab) {
  switch (tab) {
    case kPathTab: return c.path;
    case kNameTab: return c.name;
    case kFreeTab: return c.free;
    case kSecurityTab: return c.security;
    default: return c.flag;
  }
}

int16_t NumberOf(const std::string& text) {
  int32_t n = LeadingNumber(Trim(text));
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(n);
}

class AreaEditor {
 public:
  explicit AreaEditor(Editor& editor) : editor_(editor) {}

  void Run() {
    TextScreen& s = editor_.screen;
    WriteBackdrop(s);
    DrawEditingKeysBox(s);
    DrawBox(s, 3, 3, 13, 77, kValueAttr, 2, 1);
    PutText(s, "[ File Configuration Menu ]", 3, 26, kValueAttr);
    for (const Field& f : kFields) PutText(s, f.label, f.label_row, f.label_column, kLabelAttr);
    PutText(s, "Record Number: ", 12, 55, kLabelAttr);
    std::vector<AreaRecord> records;
    if (!Read(&records)) {
      MissingFile();
      return;
    }
    if (records.size() > static_cast<std::size_t>(kMaxAreaRecords)) {
      ShowNotice(editor_, "Flsearch.qx holds " + std::to_string(records.size()) +
                              " records; only the first " + std::to_string(kMaxAreaRecords) +
                              " are kept.");
      records.resize(kMaxAreaRecords);
    }
    table_ = std::move(records);
    current_ = 1;
    Show();
    EditLoop();
  }

 private:
  // Reads flsearch.qx whole; false when it is missing or faulty.
  static bool Read(std::vector<AreaRecord>* records) {
    std::string contents;
    bool exists = false;
    if (LoadEditorFile(kFileName, &contents, &exists) != 0 || !exists) return false;
    return ReadAreaRecords(contents, records).ok();
  }

  void MissingFile() {
    RecreateTable(editor_,
                  "Flsearch.qx Missing or corrupted...Creating new file...Hit any key to continue",
                  kFileName, "\"c:\\dl\\util\",\"Utilities\",10,\"XX\",\"N\"\r\n");
  }

  bool Save(const std::vector<AreaRecord>& records) {
    return SaveOrNotify(editor_, kFileName, WriteAreaRecords(records));
  }

  int Count() const { return static_cast<int>(table_.size()); }
  AreaRecord& Current() { return table_.empty() ? empty_ : table_[current_ - 1]; }

  void WriteValues() {
    TextScreen& s = editor_.screen;
    for (int tab = 1; tab <= kLastTab; ++tab) {
      const Field& f = kFields[tab - 1];
      std::string shown = CopyOf(copies_, tab);
      // An added record's copies are short until their fields are entered;
      // blank the rest of the field so nothing of the record shown before
      // seems to belong to it.
      PadTo(shown, f.width);
      PutText(s, shown, f.value_row, f.value_column, kValueAttr);
    }
    PutText(s, NumberText(current_) + " ", 12, 70, kValueAttr);
  }

  void Show() {
    empty_ = AreaRecord();
    const AreaRecord& r = Current();
    // The name field shows what fits; the rest stays in the record.
    copies_ = {r.path, r.name.substr(0, kMaxAreaNameLength), r.ratio_free, IntToText(r.security), r.flag};
    PadTo(copies_.path, 35);
    PadTo(copies_.name, kMaxAreaNameLength);
    PadTo(copies_.security, 5);
    PadTo(copies_.flag, 2);
    PadTo(copies_.free, 1);  // shown as loaded; an empty one gets one cell
    shown_ = copies_;
    added_ = false;
    WriteValues();
    tab_ = 1;
  }

  void EditLoop() {
    for (;;) {
      const Field& f = kFields[tab_ - 1];
      std::string& copy = CopyOf(copies_, tab_);
      PadTo(copy, f.width == 0 ? 1 : f.width);
      PutText(editor_.screen,
              std::string(f.spaces_before, ' ') + std::string(f.help) +
                  std::string(f.spaces_after, ' '),
              10, 11, kHelpAttr);
      const int exit =
          EditField(editor_, f.allowed, copy, f.value_row, f.value_column, MakeAttr(1, 15), 0, 20);
      if (tab_ == kFreeTab || tab_ == kFlagTab) UpperCase(copy);

      if (exit == exit_key::kUp) {
        static constexpr int kUpTarget[kLastTab + 1] = {0, 1, 1, 2, 2, 4};
        tab_ = kUpTarget[tab_];
      } else if (exit == exit_key::F(3)) {
        if (Count() > 0) current_ = current_ == 1 ? Count() : current_ - 1;
        Show();
      } else if (exit == exit_key::F(4)) {
        if (Count() > 0) current_ = current_ >= Count() ? 1 : current_ + 1;
        Show();
      } else if (exit == exit_key::F(6)) {
        Delete();
      } else if (exit == exit_key::F(7)) {
        Add();
      } else if (exit == exit_key::F(8)) {
        ClearScreen(editor_.screen);
        return;
      } else if (exit == exit_key::F(9)) {
        current_ = 1;
        Show();
      } else if (exit == exit_key::F(10)) {
        SaveTable();
      } else if (exit == exit_key::kPgUp) {
        tab_ = 1;
      } else if (exit == exit_key::kPgDn) {
        tab_ = kFlagTab;
      } else {
        tab_ = tab_ == kLastTab ? 1 : tab_ + 1;
      }
    }
  }

  // A loaded record's field that reads as it was shown keeps the record's
  // value; an added record takes its copies as they stand.
  void SaveTable() {
    AreaRecord& r = Current();
    const auto changed = [this](const std::string& copy, const std::string& shown) {
      return added_ || TrimRight(copy) != TrimRight(shown);
    };
    if (changed(copies_.path, shown_.path)) r.path = copies_.path;
    if (changed(copies_.name, shown_.name)) r.name = copies_.name;
    if (changed(copies_.free, shown_.free)) r.ratio_free = copies_.free;
    if (changed(copies_.security, shown_.security)) r.security = NumberOf(copies_.security);
    if (changed(copies_.flag, shown_.flag)) r.flag = copies_.flag;
    shown_ = copies_;
    added_ = false;
    std::vector<AreaRecord> written;
    for (const AreaRecord& record : table_) {
      if (!record.path.empty()) written.push_back(record);
    }
    Save(written);
    WriteValues();
    tab_ = 1;
  }

  void Delete() {
    if (table_.empty()) {
      ErrorChirp(editor_);
      return;
    }
    std::vector<AreaRecord> rest = table_;
    rest.erase(rest.begin() + (current_ - 1));
    if (!Save(rest)) return;
    current_ = current_ > 1 ? current_ - 1 : 1;
    table_ = std::move(rest);
    std::vector<AreaRecord> reread;
    if (Read(&reread)) table_ = std::move(reread);
    if (current_ > Count()) current_ = Count() > 0 ? Count() : 1;
    Show();
  }

  void Add() {
    if (Count() >= kMaxAreaRecords) {
      ErrorChirp(editor_);
      return;
    }
    table_.emplace_back();
    current_ = Count();
    copies_ = {" ", " ", "N", "5", "XX"};
    added_ = true;
    WriteValues();
    tab_ = 1;
  }

  Editor& editor_;
  std::vector<AreaRecord> table_;
  AreaRecord empty_;
  Copies copies_;
  Copies shown_;        // the copies as the record was shown (or last saved)
  bool added_ = false;  // the shown record was made with F7 and not saved yet
  int current_ = 1;
  int tab_ = 1;
};

}  // namespace

void RunAreaEditor(Editor& editor) { AreaEditor(editor).Run(); }

}  // namespace qelmo
