// The record editor behind the protocol and area table editors: one table
// file, one record at a time in a framed form above the editing keys box.
// Fields edit text copies of the shown record; the copies reach the table
// only with F10 (or a table's after_field hook). F3/F4 page (wrapping) and
// F9 shows record 1, dropping the copies; F6 deletes the shown record and
// F10 saves, each writing the file at once; F7 adds a record; F8 leaves.
//
// A missing file is replaced by the table's one-line default and Run returns
// (the caller goes back to the main menu); so is a damaged one, once a copy
// of it is kept beside it (KeepDamaged, whose lines the screen shows under
// the message). A file that cannot be read, or whose copy cannot be
// written, is left alone with a notice. Records beyond max_records are
// dropped with one notice, a copy of the whole file kept. F7 at the limit and F6 on an
// empty table sound the error chirp. A save or delete that cannot be written
// leaves the file as it was and keeps the form and the edits.
#ifndef QELMO_EDITOR_RECORD_EDITOR_H_
#define QELMO_EDITOR_RECORD_EDITOR_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"
#include "editor/editor_console.h"
#include "editor/editor_files.h"
#include "editor/notice.h"

namespace qelmo {

// The editing keys box under the protocol and area forms.
void DrawEditingKeysBox(TextScreen& screen);

struct RecordField {
  std::string_view label;
  int label_row, label_column, value_row, value_column;
  // The copy is shown padded to this many cells and padded to it when the
  // field is entered; 0 leaves it as it is (one cell at least on entry).
  std::size_t width;
  std::string_view allowed;  // EditField's set; empty: any character
  bool upper;                // the copy upper-cased when the field is left
  std::string help;          // as written, blanks included
  int help_column;
  std::string_view suffix;   // written after the shown value
};

// The form of one table: its screen and where the keys lead.
struct RecordForm {
  std::string_view file_name;    // "protocol.qx"
  std::string_view notice_name;  // "Protocol.qx", in the too-many-records notice
  int max_records;
  std::string_view missing_message;
  std::string_view missing_contents;  // the one-line default

  int frame_top, frame_bottom, frame_attr, frame_style;
  std::string_view title;
  int title_row, title_column;
  int label_attr, value_attr, edit_attr;
  int help_row, help_attr;
  int number_label_row, number_label_column, number_row, number_column;
  // Labels written with every record shown, or once when the form opens.
  bool labels_with_each_record;

  std::vector<RecordField> fields;  // in tab order
  std::vector<int> up_targets;      // the tab Up leads to, per tab
  int pgdn_tab;
};

// The shown record's copies, one per field in tab order.
using EditCopies = std::vector<std::string>;

// A help text between runs of `fill`: blanks, or on a frame's border its
// line character.
std::string HelpText(int before, std::string_view text, int after, char fill = ' ');

// `text` with blanks appended up to `width`.
std::string PaddedTo(std::string text, std::size_t width);

// The number in a copy (blanks ignored, 0 when there is none), held to the
// 16-bit range of the table's integer items.
int16_t CopyNumber(std::string_view text);

// The form opened: backdrop, editing keys box, frame and title, and the
// labels when they are written once.
void DrawRecordForm(Editor& editor, const RecordForm& form);

// The copies and the record number on the form (labels too when the form
// writes them with each record).
void WriteRecordValues(Editor& editor, const RecordForm& form, const EditCopies& copies,
                       int number);

// A field about to be edited: its copy padded, its help shown.
void PrepareRecordField(Editor& editor, const RecordForm& form, int tab, std::string& copy);

// One field edited with EditField, then upper-cased where the field says so;
// returns the exit key index.
int EditRecordField(Editor& editor, const RecordForm& form, int tab, std::string& copy);

// What an exit key asks of the record editor.
enum class RecordKey { kField, kBack, kForward, kDelete, kAdd, kLeave, kFirstRecord, kSave };

// The action of exit key `exit` on field `tab`. For kField, *next_tab is set
// to the field to edit next (Enter and the other exit keys: the next field,
// wrapping; Up: the form's up target; PgUp: the first field; PgDn: pgdn_tab);
// it is left alone otherwise.
RecordKey RecordKeyAction(const RecordForm& form, int tab, int exit, int* next_tab);

// How a table's reader found it damaged, for the sysop: "record cut short
// by the end of the file (record 3)".
std::string RecordProblem(const Status& status);

// What the editor works on; a table's hooks see and change it.
template <typename Record>
struct RecordSession {
  explicit RecordSession(Editor& e) : editor(e) {}
  Editor& editor;
  std::vector<Record> table;
  int current = 1;
  EditCopies copies;
  EditCopies shown;    // the copies as the record was shown (or last saved)
  bool added = false;  // the shown record was made with F7 and not saved yet
  Record empty;        // the record shown while the table is empty

  int Count() const { return static_cast<int>(table.size()); }
  Record& Current() { return table.empty() ? empty : table[current - 1]; }
};

// One table's records: the file's reader and writer and how a record
// becomes copies and back.
template <typename Record>
struct RecordType {
  const RecordForm* form;
  Status (*read)(std::string_view contents, std::vector<Record>* records);
  std::string (*write)(const std::vector<Record>& records);
  EditCopies (*copies_of)(const Record& record);
  // F10: the session's copies into `record`.
  void (*store)(const RecordSession<Record>& session, Record& record);
  // The records F10 writes; null: all of them (F6 always writes all).
  bool (*saved)(const Record& record) = nullptr;
  Record added;  // what F7 appends
  // What F7 shows, when not the copies of `added`.
  std::optional<EditCopies> added_copies;
  std::optional<Record> starter;  // what an empty file gets
  // After F10 the stored record is shown afresh; otherwise the copies stay
  // as typed.
  bool show_after_save = false;
  void (*before_field)(RecordSession<Record>& session, int tab) = nullptr;
  void (*after_field)(RecordSession<Record>& session, int tab) = nullptr;
};

template <typename Record>
class RecordEditor {
 public:
  RecordEditor(Editor& editor, const RecordType<Record>& type)
      : type_(type), form_(*type.form), s_(editor) {}

  void Run() {
    DrawRecordForm(s_.editor, form_);
    std::vector<Record> records;
    std::string contents;
    bool exists = false;
    if (const Status rc = LoadEditorFile(form_.file_name, &contents, &exists); !rc.ok()) {
      // There but unreadable: deleting it would lose what nobody has read.
      const std::string why = DosErrorText(rc.dos_code());
      ShowNoticeLines(s_.editor, {"Could not read " + std::string(form_.file_name) + ": " + why + ".",
                             "Nothing was changed on disk."});
      return;
    }
    if (!exists) {
      RecreateTable(s_.editor, form_.missing_message, form_.file_name, form_.missing_contents);
      return;
    }
    if (const Status read = type_.read(contents, &records); !read.ok()) {
      // The sysop's file is kept before the new one replaces it.
      const std::vector<std::string> notes =
          KeepDamaged(s_.editor, form_.file_name, contents, RecordProblem(read));
      if (notes.empty()) return;
      RecreateTable(s_.editor, form_.missing_message, form_.file_name, form_.missing_contents, notes);
      return;
    }
    if (records.size() > static_cast<std::size_t>(form_.max_records)) {
      // A save writes only what the table keeps: the rest stays in a copy.
      std::vector<std::string> lines = {std::string(form_.notice_name) + " holds " +
                                        std::to_string(records.size()) + " records; only the first " +
                                        std::to_string(form_.max_records) + " are kept."};
      const std::vector<std::string> kept =
          KeepDamaged(s_.editor, form_.file_name, contents, "more records than the editor keeps");
      if (kept.empty()) return;
      lines.push_back(kept.back());
      ShowNoticeLines(s_.editor, lines);
      records.resize(form_.max_records);
    }
    s_.table = std::move(records);
    if (s_.table.empty() && type_.starter) {
      s_.table.push_back(*type_.starter);
      Save(s_.table);
    }
    s_.current = 1;
    Show();
    EditLoop();
  }

 private:
  // The file whole; false when it is missing or faulty.
  bool Read(std::vector<Record>* records) const {
    std::string contents;
    bool exists = false;
    if (!LoadEditorFile(form_.file_name, &contents, &exists).ok() || !exists) return false;
    return type_.read(contents, records).ok();
  }

  bool Save(const std::vector<Record>& records) {
    return SaveOrNotify(s_.editor, form_.file_name, type_.write(records));
  }

  void Show() {
    s_.empty = Record();
    s_.copies = type_.copies_of(s_.Current());
    ShowCopies(false);
  }

  void ShowCopies(bool added) {
    s_.shown = s_.copies;
    s_.added = added;
    WriteRecordValues(s_.editor, form_, s_.copies, s_.current);
    tab_ = 1;
  }

  void EditLoop() {
    for (;;) {
      PrepareRecordField(s_.editor, form_, tab_, s_.copies[tab_ - 1]);
      if (type_.before_field) type_.before_field(s_, tab_);
      const int exit = EditRecordField(s_.editor, form_, tab_, s_.copies[tab_ - 1]);
      if (type_.after_field) type_.after_field(s_, tab_);
      switch (RecordKeyAction(form_, tab_, exit, &tab_)) {
        case RecordKey::kField:
          break;
        case RecordKey::kBack:
          if (s_.Count() > 0) s_.current = s_.current == 1 ? s_.Count() : s_.current - 1;
          Show();
          break;
        case RecordKey::kForward:
          if (s_.Count() > 0) s_.current = s_.current >= s_.Count() ? 1 : s_.current + 1;
          Show();
          break;
        case RecordKey::kDelete:
          Delete();
          break;
        case RecordKey::kAdd:
          Add();
          break;
        case RecordKey::kLeave:
          ClearScreen(s_.editor.screen);
          return;
        case RecordKey::kFirstRecord:
          s_.current = 1;
          Show();
          break;
        case RecordKey::kSave:
          SaveShown();
          break;
      }
    }
  }

  void SaveShown() {
    type_.store(s_, s_.Current());
    if (type_.saved) {
      std::vector<Record> written;
      for (const Record& record : s_.table) {
        if (type_.saved(record)) written.push_back(record);
      }
      Save(written);
    } else {
      Save(s_.table);
    }
    if (type_.show_after_save) {
      Show();
    } else {
      ShowCopies(false);
    }
  }

  void Delete() {
    if (s_.table.empty()) {
      ErrorChirp(s_.editor);
      return;
    }
    std::vector<Record> rest = s_.table;
    rest.erase(rest.begin() + (s_.current - 1));
    if (!Save(rest)) return;
    s_.current = s_.current > 1 ? s_.current - 1 : 1;
    s_.table = std::move(rest);
    // The table is what the file now holds.
    std::vector<Record> reread;
    if (Read(&reread)) s_.table = std::move(reread);
    if (s_.current > s_.Count()) s_.current = s_.Count() > 0 ? s_.Count() : 1;
    Show();
  }

  void Add() {
    if (s_.Count() >= form_.max_records) {
      ErrorChirp(s_.editor);
      return;
    }
    s_.table.push_back(type_.added);
    s_.current = s_.Count();
    if (type_.added_copies) {
      s_.copies = *type_.added_copies;
      ShowCopies(true);
    } else {
      Show();
    }
  }

  const RecordType<Record>& type_;
  const RecordForm& form_;
  RecordSession<Record> s_;
  int tab_ = 1;
};

}  // namespace qelmo

#endif  // QELMO_EDITOR_RECORD_EDITOR_H_
