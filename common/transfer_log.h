// One line of a transfer log (the file named by DSZLOG), as protocol drivers
// write it and the door reads it. The line format, wide counts included, is
// doc/transfer-log.md.
#ifndef QELMO_COMMON_TRANSFER_LOG_H_
#define QELMO_COMMON_TRANSFER_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

// Column (1-based) where the name starts when the count fits six digits.
inline constexpr int kTransferLogNameColumn = 51;

struct TransferLogEntry {
  char result_letter = ' ';
  uint64_t bytes = 0;
  std::string bytes_text;  // the digits as they stand in the line
  std::string name;        // as written ("/" not turned into "\")
};

enum class TransferResult { kFailed, kSent, kReceived };

// What the result letter says about the file.
TransferResult ClassifyTransferLetter(char result_letter);

// The line for one file, CR LF included. `name` must hold no blank and no
// control byte (it would not read back whole); callers refuse such names.
std::string FormatTransferLogLine(char result_letter, uint64_t bytes, std::string_view name);

// Reads one line (one line end, CR LF, LF or CR, is ignored). False for a line that
// cannot name a file: shorter than its name column, a count that is missing,
// not all digits or longer than 18 digits, or no name at the name column.
// The result letter is not judged here (see ClassifyTransferLetter).
bool ParseTransferLogLine(std::string_view line, TransferLogEntry* entry);

}  // namespace qelmo

#endif  // QELMO_COMMON_TRANSFER_LOG_H_
