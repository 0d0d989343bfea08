// Received names and descriptions of any bytes: the stored name always fits
// the list and a check line, the description never keeps a control byte.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "door/library/uploads/upload_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelmo;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first byte picks how many short names are taken already.
  const int taken_count = size > 0 ? data[0] % 16 : 0;
  std::set<std::string> taken;
  auto is_taken = [&](const std::string& name) {
    if (static_cast<int>(taken.size()) < taken_count && !taken.count(name)) {
      taken.insert(name);
      return true;
    }
    return taken.count(name) != 0;
  };
  const std::string plain = PlainUploadName(text);
  const std::string stored = SafeStoredName(plain, "QELMO.CNF", is_taken);
  if (!StoredNameProblem(stored, "QELMO.CNF").empty()) __builtin_trap();
  if (stored.size() > kListNameWidth) __builtin_trap();
  if (CheckCommandLine(stored).empty()) __builtin_trap();
  const std::string unused = UnusedStoredName(plain, "", is_taken);
  if (!StoredNameProblem(unused, "").empty()) __builtin_trap();
  for (char ch : CleanDescription(text)) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) __builtin_trap();
  }
  (void)UploadKilobytes(text);
  return 0;
}
