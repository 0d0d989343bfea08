/*
 * Renders a status as text, leaving out an unknown line.
 */
#include "common/status.h"

namespace qelmo {

std::string Status::ToString() const {
  if (ok()) return "ok";
  if (line_ == 0) return reason_;
  return reason_ + " (line " + std::to_string(line_) + ")";
}

}  // namespace qelmo
