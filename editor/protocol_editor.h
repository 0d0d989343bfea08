// The protocol table editor: protocol.qx one record at a time, in a framed
// form. F3/F4 page, F6 deletes the shown record (on disk at once), F7 adds a
// record, F9 goes back to record 1, F10 stores the shown record and saves
// the table, F8 leaves. A missing or unreadable protocol.qx is replaced by a
// one-line default (after a message); an empty one gets a starter record.
//
// Choices of this editor: the table keeps the first kMaxProtocolRecords
// records of a longer file (the sysop is told once on opening); F7 at the
// limit sounds the error chirp and adds nothing; after the last record is
// deleted the form shows an empty record 1 that F10 does not write (the table
// stays empty until F7); a save or delete that cannot be written tells the
// sysop, leaves the file as it was and keeps the form and the edits in
// memory.
#ifndef QELMO_EDITOR_PROTOCOL_EDITOR_H_
#define QELMO_EDITOR_PROTOCOL_EDITOR_H_

#include "editor/editor_console.h"

namespace qelmo {

inline constexpr int kMaxProtocolRecords = 60;

// The editing keys box under the protocol and area forms.
void DrawEditingKeysBox(TextScreen& screen);

void RunProtocolEditor(Editor& editor);

}  // namespace qelmo

#endif  // QELMO_EDITOR_PROTOCOL_EDITOR_H_
