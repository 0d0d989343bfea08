#include "editor/area_editor.h"

#include <string>
#include <string_view>

#include "common/area_table.h"
#include "common/text_util.h"
#include "editor/record_editor.h"

namespace qelmo {
namespace {

constexpr int kValueAttr = 78;

// Copies, in tab order.
enum Copy { kPath, kName, kFree, kSecurity, kFlag };

const RecordForm& Form() {
  static const RecordForm kForm = {
      "flsearch.qx", "Flsearch.qx", kMaxAreaRecords,
      "Flsearch.qx Missing or corrupted...Creating new file...Hit any key to continue",
      "\"c:\\dl\\util\",\"Utilities\",10,\"XX\",\"N\"\r\n",
      3, 13, kValueAttr, 2, "[ File Configuration Menu ]", 3, 26,
      79, kValueAttr, MakeAttr(1, 15), 10, 77,
      12, 55, 12, 70, false,
      {
          {"Path: ", 5, 5, 5, 11, 35, "", false, HelpText(15, "Enter Full Path to D/L Area", 15),
           11, ""},
          {"Area: ", 7, 5, 7, 11, kMaxAreaNameLength, "", false,
           HelpText(0, "Enter Area Name for D/L Menu (31 chars; 3 col shows 20)", 3), 11, ""},
          {"Free Area: ", 9, 5, 9, 16, 0, "YNyn", true,
           HelpText(0, "Enter Y or N to make this area exempt from Ratio Check)    ", 0), 11, ""},
          {"Security: ", 5, 55, 5, 65, 5, "0123456789", false,
           HelpText(12, "Enter Security Level For this Area", 13), 11, ""},
          {"Flag: ", 7, 55, 7, 61, 2, "abcdxABCDX12345678", true,
           HelpText(0, "Enter Flag For This Area (Example: A1) XX=No Flag Needed", 0), 11, ""},
      },
      // Up from the path stays there; from the security it skips the free item.
      {1, 1, 2, 2, 4},
      5,
  };
  return kForm;
}

EditCopies CopiesOf(const AreaRecord& r) {
  // The name field shows what fits; the rest stays in the record.
  return {PaddedTo(r.path, 35), PaddedTo(r.name.substr(0, kMaxAreaNameLength), kMaxAreaNameLength),
          PaddedTo(r.ratio_free, 1), PaddedTo(IntToText(r.security), 5), PaddedTo(r.flag, 2)};
}

// A loaded record's field that reads as it was shown keeps the record's
// value; an added record takes its copies as they stand.
void Store(const RecordSession<AreaRecord>& s, AreaRecord& r) {
  const auto changed = [&s](Copy c) {
    return s.added || TrimRight(s.copies[c]) != TrimRight(s.shown[c]);
  };
  if (changed(kPath)) r.path = s.copies[kPath];
  if (changed(kName)) r.name = s.copies[kName];
  if (changed(kFree)) r.ratio_free = s.copies[kFree];
  if (changed(kSecurity)) r.security = CopyNumber(s.copies[kSecurity]);
  if (changed(kFlag)) r.flag = s.copies[kFlag];
}

}  // namespace

void RunAreaEditor(Editor& editor) {
  RecordType<AreaRecord> type;
  type.form = &Form();
  type.read = ReadAreaRecords;
  type.write = WriteAreaRecords;
  type.copies_of = CopiesOf;
  type.store = Store;
  type.saved = [](const AreaRecord& r) { return !r.path.empty(); };
  type.added_copies = EditCopies{" ", " ", "N", "5", "XX"};
  RecordEditor<AreaRecord>(editor, type).Run();
}

}  // namespace qelmo
