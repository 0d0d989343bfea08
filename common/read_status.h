// Outcome of reading one of the door's configuration files: ok, the end of
// the data (a normal stop between records), or an error with a reason the
// caller may log. Readers return it instead of throwing; `line` names the
// line (configuration file) or record (tables) at fault, 1-based, 0 when
// unknown.
#ifndef QELMO_COMMON_READ_STATUS_H_
#define QELMO_COMMON_READ_STATUS_H_

#include <string>
#include <utility>

namespace qelmo {

struct ReadStatus {
  enum class Code { kOk, kEndOfData, kError };
  Code code = Code::kOk;
  std::string reason;
  int line = 0;

  bool ok() const { return code == Code::kOk; }
  bool end_of_data() const { return code == Code::kEndOfData; }
  bool error() const { return code == Code::kError; }

  static ReadStatus Ok() { return {}; }
  static ReadStatus EndOfData() { return {Code::kEndOfData, "end of data", 0}; }
  static ReadStatus Error(std::string reason, int line = 0) {
    return {Code::kError, std::move(reason), line};
  }
};

}  // namespace qelmo

#endif  // QELMO_COMMON_READ_STATUS_H_
