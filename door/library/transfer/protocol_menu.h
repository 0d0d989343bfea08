// The protocol menu: the entries of one protocol table, two to a line, and
// "<A>bort". A key the menu does not offer is ignored; "A" always aborts, so
// an entry whose key is A is listed but can never be chosen.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_PROTOCOL_MENU_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_PROTOCOL_MENU_H_

#include <string>
#include <vector>

#include "common/protocol_table.h"
#include "door/core/door.h"

namespace qelmo {

// Shows the menu under `heading` and returns the 1-based index of the chosen
// entry, or 0 for abort. On a choice, d.transfer gets the entry's command
// and description (trailing blanks removed), result type, batch limit and
// efficiency * 0.01.
int ChooseProtocol(Door& d, const std::vector<ProtocolEntry>& table, const std::string& heading);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_PROTOCOL_MENU_H_
