// The protocol menu: the entries of one protocol table, two to a line, and
// "<A>bort". A key the menu does not offer is ignored; "A" always aborts, so
// an entry whose key is A is listed but can never be chosen.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_PROTOCOL_MENU_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_PROTOCOL_MENU_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol_table.h"
#include "door/core/colour_set.h"

namespace qelmo {

struct Console;

// How a run of the protocol is judged, from the table's result type: "E" by
// the driver's exit code, "O" by the time the run took, any other text (the
// sysop's "D") by the transfer log the driver wrote.
enum class ResultType { kExitCode, kTransferLog, kElapsedTime };
ResultType ParseResultType(std::string_view text);

// The entry a caller chose, as the run, the judgement and the accounting use
// it.
struct ChosenProtocol {
  std::string command;       // trailing blanks removed
  ResultType result_type = ResultType::kTransferLog;
  std::string description;   // trailing blanks removed
  float efficiency = 1.0f;   // efficiency percent * 0.01
  int batch_limit = 1;
};

// Shows the menu under `heading`; the chosen entry, nothing for abort.
std::optional<ChosenProtocol> ChooseProtocol(Console& c, const ColourSet& k, const std::vector<ProtocolEntry>& table,
                                             const std::string& heading);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_PROTOCOL_MENU_H_
