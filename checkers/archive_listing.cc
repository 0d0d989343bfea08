/*
 * Turns listing text into totals and entries in one pass, without building a JSON tree.
 * ParseLsarListing() cuts the text at line ends and hands each piece to Parser::Line(), which
 * opens a container, closes one, or passes a key and its value to Key(). The nesting depth kept
 * between lines decides whether a key belongs to an entry, to the top object or to the totals
 * alone. Lines of no known shape are skipped, so no input is refused as malformed.
 */
#include "checkers/archive_listing.h"

#include <vector>

namespace qelmo {
namespace {

// Containers deeper than this are still counted, but their keys no longer
// remembered: lsar's own nesting is a few levels.
constexpr size_t kDepthCap = 64;

std::string_view Trim(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Takes off one comma at most, so that "}," closes like "}" and "25," reads as a number.
std::string_view WithoutComma(std::string_view text) {
  if (!text.empty() && text.back() == ',') text.remove_suffix(1);
  return text;
}

// For 0xE9 the second branch gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The JSON string at the start of `text` (which begins with its opening
// quote), unescaped and cut at `cap` bytes; `*rest` is what follows the
// closing quote. False when the string does not end on this line.
bool ReadString(std::string_view text, size_t cap, std::string* out, std::string_view* rest) {
  out->clear();
  // Starts past the opening quote, which the caller must have checked. On failure `*rest` is left
  // untouched and `*out` holds what was read so far.
  size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      *rest = text.substr(i + 1);
      return true;
    }
    uint32_t code = static_cast<unsigned char>(c);
    size_t used = 1;
    if (c == '\\') {
      if (i + 1 >= text.size()) return false;
      used = 2;
      switch (text[i + 1]) {
        case 'b': code = '\b'; break;
        case 'f': code = '\f'; break;
        case 'n': code = '\n'; break;
        case 'r': code = '\r'; break;
        case 't': code = '\t'; break;
        case 'u': {
          code = 0;
          for (size_t k = 0; k < 4; ++k) {
            const int digit = i + 2 + k < text.size() ? HexDigit(text[i + 2 + k]) : -1;
            if (digit < 0) return false;
            code = code * 16 + static_cast<uint32_t>(digit);
          }
          used = 6;
          // Surrogates (halves of a pair) stand for nothing shown.
          if (code >= 0xD800 && code <= 0xDFFF) code = '?';
          break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves; an unknown
        // escape gives its own character too.
        default: code = static_cast<unsigned char>(text[i + 1]); break;
      }
    }
    // Past the cap the scan still goes on, since the closing quote and `*rest` must be found.
    if (out->size() < cap) {
      if (c == '\\') {
        AppendUtf8(*out, code);
      } else {
        *out += c;
      }
    }
    i += used;
  }
  return false;
}

// A plain decimal number, saturating at UINT64_MAX (`*overflow` then).
bool PlainNumber(std::string_view text, uint64_t* value, bool* overflow) {
  if (text.empty()) return false;
  uint64_t n = 0;
  *overflow = false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, as the product itself could wrap. With n = 1844674407370955161 a
    // digit 5 just fits and gives UINT64_MAX, while a digit 6 overflows.
    if (n > (UINT64_MAX - digit) / 10) {
      *overflow = true;
      n = UINT64_MAX;
      // Going on, rather than returning, lets a later non-digit still make the whole text no
      // number.
      continue;
    }
    n = n * 10 + digit;
  }
  *value = n;
  return true;
}

struct Frame {
  std::string key;  // the key the container is the value of; "" for none
  bool array = false;
};

// State carried from line to line. `frames` holds as many items as `depth` says, up to kDepthCap;
// Open() and Close() must keep the two in step.
struct Parser {
  ArchiveListing listing;
  std::vector<Frame> frames;  // the open containers, up to kDepthCap
  size_t depth = 0;           // all open containers, counted past the cap too
  size_t entry_depth = 0;     // the depth of the entry being read; 0 none
  ListedEntry entry;

  void Open(std::string key, bool array) {
    ++depth;
    if (frames.size() < kDepthCap) {
      // An object right inside "lsarContents" is an entry.
      if (!array && entry_depth == 0 && !frames.empty() && frames.back().array && frames.back().key == "lsarContents") {
        // `depth` already counts this object: with the top object at 1 and the array at 2, entries
        // are at 3.
        entry_depth = depth;
        entry = ListedEntry();
      }
      // Pushed only after the test above, which needs frames.back() to be the parent.
      frames.push_back(Frame{std::move(key), array});
    }
  }

  void Close() {
    // A stray closing line is ignored; otherwise `depth` would wrap below zero.
    if (depth == 0) return;
    // An entry is stored when its object closes, so one cut off by the end of the text adds to the
    // totals but not to `items`.
    if (depth == entry_depth) {
      listing.items.push_back(std::move(entry));
      entry_depth = 0;
    }
    // A container beyond the cap has no frame: at depth 65 there are 64, and nothing may be
    // popped.
    if (frames.size() == depth) frames.pop_back();
    --depth;
  }

  void Key(const std::string& key, std::string_view value) {
    uint64_t number = 0;
    bool overflow = false;
    const bool is_number = PlainNumber(value, &number, &overflow);
    // The totals, wherever the key stands.
    if (key == "XADIndex" && is_number) {
      // Counts nested indexes too, so `entries` can differ from items.size().
      ++listing.entries;
    } else if (key == "XADFileSize") {
      if (is_number) {
        listing.expanded_bytes = overflow || number > UINT64_MAX - listing.expanded_bytes
                                     ? UINT64_MAX
                                     : listing.expanded_bytes + number;
      } else {
        listing.sizes_known = false;
      }
    } else if (key == "XADIsEncrypted") {
      listing.encrypted |= !is_number || number != 0;  // not a plain 0: assume the worst
    }
    // Keys of objects nested in the entry are deeper and must not overwrite its own: a part's size
    // of 999 leaves the entry's 25 alone.
    if (entry_depth != 0 && depth == entry_depth) {
      if (key == "XADIndex") {
        entry.index = number;
        entry.index_known = is_number && !overflow;
      } else if (key == "XADFileSize") {
        entry.size = number;
        entry.size_known = is_number && !overflow;
      } else if (key == "XADIsDirectory") {
        entry.directory = !is_number || number != 0;
      } else if (key == "XADIsLink") {
        entry.link = !is_number || number != 0;
      } else if (key == "XADIsResourceFork") {
        entry.resource_fork = !is_number || number != 0;
      } else if (key == "XADIsEncrypted") {
        entry.encrypted = !is_number || number != 0;
      } else if (key == "XADFileName" && !value.empty() && value.front() == '"') {
        std::string_view rest;
        ReadString(value, kListedNameCap, &entry.name, &rest);
      }
    } else if (depth == 1) {
      if (key == "lsarFormatName" && !value.empty() && value.front() == '"') {
        std::string_view rest;
        ReadString(value, kListedNameCap, &listing.format, &rest);
      } else if (key == "lsarError") {
        listing.error_text = std::string(value.substr(0, 32));
        listing.error = !is_number || number != 0;
      }
    }
  }

  void Line(std::string_view raw) {
    const std::string_view line = Trim(raw);
    const std::string_view bare = WithoutComma(line);
    if (bare == "{" || bare == "[") {
      Open("", bare == "[");
      return;
    }
    if (bare == "}" || bare == "]") {
      Close();
      return;
    }
    // Bare array elements, such as numbers, end here.
    if (line.empty() || line.front() != '"') return;
    std::string key;
    std::string_view rest;
    // A string in an array has no ": " after it and is skipped. Keys are cut near 64 bytes, longer
    // than any name Key() looks for, so a cut key matches none.
    if (!ReadString(line, 64, &key, &rest) || rest.size() < 2 || rest.substr(0, 2) != ": ") return;
    const std::string_view value = WithoutComma(rest.substr(2));
    if (value == "{" || value == "[") {
      Open(key, value == "[");
      return;
    }
    Key(key, value);
  }
};

}  // namespace

ArchiveListing ParseLsarListing(std::string_view json) {
  Parser parser;
  size_t start = 0;
  while (start < json.size()) {
    size_t end = json.find('\n', start);
    if (end == std::string_view::npos) end = json.size();
    parser.Line(json.substr(start, end - start));
    start = end + 1;
  }
  // A member is not moved out by a plain return; without std::move the entries would be copied.
  return std::move(parser.listing);
}

}  // namespace qelmo
