// The transfer log (DSZLOG, doc/transfer-log.md) a "D" protocol's driver
// writes, read as the files it names and handed to the side of each file's
// direction: a log may hold sent and received files alike, whichever
// request ran the driver.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_LOG_READER_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_LOG_READER_H_

#include <string>
#include <vector>

#include "door/library/transfer/protocol_menu.h"

namespace qelmo {

struct Door;

enum class Direction {
  kSent,      // "b", "z", "S"
  kReceived,  // the other good letters
};

// One good line of a transfer log.
struct LoggedFile {
  Direction direction = Direction::kSent;
  std::string name;       // as logged, "/" turned into "\"
  std::string path;       // the full DOS path it stands for (TransferLogPath)
  std::string size_text;  // bytes, as logged
};

// The full path a transfer-log name stands for (doc/transfer-log.md, "How a
// name is taken"), or "" when the line is not good. `name` has "/" already
// turned into "\".
std::string TransferLogPath(const Door& d, const std::string& name);

// Reads the DSZLOG file and deletes it; its good lines, in log order. A log
// that cannot be read is left in place and gives nothing.
std::vector<LoggedFile> ReadTransferLog(const Door& d);

// What one side (downloads, uploads) does with the logged files of its
// direction.
struct LoggedFileHandler {
  // Whether the file is taken at all; one not taken is not counted. Null:
  // every file is taken.
  bool (*accepts)(Door& d, const LoggedFile& file) = nullptr;
  // Deals with a taken file, counted already. Null: no file is taken.
  void (*take)(Door& d, const ChosenProtocol& protocol, const LoggedFile& file) = nullptr;
  // After the last line of the log, whatever the lines were.
  void (*after_log)(Door& d) = nullptr;
};

struct TransferSides {
  LoggedFileHandler sent;
  LoggedFileHandler received;
};

// Reads the log and hands each file to the side of its direction, in log
// order, counting the taken ones in d.transfer.transfer_ok_count; then each
// side's after_log, and "File not Sent..." (FileNotSent) when no file was
// taken.
void ProcessTransferLog(Door& d, const ChosenProtocol& protocol, const TransferSides& sides);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_LOG_READER_H_
