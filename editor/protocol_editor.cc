#include "editor/protocol_editor.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/protocol_table.h"
#include "common/record_reader.h"
#include "common/text_util.h"
#include "editor/edit_field.h"
#include "editor/editor_files.h"
#include "editor/notice.h"

namespace qelmo {
namespace {

constexpr std::string_view kFileName = "protocol.qx";
constexpr int kLabelAttr = 31;
constexpr int kValueAttr = 30;
constexpr int kFrameAttr = 27;
constexpr int kKeyHelpAttr = 19;

constexpr int kDirectionTab = 1;
constexpr int kKeyTab = 2;
constexpr int kCommandTab = 5;
constexpr int kResultTypeTab = 6;
constexpr int kLastTab = 7;

struct Copies {
  std::string direction, key, description, files, command, result_type, efficiency;
};

std::string Padded(std::string value, std::size_t width) {
  if (value.size() < width) value.append(width - value.size(), ' ');
  return value;
}

Copies MakeCopies(const ProtocolRecord& r) {
  // One-character items shown as loaded; an empty one gets one cell to type in.
  return {Padded(r.kind, 1),
          Padded(r.key, 1),
          Padded(r.description, 25),
          Padded(IntToText(r.batch_limit), 3),
          Padded(r.command, 61),
          Padded(r.result_type, 1),
          Padded(IntToText(r.efficiency), 2)};
}

int16_t NumberOf(const std::string& text) {
  int32_t n = LeadingNumber(Trim(text));
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(n);
}

std::string Runs(int before, std::string_view text, int after) {
  return std::string(before, '\xCD') + std::string(text) + std::string(after, '\xCD');
}

struct Field {
  std::string_view label;
  int label_row, label_column, value_row, value_column;
  std::string_view allowed;
  int help_column;
  std::string help;
};

const Field& FieldOf(int tab) {
  static const Field kFields[kLastTab] = {
      {"<D>ownload or <U>pload Command: ", 4, 5, 4, 37, "DUdu", 10,
       "[ Enter Either a 'D' for Download Command or a 'U' for upload ]"},
      {"Keypress to Activate Protocol: ", 6, 5, 6, 36, "", 10,
       Runs(5, "[ Enter The Menu Keypress to Activate This Protocol ]", 5)},
      {"Protocol Description: ", 8, 5, 8, 27, "", 14,
       Runs(10, "[ Enter Menu Protocol Description ]", 10)},
      {"Number of Files Allowed with Protocol: ", 10, 5, 10, 44, "0123456789", 13,
       Runs(1, "[ Enter Number of files allowed in a batch Transfer ]", 2)},
      {"Command: ", 12, 5, 12, 14, "", 13,
       Runs(0, "[ Enter the complete Transfer String for this Protocol ]", 7)},
      {"Errorlevel Type: ", 4, 45, 4, 62, "OEDoed", 9,
       Runs(9, "[ Enter <E>rrorlevel or <D>SZ.LOG or <O>ther ]", 11)},
      {"Efficiency : ", 5, 45, 5, 58, "1234567890", 9,
       Runs(8, "[ Enter <O>ther Protocol Type Efficiency Rating ]", 11)},
  };
  return kFields[tab - 1];
}

std::string& CopyOf(Copies& c, int tab) {
  switch (tab) {
    case 1: return c.direction;
    case 2: return c.key;
    case 3: return c.description;
    case 4: return c.files;
    case 5: return c.command;
    case 6: return c.result_type;
    default: return c.efficiency;
  }
}

class ProtocolEditor {
 public:
  explicit ProtocolEditor(Editor& editor) : editor_(editor) {}

  void Run() {
    TextScreen& s = editor_.screen;
    WriteBackdrop(s);
    DrawEditingKeysBox(s);
    DrawBox(s, 2, 3, 14, 77, kFrameAttr, 1, 1);
    PutText(s, "[ Protocol Configuration File ]", 2, 25, kFrameAttr);
    if (!Load()) {
      MissingFile();
      return;
    }
    if (table_.size() > static_cast<std::size_t>(kMaxProtocolRecords)) {
      ShowNotice(editor_, "Protocol.qx holds " + std::to_string(table_.size()) +
                              " records; only the first " + std::to_string(kMaxProtocolRecords) +
                              " are kept.");
      table_.resize(kMaxProtocolRecords);
    }
    if (table_.empty()) {
      table_.push_back({"U", "Z", "Utilities", 10, "Dsz rz", "D", 0});
      Save(table_);
    }
    current_ = 1;
    Show();
    EditLoop();
  }

 private:
  // Reads protocol.qx into table_; false when it is missing or faulty.
  bool Load() {
    std::string contents;
    bool exists = false;
    if (LoadEditorFile(kFileName, &contents, &exists) != 0 || !exists) return false;
    std::vector<ProtocolRecord> records;
    if (!ReadProtocolRecords(contents, &records).ok()) return false;
    table_ = std::move(records);
    return true;
  }

  void MissingFile() {
    RecreateTable(editor_,
                  "Protocol.qx missing or corrupted..Creating new file...Hit any key to continue",
                  kFileName, "\"D\",\"Z\",\"Zmodem\",10,\"DSZ SZ\",\"D\",0\r\n");
  }

  // Writes `records` as the whole file; tells the sysop when it cannot.
  bool Save(const std::vector<ProtocolRecord>& records) {
    return SaveOrNotify(editor_, kFileName, WriteProtocolRecords(records));
  }

  int Count() const { return static_cast<int>(table_.size()); }

  // The shown record; an empty stand-in while the table is empty.
  ProtocolRecord& Current() { return table_.empty() ? empty_ : table_[current_ - 1]; }

  std::string KeyList() const {
    std::string list;
    for (const ProtocolRecord& r : table_) {
      if (r.kind == copies_.direction) list += r.key;
    }
    return list + "A";
  }

  void Show() {
    empty_ = ProtocolRecord();
    copies_ = MakeCopies(Current());
    TextScreen& s = editor_.screen;
    for (int tab = 1; tab <= kLastTab; ++tab) {
      const Field& f = FieldOf(tab);
      PutText(s, f.label, f.label_row, f.label_column, kLabelAttr);
      PutText(s, CopyOf(copies_, tab), f.value_row, f.value_column, kValueAttr);
    }
    PutText(s, " %", 5, 58 + static_cast<int>(copies_.efficiency.size()), kValueAttr);
    PutText(s, "Record Number: ", 3, 58, kLabelAttr);
    PutText(s, NumberText(current_) + " ", 3, 72, kValueAttr);
    tab_ = 1;
  }

  void EditLoop() {
    for (;;) {
      const Field& f = FieldOf(tab_);
      TextScreen& s = editor_.screen;
      PutText(s, f.help, 14, f.help_column, kFrameAttr);
      if (tab_ == kKeyTab) {
        PutText(s, "Keys Used: ", 6, 39, kFrameAttr);
        PutText(s, KeyList(), 6, 50, kValueAttr);
      }
      std::string& copy = CopyOf(copies_, tab_);
      const int exit =
          EditField(editor_, f.allowed, copy, f.value_row, f.value_column, MakeAttr(3, 0), 0, 20);
      if (tab_ == kDirectionTab) UpperCase(copy);
      if (tab_ == kKeyTab) {
        UpperCase(copy);
        Current().key = copy;
        PutText(s, "Keys in Use: ", 6, 40, kFrameAttr);
        PutText(s, KeyList(), 6, 53, kValueAttr);
      }
      if (tab_ == kResultTypeTab && copy == "E") copies_.files = "1";

      if (exit == exit_key::kUp) {
        tab_ = tab_ == 1 ? kResultTypeTab : tab_ - 1;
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
        ClearScreen(s);
        return;
      } else if (exit == exit_key::F(9)) {
        current_ = 1;
        Show();
      } else if (exit == exit_key::F(10)) {
        StoreCopies();
        Save(table_);
        Show();
      } else if (exit == exit_key::kPgUp) {
        tab_ = 1;
      } else if (exit == exit_key::kPgDn) {
        tab_ = kCommandTab;
      } else {
        tab_ = tab_ == kLastTab ? 1 : tab_ + 1;
      }
    }
  }

  void StoreCopies() {
    ProtocolRecord& r = Current();
    r.kind = copies_.direction;
    r.key = copies_.key;
    r.description = copies_.description;
    r.batch_limit = NumberOf(copies_.files);
    r.command = copies_.command;
    r.result_type = copies_.result_type;
    r.efficiency = NumberOf(copies_.efficiency);
  }

  void Delete() {
    if (table_.empty()) {
      ErrorChirp(editor_);
      return;
    }
    std::vector<ProtocolRecord> rest = table_;
    rest.erase(rest.begin() + (current_ - 1));
    if (!Save(rest)) return;
    current_ = current_ > 1 ? current_ - 1 : 1;
    table_ = std::move(rest);
    // The table is what the file now holds.
    std::vector<ProtocolRecord> reread;
    std::string contents;
    bool exists = false;
    if (LoadEditorFile(kFileName, &contents, &exists) == 0 && exists &&
        ReadProtocolRecords(contents, &reread).ok()) {
      table_ = std::move(reread);
    }
    if (current_ > Count()) current_ = Count() > 0 ? Count() : 1;
    Show();
  }

  void Add() {
    if (Count() >= kMaxProtocolRecords) {
      ErrorChirp(editor_);
      return;
    }
    table_.push_back({" ", " ", " ", 1, " ", " ", 0});
    current_ = Count();
    Show();
  }

  Editor& editor_;
  std::vector<ProtocolRecord> table_;
  ProtocolRecord empty_;
  Copies copies_;
  int current_ = 1;
  int tab_ = 1;
};

}  // namespace

void DrawEditingKeysBox(TextScreen& screen) {
  DrawBox(screen, 17, 3, 23, 77, kLabelAttr, 2, 1);
  PutText(screen, "[ Editing Keys ]", 17, 32, kLabelAttr);
  PutText(screen, "[F6] - Del Record       [F7] - Add Record", 18, 20, kKeyHelpAttr);
  PutText(screen, "[F8] - Quit           [F9] - Abort Edit           [F10] - Save", 19, 10,
          kKeyHelpAttr);
  PutText(screen, "[F3] - Page back one record   [F4] - Page forward one record", 20, 12,
          kKeyHelpAttr);
  PutText(screen, "[Enter] - Advances a field.   [PgDn] - Jump to last field", 21, 13,
          kKeyHelpAttr);
  PutText(screen, "[PgUp] - Jump to first field  [Arrow Keys] Advance or back up one field", 22,
          6, kKeyHelpAttr);
}

void RunProtocolEditor(Editor& editor) { ProtocolEditor(editor).Run(); }

}  // namespace qelmo
