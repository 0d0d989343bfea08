// The command line of qelmo-xfer and the files it names.
//
//   qelmo-xfer [--send | --receive] DRIVER [OPTIONS...] [FILE | @LIST]...
//
// DRIVER is a program name looked up on PATH, a host path, or a DOS path
// through the drive map. Its base name decides the direction: sz, sb, sx
// (and lsz, lsb, lsx) send; rz, rb, rx (and lrz, lrb, lrx) receive; any
// other driver needs --send or --receive before it. The driver is expected to
// speak and report as lrzsz does.
//
// Words starting with "-" are the driver's options, in order, wherever they
// stand (the drivers take options after operands too), up to a word "--".
// An option that takes a value (lrzsz's -w N, --stop-at T, ...) keeps the
// next word as its value unless the value is attached. Verbosity options
// (-v, -q and their long forms) are dropped: the adapter reads the driver's
// own report at its standard verbosity and shows it on the local side.
// Receiving refuses the options that would let a sender overwrite or append
// to files, leave restricted mode or run commands (-y, -+, -r, -U, -C).
//
// Every other word is an operand: a file to send, "@LIST" for the files
// listed one per line in LIST (CR LF or LF; blanks around a line and empty
// lines ignored), or for a receive driver the one name to store the received
// file under. Names are DOS paths (drive map QELMO_DRIVE_X, relative to the
// current directory) or host paths starting with "/".
#ifndef QELMO_XFER_XFER_COMMAND_H_
#define QELMO_XFER_XFER_COMMAND_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

enum class XferDirection { kSend, kReceive };

struct XferCommand {
  XferDirection direction = XferDirection::kSend;
  std::string driver;                 // as given
  std::string driver_base;            // lower-case base name ("sz")
  std::vector<std::string> options;   // the driver's options, verbosity dropped
  std::vector<std::string> operands;  // FILE, @LIST or NAME words as given
};

// The command the words form; an error with a message for the local side
// when they form none (no driver, unknown direction, an option value
// missing, a refused receive option, more than one NAME for a receive
// driver).
Result<XferCommand> ParseXferCommand(const std::vector<std::string>& words);

// One file an operand names.
struct XferFile {
  std::string given;      // the name as it stood on the command line or in the list
  std::string host_path;  // where it is on this host ("" when it cannot be mapped)
  std::string log_name;   // how the transfer log names it
  std::string problem;    // why it cannot be transferred; "" when it can
};

// Caps on what one list file may hold.
inline constexpr size_t kMaxListBytes = 1 << 20;
inline constexpr size_t kMaxFiles = 10000;

// Expands the operands of a send command in order, list files in place.
// A list that cannot be read, or more than kMaxFiles files, is an error; a
// file that is missing, not a regular file, or whose name holds a blank or
// a control byte is kept with its problem set, so it is logged as failed.
Result<std::vector<XferFile>> ExpandSendOperands(const std::vector<std::string>& operands);

// Maps one name (DOS or host path) for the transfer log and the host.
// The log name is the name as given when it is absolute (a drive, or a host
// path), else the DOS form of its full host path.
XferFile MapXferName(std::string_view given);

// True for a name that can stand in a transfer log: no blank, no control
// byte (so the log line reads back whole and no line can be forged).
bool IsLoggableName(std::string_view name);

// `name` with every blank and control byte turned into "?", for logging a
// name that failed anyway; "?" for an empty name.
std::string LoggableForm(std::string_view name);

// The word to hand the driver for a host path: "./" put before a path that
// would read as an option.
std::string DriverFileWord(const std::string& host_path);

}  // namespace qelmo

#endif  // QELMO_XFER_XFER_COMMAND_H_
