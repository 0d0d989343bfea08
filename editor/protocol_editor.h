// The protocol table editor: protocol.qx in the record editor
// (record_editor.h). Its own rules: the key field's value goes into the
// table as soon as the field is left, with the keys already used for the
// direction shown beside it (the list always ends in "A"); result type "E"
// sets the shown batch size to 1; an empty file gets the starter record
// (U, Z, Utilities, 10, Dsz rz, D, 0); F10 shows the stored record afresh.
#ifndef QELMO_EDITOR_PROTOCOL_EDITOR_H_
#define QELMO_EDITOR_PROTOCOL_EDITOR_H_

#include "editor/editor_console.h"

namespace qelmo {

inline constexpr int kMaxProtocolRecords = 60;

void RunProtocolEditor(Editor& editor);

}  // namespace qelmo

#endif  // QELMO_EDITOR_PROTOCOL_EDITOR_H_
