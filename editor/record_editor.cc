/*
 * Draws a table's record form and turns the keys that end a field into actions for RecordEditor,
 * which holds the table and the copies. The form is drawn once, then the values are written for
 * each record shown. For each field the editor's loop calls PrepareRecordField, EditRecordField
 * and RecordKeyAction in that order, passing the exit key of the second to the third. Nothing here
 * keeps state between calls: a change reaches the caller through the screen, the copy or next_tab.
 */
#include "editor/record_editor.h"

#include "common/record_reader.h"
#include "common/text_util.h"
#include "editor/edit_field.h"

namespace qelmo {
namespace {

constexpr int kKeyBoxAttr = 31;
constexpr int kKeyHelpAttr = 19;

}  // namespace

void DrawEditingKeysBox(TextScreen& screen) {
  DrawBox(screen, 17, 3, 23, 77, kKeyBoxAttr, 2, 1);
  // Row 17 is also the box's top edge, so the title must follow DrawBox or the border would
  // overwrite it.
  PutText(screen, "[ Editing Keys ]", 17, 32, kKeyBoxAttr);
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

std::string RecordProblem(const Status& status) {
  if (status.line() == 0) return status.reason();
  return status.reason() + " (record " + std::to_string(status.line()) + ")";
}

std::string HelpText(int before, std::string_view text, int after, char fill) {
  return std::string(before, fill) + std::string(text) + std::string(after, fill);
}

std::string PaddedTo(std::string text, std::size_t width) {
  // Longer text comes back uncut. The test also guards the unsigned subtraction: width 3 less size
  // 5 would wrap to a huge count.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

int16_t CopyNumber(std::string_view text) {
  const int32_t n = LeadingNumber(Trim(text));
  // The limits are applied before the cast, which would otherwise wrap: 40000 gives 32767 here,
  // not -25536.
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(n);
}

void DrawRecordForm(Editor& editor, const RecordForm& form) {
  TextScreen& s = editor.screen;
  WriteBackdrop(s);
  DrawEditingKeysBox(s);
  DrawBox(s, form.frame_top, 3, form.frame_bottom, 77, form.frame_attr, form.frame_style, 1);
  PutText(s, form.title, form.title_row, form.title_column, form.frame_attr);
  // Such a form gets its labels, the record number's included, from WriteRecordValues.
  if (form.labels_with_each_record) return;
  for (const RecordField& f : form.fields) {
    PutText(s, f.label, f.label_row, f.label_column, form.label_attr);
  }
  PutText(s, "Record Number: ", form.number_label_row, form.number_label_column, form.label_attr);
}

void WriteRecordValues(Editor& editor, const RecordForm& form, const EditCopies& copies,
                       int number) {
  TextScreen& s = editor.screen;
  // Copies are indexed by field without a check, so there must be at least as many copies as
  // fields.
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    const RecordField& f = form.fields[i];
    if (form.labels_with_each_record) {
      PutText(s, f.label, f.label_row, f.label_column, form.label_attr);
    }
    // A copy shorter than its field (an added record's, until the field is
    // entered) is shown blanked to the field's end, so nothing of the record
    // shown before seems to belong to it.
    const std::string shown = PaddedTo(copies[i], f.width);
    PutText(s, shown, f.value_row, f.value_column, form.value_attr);
    if (!f.suffix.empty()) {
      // The suffix follows the padded text: with width 5 and value column 20, "abc" puts it at
      // column 25. With width 0 it moves with the length of the copy.
      PutText(s, f.suffix, f.value_row, f.value_column + static_cast<int>(shown.size()),
              form.value_attr);
    }
  }
  if (form.labels_with_each_record) {
    PutText(s, "Record Number: ", form.number_label_row, form.number_label_column,
            form.label_attr);
  }
  // The blank wipes a digit left by the number shown before, as when going from 10 to 9.
  PutText(s, NumberText(number) + " ", form.number_row, form.number_column, form.value_attr);
}

void PrepareRecordField(Editor& editor, const RecordForm& form, int tab, std::string& copy) {
  // Tabs count from 1 and fields from 0; a tab outside 1 to fields.size() would read past the
  // vector.
  const RecordField& f = form.fields[tab - 1];
  copy = PaddedTo(std::move(copy), f.width == 0 ? 1 : f.width);
  PutText(editor.screen, f.help, form.help_row, f.help_column, form.help_attr);
}

int EditRecordField(Editor& editor, const RecordForm& form, int tab, std::string& copy) {
  const RecordField& f = form.fields[tab - 1];
  const int exit =
      EditField(editor, f.allowed, copy, f.value_row, f.value_column, form.edit_attr, 20);
  // This comes before the caller acts on the exit key, so F10 stores the upper-cased copy.
  if (f.upper) UpperCase(copy);
  return exit;
}

RecordKey RecordKeyAction(const RecordForm& form, int tab, int exit, int* next_tab) {
  // Tabs start at 1, so the field count is also the last tab: with 8 fields, Enter on tab 8 leads
  // to 1.
  const int last = static_cast<int>(form.fields.size());
  if (exit == exit_key::kUp) {
    *next_tab = form.up_targets[tab - 1];
  } else if (exit == exit_key::F(3)) {
    return RecordKey::kBack;
  } else if (exit == exit_key::F(4)) {
    return RecordKey::kForward;
  } else if (exit == exit_key::F(6)) {
    return RecordKey::kDelete;
  } else if (exit == exit_key::F(7)) {
    return RecordKey::kAdd;
  } else if (exit == exit_key::F(8)) {
    return RecordKey::kLeave;
  } else if (exit == exit_key::F(9)) {
    return RecordKey::kFirstRecord;
  } else if (exit == exit_key::F(10)) {
    return RecordKey::kSave;
  } else if (exit == exit_key::kPgUp) {
    *next_tab = 1;
  } else if (exit == exit_key::kPgDn) {
    *next_tab = form.pgdn_tab;
  } else {
    *next_tab = tab == last ? 1 : tab + 1;
  }
  // Only the branches that set *next_tab get here; the record actions have returned above.
  return RecordKey::kField;
}

}  // namespace qelmo
