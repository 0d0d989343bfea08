// Any leading bytes give a kind and a test command, clamscan output of any
// shape gives a finding no longer than itself, and a listing of any shape
// gives no more entries than it has lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checkers/archive_kind.h"
#include "checkers/archive_listing.h"
#include "checkers/virus_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  qelmo::ArchiveKind kind = qelmo::DetectArchiveKind(input);
  std::vector<std::string> command = qelmo::ArchiveTestCommand(kind, "/u/NAME");
  if ((kind == qelmo::ArchiveKind::kNone) != command.empty()) std::abort();
  if (!command.empty() && command.back() != "/u/NAME") std::abort();
  std::string finding = qelmo::FindingIn(input, "/u/NAME");
  if (finding.size() > input.size()) std::abort();
  qelmo::ArchiveListing listing = qelmo::ParseLsarListing(input);
  size_t lines = 1;
  for (char c : input) lines += c == '\n';
  if (listing.entries > lines) std::abort();
  return 0;
}
