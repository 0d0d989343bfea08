// The transfer log (DSZLOG, doc/transfer-log.md) a "D" protocol's driver
// writes, read as the files it names and handed to the side of each file's
// direction: a log may hold sent and received files alike, whichever
// request ran the driver.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_LOG_READER_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_LOG_READER_H_

#include <string>
#include <vector>

#include "common/area_table.h"
#include "common/door_config.h"
#include "door/library/transfer/protocol_menu.h"
#include "door/library/transfer/transfer_batch.h"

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
// The directories allowed are those of `areas` and `config`.
std::string TransferLogPath(const AreaTable& areas, const DoorConfig& config, const std::string& name);

// Reads the DSZLOG file and deletes it; its good lines, in log order. A log
// that cannot be read is left in place and gives nothing.
std::vector<LoggedFile> ReadTransferLog(const Door& d);

// What one side (downloads, uploads) does with the logged files of its
// direction.
struct LoggedFileHandler {
  // Deals with one file, in the batch of its direction; whether the file
  // was taken (one not taken is not counted). Null: no file is taken.
  bool (*take)(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const LoggedFile& file) = nullptr;
  // What the side's batch raises first after the log (transfer_batch.h).
  TransferBatch::Raises raises = TransferBatch::Raises::kErrorFirst;
};

struct TransferSides {
  LoggedFileHandler sent;
  LoggedFileHandler received;
};

// Reads the log and hands each file to the side of its direction, in log
// order, each direction's files in a batch of their own; then finishes the
// sent files' batch and the received files', and says "File not Sent..."
// (FileNotSent) when no file was taken. How many files were taken.
int ProcessTransferLog(Door& d, const ChosenProtocol& protocol, const TransferSides& sides);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_LOG_READER_H_
