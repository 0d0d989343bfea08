/*
 * Streams both code types as plain numbers, since scoped enums do not convert implicitly.
 */
#include "common/dos_code.h"

#include <ostream>

namespace qelmo {

std::ostream& operator<<(std::ostream& out, DosCode code) { return out << Number(code); }
std::ostream& operator<<(std::ostream& out, RunTimeCode code) { return out << Number(code); }

}  // namespace qelmo
