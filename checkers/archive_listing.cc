/*
 * Scans lsar's JSON one line at a time and adds up what the recognised keys say, without building
 * a JSON tree. For sizes and encryption, KeyNumber is tried first and IsKeyLine catches the same
 * key with an unreadable value. Empty input leaves the defaults: no entries, zero bytes, sizes
 * known, not encrypted.
 */
#include "checkers/archive_listing.h"

#include <string>

namespace qelmo {
namespace {

// The number after `"KEY": ` on `line` (leading blanks skipped), without
// the trailing comma; false when the line holds another key or no number.
bool KeyNumber(std::string_view line, std::string_view key, uint64_t* value, bool* overflow) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  line.remove_prefix(at);
  // The 4 covers two quotes, the colon and the blank. Checking the length first keeps the later
  // accesses in range.
  if (line.size() < key.size() + 4 || line[0] != '"' || line.substr(1, key.size()) != key ||
      line.substr(key.size() + 1, 3) != "\": ") {
    return false;
  }
  line.remove_prefix(key.size() + 4);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.back() == ',') line.remove_suffix(1);
  if (line.empty()) return false;
  uint64_t n = 0;
  *overflow = false;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. At 1844674407370955161 a next digit of 5 still
    // fits, but 6 saturates. The loop goes on so that a later non-digit still rejects the value.
    if (n > (UINT64_MAX - digit) / 10) {
      *overflow = true;
      n = UINT64_MAX;
      continue;
    }
    n = n * 10 + digit;
  }
  *value = n;
  return true;
}

bool IsKeyLine(std::string_view line, std::string_view key) {
  size_t at = line.find_first_not_of(" \t");
  return at != std::string_view::npos && line.substr(at, key.size() + 3) == "\"" + std::string(key) + "\":";
}

}  // namespace

ArchiveListing ParseLsarListing(std::string_view json) {
  ArchiveListing listing;
  size_t start = 0;
  while (start < json.size()) {
    size_t end = json.find('\n', start);
    if (end == std::string_view::npos) end = json.size();
    std::string_view line = json.substr(start, end - start);
    start = end + 1;
    uint64_t value = 0;
    bool overflow = false;
    if (KeyNumber(line, "XADIndex", &value, &overflow)) {
      ++listing.entries;
    } else if (KeyNumber(line, "XADFileSize", &value, &overflow)) {
      // Comparing with the room left avoids a wrapping addition. Once the sum is UINT64_MAX it
      // stays there, since any further nonzero value exceeds the remaining 0.
      listing.expanded_bytes =
          overflow || value > UINT64_MAX - listing.expanded_bytes ? UINT64_MAX : listing.expanded_bytes + value;
    } else if (IsKeyLine(line, "XADFileSize")) {
      listing.sizes_known = false;
    } else if (KeyNumber(line, "XADIsEncrypted", &value, &overflow)) {
      // Accumulates with |=, so a later 0 cannot clear an earlier 1.
      listing.encrypted |= value != 0;
    } else if (IsKeyLine(line, "XADIsEncrypted")) {
      listing.encrypted = true;  // not a plain 0: assume the worst
    }
  }
  return listing;
}

}  // namespace qelmo
