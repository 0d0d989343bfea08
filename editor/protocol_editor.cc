#include "editor/protocol_editor.h"

#include <string>
#include <string_view>

#include "common/protocol_table.h"
#include "common/text_util.h"
#include "editor/record_editor.h"

namespace qelmo {
namespace {

constexpr int kFrameAttr = 27;
constexpr int kValueAttr = 30;

// Tabs, 1-based, in the order of the field table below.
constexpr int kKeyTab = 2;
constexpr int kFilesTab = 4;
constexpr int kResultTypeTab = 6;
constexpr int kDirectionTab = 1;

// Help texts lie on the frame's bottom border; runs of its line character
// fill out their ends.
std::string OnBorder(int before, std::string_view text, int after) {
  return HelpText(before, text, after, '\xCD');
}

// The copies get their widths when they are made (the one-character items
// as loaded, one cell at least), so the fields pad nothing themselves: the
// batch size stays one cell after result type "E" until the record is shown
// again.
const RecordForm& Form() {
  static const RecordForm kForm = {
      "protocol.qx", "Protocol.qx", kMaxProtocolRecords,
      "Protocol.qx missing or corrupted..Creating new file...Hit any key to continue",
      "\"D\",\"Z\",\"Zmodem\",10,\"DSZ SZ\",\"D\",0\r\n",
      2, 14, kFrameAttr, 1, "[ Protocol Configuration File ]", 2, 25,
      31, kValueAttr, MakeAttr(3, 0), 14, kFrameAttr,
      3, 58, 3, 72, true,
      {
          {"<D>ownload or <U>pload Command: ", 4, 5, 4, 37, 0, "DUdu", true,
           "[ Enter Either a 'D' for Download Command or a 'U' for upload ]", 10, ""},
          {"Keypress to Activate Protocol: ", 6, 5, 6, 36, 0, "", true,
           OnBorder(5, "[ Enter The Menu Keypress to Activate This Protocol ]", 5), 10, ""},
          {"Protocol Description: ", 8, 5, 8, 27, 0, "", false,
           OnBorder(10, "[ Enter Menu Protocol Description ]", 10), 14, ""},
          {"Number of Files Allowed with Protocol: ", 10, 5, 10, 44, 0, "0123456789", false,
           OnBorder(1, "[ Enter Number of files allowed in a batch Transfer ]", 2), 13, ""},
          {"Command: ", 12, 5, 12, 14, 0, "", false,
           OnBorder(0, "[ Enter the complete Transfer String for this Protocol ]", 7), 13, ""},
          {"Errorlevel Type: ", 4, 45, 4, 62, 0, "OEDoed", false,
           OnBorder(9, "[ Enter <E>rrorlevel or <D>SZ.LOG or <O>ther ]", 11), 9, ""},
          {"Efficiency : ", 5, 45, 5, 58, 0, "1234567890", false,
           OnBorder(8, "[ Enter <O>ther Protocol Type Efficiency Rating ]", 11), 9, " %"},
      },
      // Up from the first field goes to the result type, not the last field.
      {kResultTypeTab, 1, 2, 3, 4, 5, 6},
      5,
  };
  return kForm;
}

EditCopies CopiesOf(const ProtocolRecord& r) {
  return {PaddedTo(r.kind, 1),
          PaddedTo(r.key, 1),
          PaddedTo(r.description, 25),
          PaddedTo(IntToText(r.batch_limit), 3),
          PaddedTo(r.command, 61),
          PaddedTo(r.result_type, 1),
          PaddedTo(IntToText(r.efficiency), 2)};
}

void Store(const RecordSession<ProtocolRecord>& s, ProtocolRecord& r) {
  const EditCopies& c = s.copies;
  r = {c[0], c[1], c[2], CopyNumber(c[3]), c[4], c[5], CopyNumber(c[6])};
}

// The keys of the records whose direction is the shown one, then "A".
std::string KeyList(const RecordSession<ProtocolRecord>& s) {
  std::string list;
  for (const ProtocolRecord& r : s.table) {
    if (r.kind == s.copies[kDirectionTab - 1]) list += r.key;
  }
  return list + "A";
}

void BeforeField(RecordSession<ProtocolRecord>& s, int tab) {
  if (tab != kKeyTab) return;
  PutText(s.editor.screen, "Keys Used: ", 6, 39, kFrameAttr);
  PutText(s.editor.screen, KeyList(s), 6, 50, kValueAttr);
}

void AfterField(RecordSession<ProtocolRecord>& s, int tab) {
  if (tab == kKeyTab) {
    s.Current().key = s.copies[kKeyTab - 1];
    PutText(s.editor.screen, "Keys in Use: ", 6, 40, kFrameAttr);
    PutText(s.editor.screen, KeyList(s), 6, 53, kValueAttr);
  }
  if (tab == kResultTypeTab && s.copies[kResultTypeTab - 1] == "E") s.copies[kFilesTab - 1] = "1";
}

}  // namespace

void RunProtocolEditor(Editor& editor) {
  RecordType<ProtocolRecord> type;
  type.form = &Form();
  type.read = ReadProtocolRecords;
  type.write = WriteProtocolRecords;
  type.copies_of = CopiesOf;
  type.store = Store;
  type.added = {" ", " ", " ", 1, " ", " ", 0};
  type.starter = ProtocolRecord{"U", "Z", "Utilities", 10, "Dsz rz", "D", 0};
  type.show_after_save = true;
  type.before_field = BeforeField;
  type.after_field = AfterField;
  RecordEditor<ProtocolRecord>(editor, type).Run();
}

}  // namespace qelmo
