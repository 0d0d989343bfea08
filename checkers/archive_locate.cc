#include "checkers/archive_locate.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"

namespace qelmo {
namespace {

using std::literals::string_view_literals::operator""sv;

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}();

// The file is searched this much at a time; each piece also holds the next
// kOverlap bytes, so that a mark across the cut is seen whole.
constexpr size_t kChunk = size_t{1} << 20;
constexpr size_t kOverlap = 4096;
// unzip looks for the end record this far from the end (22 bytes and the
// longest comment).
constexpr uint64_t kZipEndWindow = 22 + 65535;
// A ZIP directory larger than this is not read through (its start is then
// left to unzip's own test).
constexpr uint64_t kZipDirectoryCap = uint64_t{16} << 20;
// An ARC's chain is followed this far at most.
constexpr int kArcChainCap = 65536;
// The checks of headers may read this much, and this many times the file.
constexpr uint64_t kCheckReadBase = uint64_t{16} << 20;
constexpr uint64_t kCheckReadTimes = 8;

uint16_t U16(std::string_view d, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}
uint32_t U32(std::string_view d, size_t at) {
  return static_cast<uint32_t>(U16(d, at)) | static_cast<uint32_t>(U16(d, at + 2)) << 16;
}
uint8_t U8(std::string_view d, size_t at) { return static_cast<uint8_t>(d[at]); }

// Reads of the file; the first read error is kept and ends the search.
// What the headers' checks read is counted against `budget`: a file made of
// marks (an ARJ mark every 4 bytes, each asking for a 2600-byte header; an
// ARC chain that breaks only at its end, followed again from each link)
// would otherwise hold the node for hours. Spent, every read comes back
// empty and the file is refused.
struct Reader {
  int fd = -1;
  uint64_t size = 0;
  uint64_t* budget = nullptr;
  bool spent = false;
  Status status;

  std::string At(uint64_t at, size_t n) {
    if (n > *budget) {
      spent = true;
      return "";
    }
    *budget -= n;
    return Chunk(at, n);
  }

  // A read that is not counted: the search's own pass over the file.
  std::string Chunk(uint64_t at, size_t n) {
    std::string out;
    if (at >= size || !status.ok() || spent) return out;
    n = static_cast<size_t>(std::min<uint64_t>(n, size - at));
    out.resize(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        status = StatusFromErrno(errno, "cannot read the file");
        break;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
};

bool LzhMethod(std::string_view d, size_t at) {
  if (d.size() < at + 5 || d[at] != '-' || d[at + 1] != 'l' || d[at + 4] != '-') return false;
  const char family = d[at + 2];
  const char method = d[at + 3];
  if (family == 'h') return (method >= '0' && method <= '7') || method == 'd';
  if (family == 'z') return method == 's' || method == '4' || method == '5';
  return false;
}

bool ValidRar(Reader& r, uint64_t o) {
  const std::string d = r.At(o, 12);
  if (d.size() >= 8 && d.substr(0, 8) == "Rar!\x1A\x07\x01\x00"sv) return true;  // RAR 5
  // RAR 1.5 to 4: the mark block, then the main header (type 73h).
  return d.size() >= 10 && d.substr(0, 7) == "Rar!\x1A\x07\x00"sv && U8(d, 9) == 0x73;
}

bool ValidSevenZip(Reader& r, uint64_t o) {
  const std::string d = r.At(o, 32);
  return d.size() == 32 && d.substr(0, 6) == "7z\xBC\xAF\x27\x1C"sv && d[6] == 0 &&
         U32(d, 8) == Crc32(std::string_view(d).substr(12, 20));
}

// ARJ's main header: its size, the header, and the header's CRC-32; the
// file type of a main header is 2.
bool ValidArj(Reader& r, uint64_t o) {
  const std::string d = r.At(o, 4);
  if (d.size() < 4 || U8(d, 0) != 0x60 || U8(d, 1) != 0xEA) return false;
  const uint16_t size = U16(d, 2);
  if (size < 30 || size > 2600) return false;
  const std::string h = r.At(o + 4, size + 4u);
  if (h.size() != size + 4u || U8(h, 0) > size || U8(h, 6) != 2) return false;
  return U32(h, size) == Crc32(std::string_view(h).substr(0, size));
}

bool ValidLzh(Reader& r, uint64_t o) {
  const std::string d = r.At(o, 24);
  if (d.size() < 24 || !LzhMethod(d, 2)) return false;
  switch (U8(d, 20)) {
    case 0:
    case 1: {
      const uint8_t size = U8(d, 0);
      if (size < 20) return false;
      const std::string h = r.At(o + 2, size);
      if (h.size() != size) return false;
      unsigned sum = 0;
      for (char c : h) sum += static_cast<unsigned char>(c);
      return (sum & 0xFF) == U8(d, 1);
    }
    case 2: return U16(d, 0) >= 26;
    case 3: return U16(d, 0) == 4;
    default: return false;
  }
}

bool ValidZoo(Reader& r, uint64_t o) {
  const std::string d = r.At(o, 24);
  return d.size() == 24 && d.substr(0, 4) == "ZOO " && d.substr(20, 4) == "\xDC\xA7\xC4\xFD"sv;
}

// A cabinet's header; `*length` is its size as the header gives it.
bool ValidCab(Reader& r, uint64_t o, uint64_t* length) {
  const std::string d = r.At(o, 36);
  if (d.size() != 36 || d.substr(0, 8) != "MSCF\0\0\0\0"sv) return false;
  const uint32_t cabinet = U32(d, 8);
  if (U8(d, 24) != 3 || U8(d, 25) != 1 || cabinet < 36 || U32(d, 16) >= cabinet || U16(d, 26) == 0 ||
      U16(d, 28) == 0) {
    return false;
  }
  *length = std::min<uint64_t>(cabinet, r.size - o);
  return true;
}

// A tar header block: a name, and a checksum field that matches the block
// (summed with the field as blanks, unsigned or signed as tar allows).
bool ValidTarBlock(std::string_view b) {
  if (b.size() < 512 || b[0] == '\0') return false;
  size_t i = 148;
  while (i < 156 && b[i] == ' ') ++i;
  uint64_t stored = 0;
  int digits = 0;
  while (i < 156 && b[i] >= '0' && b[i] <= '7') {
    stored = stored * 8 + static_cast<uint64_t>(b[i] - '0');
    ++digits;
    ++i;
  }
  if (digits == 0 || (i < 156 && b[i] != ' ' && b[i] != '\0')) return false;
  uint64_t sum = 0;
  int64_t signed_sum = 0;
  for (size_t k = 0; k < 512; ++k) {
    const char c = k >= 148 && k < 156 ? ' ' : b[k];
    sum += static_cast<unsigned char>(c);
    signed_sum += static_cast<signed char>(c);
  }
  return stored == sum || static_cast<int64_t>(stored) == signed_sum;
}

bool ArcName(std::string_view d, size_t at) {
  size_t length = 0;
  while (length < 13 && d[at + length] != '\0') {
    const uint8_t c = U8(d, at + length);
    if (c <= ' ' || c >= 0x7F) return false;
    ++length;
  }
  return length > 0 && length < 13;
}

// An ARC: entry headers chained by their sizes up to the end mark (1Ah 0)
// or the end of the file.
bool ValidArc(Reader& r, uint64_t o) {
  uint64_t at = o;
  int entries = 0;
  for (int step = 0; step < kArcChainCap; ++step) {
    if (at == r.size) return entries > 0;
    const std::string h = r.At(at, 29);
    if (h.size() < 2 || U8(h, 0) != 0x1A) return false;
    const uint8_t method = U8(h, 1);
    if (method == 0) return entries > 0;
    const size_t header = method == 1 ? 25 : 29;
    if (method > 0x14 || h.size() < header || !ArcName(h, 2)) return false;
    at += header + U32(h, 15);
    if (at > r.size) return false;
    ++entries;
  }
  return true;
}

bool ValidZipEntry(Reader& r, uint64_t o) {
  const std::string d = r.At(o, 30);
  if (d.size() != 30 || d.substr(0, 4) != "PK\x03\x04"sv) return false;
  const uint16_t method = U16(d, 8);
  const bool known = method <= 14 || method == 18 || method == 19 || (method >= 93 && method <= 99);
  const uint16_t name = U16(d, 26);
  return U16(d, 4) <= 100 && known && name > 0 && name <= 4096 && o + 30 + name <= r.size;
}

// unzip's view: the end record, and where the archive it describes starts.
struct ZipEnd {
  bool found = false;
  bool usable = false;          // its numbers add up (and are not ZIP64 markers)
  uint64_t entries = 0;
  uint64_t prefix = 0;          // bytes before the archive its offsets count from
  uint64_t first_entry = 0;     // where its first entry is, from the file's start
};

ZipEnd FindZipEnd(Reader& r) {
  ZipEnd end;
  const uint64_t window = std::min(r.size, kZipEndWindow);
  const std::string tail = r.At(r.size - window, static_cast<size_t>(window));
  if (tail.size() < 22) return end;
  size_t i = tail.size() - 22 + 1;
  while (i-- > 0) {
    if (tail.compare(i, 4, "PK\x05\x06") == 0) break;
  }
  if (i == static_cast<size_t>(-1)) return end;
  end.found = true;
  const uint64_t at = r.size - window + i;
  end.entries = U16(tail, i + 10);
  const uint64_t directory_size = U32(tail, i + 12);
  const uint64_t directory_offset = U32(tail, i + 16);
  if (end.entries == 0xFFFF || directory_size == 0xFFFFFFFFu || directory_offset == 0xFFFFFFFFu) return end;
  if (directory_size > at || at - directory_size < directory_offset) return end;
  const uint64_t directory_start = at - directory_size;
  end.prefix = directory_start - directory_offset;
  if (end.entries > 0) {
    // The archive starts at its lowest entry: writers need not list the
    // entries in the order they stored them.
    if (directory_size > kZipDirectoryCap) return end;
    const std::string directory = r.At(directory_start, static_cast<size_t>(directory_size));
    uint64_t lowest = UINT64_MAX;
    size_t pos = 0;
    for (uint64_t i = 0; i < end.entries; ++i) {
      if (pos + 46 > directory.size() || directory.compare(pos, 4, "PK\x01\x02") != 0) return end;
      lowest = std::min<uint64_t>(lowest, U32(directory, pos + 42));
      pos += 46 + size_t{U16(directory, pos + 28)} + U16(directory, pos + 30) + U16(directory, pos + 32);
    }
    end.first_entry = end.prefix + lowest;
  }
  end.usable = true;
  return end;
}

void AddSpot(LocatedArchives& found, ArchiveKind kind, uint64_t offset, uint64_t length) {
  ArchiveSpot spot;
  spot.kind = kind;
  spot.offset = offset;
  spot.length = length;
  found.spots.push_back(spot);
}

// The kinds searched for after byte 0, each with its mark: the first valid
// one is taken.
struct Search {
  ArchiveKind kind;
  std::string_view mark;
  size_t mark_at;  // where the mark lies in the header
  bool done;
};

}  // namespace

uint32_t Crc32(std::string_view data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : data) crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint64_t CheckReadBound(uint64_t size) {
  return kCheckReadBase + std::min(size, UINT64_MAX / 16) * kCheckReadTimes;
}

Result<LocatedArchives> LocateArchives(int fd, uint64_t size, bool search_inside, uint64_t* check_reads) {
  uint64_t own = CheckReadBound(size);
  Reader r;
  r.fd = fd;
  r.size = size;
  r.budget = check_reads != nullptr ? check_reads : &own;
  LocatedArchives found;
  const std::string head = r.At(0, kArchiveHeadSize);
  const ArchiveKind first = DetectArchiveKind(head);
  if (first != ArchiveKind::kNone) {
    AddSpot(found, first, 0, size);
    found.spots.back().whole_file = true;
  }

  // ZIP, as unzip finds it.
  const ZipEnd end = FindZipEnd(r);
  bool unzip_view = false;
  uint64_t unzip_start = 0;
  if (first == ArchiveKind::kZip && head.compare(0, 4, "PK\x03\x04") == 0 && end.usable) {
    if (end.entries == 0) {
      found.problem = "its ZIP directory lists no entries, yet entries follow";
    } else if (end.first_entry != 0) {
      found.problem = "its ZIP directory (what unzip reads) is that of another archive, at byte " +
                      std::to_string(end.first_entry);
    }
  } else if (first != ArchiveKind::kZip && search_inside && end.usable && end.entries > 0) {
    unzip_view = true;
    unzip_start = end.first_entry;
    if (end.prefix > 0) {
      AddSpot(found, ArchiveKind::kZip, end.prefix, size - end.prefix);
    } else if (first == ArchiveKind::kNone) {
      // A self-extractor: the offsets count from the start of the program.
      AddSpot(found, ArchiveKind::kZip, 0, size);
      found.spots.back().whole_file = true;
    } else {
      found.problem = std::string("a ZIP directory counts from the start of this ") + ArchiveKindName(first) +
                      " archive";
    }
  }
  if (!search_inside || !found.problem.empty()) {
    if (!r.status.ok()) return r.status;
    return found;
  }

  Search searches[] = {
      {ArchiveKind::kZip, "PK\x03\x04"sv, 0, first == ArchiveKind::kZip},
      {ArchiveKind::kRar, "Rar!\x1A\x07"sv, 0, first == ArchiveKind::kRar},
      {ArchiveKind::kSevenZip, "7z\xBC\xAF\x27\x1C"sv, 0, first == ArchiveKind::kSevenZip},
      {ArchiveKind::kArj, "\x60\xEA"sv, 0, first == ArchiveKind::kArj},
      {ArchiveKind::kLzh, "-l"sv, 2, first == ArchiveKind::kLzh},
      {ArchiveKind::kZoo, "ZOO "sv, 0, first == ArchiveKind::kZoo},
      {ArchiveKind::kArc, "\x1A"sv, 0, first == ArchiveKind::kArc},
      {ArchiveKind::kCab, "MSCF\0\0\0\0"sv, 0, false},
  };
  bool tar_done = first == ArchiveKind::kTar;
  // Cabinets already found, whose insides are theirs (the one at byte 0 too).
  std::vector<std::pair<uint64_t, uint64_t>> cabinets;
  if (first == ArchiveKind::kCab) {
    uint64_t length = size;
    if (ValidCab(r, 0, &length)) cabinets.push_back({0, length});
  }
  for (uint64_t pos = 0; pos < size && r.status.ok() && !r.spent; pos += kChunk) {
    const std::string data = r.Chunk(pos, kChunk + kOverlap);
    const size_t scan = std::min(kChunk, data.size());
    for (Search& s : searches) {
      if (s.done) continue;
      for (size_t i = data.find(s.mark); i != std::string::npos && !s.done && !r.spent;
           i = data.find(s.mark, i + 1)) {
        if (i < s.mark_at) continue;
        const size_t rel = i - s.mark_at;
        if (rel >= scan) break;
        const uint64_t o = pos + rel;
        if (o == 0) continue;
        switch (s.kind) {
          case ArchiveKind::kZip:
            if (ValidZipEntry(r, o)) {
              s.done = true;
              if (!unzip_view || o != unzip_start) {
                AddSpot(found, ArchiveKind::kZip, o, size - o);
                found.spots.back().by_entry = true;
              }
            }
            break;
          case ArchiveKind::kCab: {
            uint64_t length = 0;
            const bool inside = std::any_of(cabinets.begin(), cabinets.end(), [o](const auto& c) {
              return o >= c.first && o < c.first + c.second;
            });
            if (!inside && ValidCab(r, o, &length)) {
              cabinets.push_back({o, length});
              if (cabinets.size() - (first == ArchiveKind::kCab ? 1 : 0) > kMaxCabinets) {
                found.problem = "it holds more than " + std::to_string(kMaxCabinets) + " cabinets";
                return found;
              }
              AddSpot(found, ArchiveKind::kCab, o, length);
            }
            break;
          }
          default: {
            bool valid = false;
            switch (s.kind) {
              case ArchiveKind::kRar: valid = ValidRar(r, o); break;
              case ArchiveKind::kSevenZip: valid = ValidSevenZip(r, o); break;
              case ArchiveKind::kArj: valid = ValidArj(r, o); break;
              case ArchiveKind::kLzh: valid = ValidLzh(r, o); break;
              case ArchiveKind::kZoo: valid = ValidZoo(r, o); break;
              case ArchiveKind::kArc:
                // A lone 1Ah is common: its method and name are looked at
                // here before the chain is followed.
                valid = (rel + 29 > data.size() || (U8(data, rel + 1) >= 1 && U8(data, rel + 1) <= 0x14 &&
                                                     ArcName(data, rel + 2))) &&
                        ValidArc(r, o);
                break;
              default: break;
            }
            if (valid) {
              s.done = true;
              AddSpot(found, s.kind, o, size - o);
            }
            break;
          }
        }
      }
    }
    // tar, on the 512-byte blocks GNU tar reads (kChunk is a multiple).
    for (size_t i = 0; !tar_done && i + 512 <= data.size() && i < scan; i += 512) {
      if (pos + i == 0) continue;
      if (ValidTarBlock(std::string_view(data).substr(i, 512))) {
        tar_done = true;
        AddSpot(found, ArchiveKind::kTar, pos + i, size - pos - i);
      }
    }
  }
  if (!r.status.ok()) return r.status;
  if (r.spent) {
    found.spots.clear();
    found.problem = "it holds too many archive marks to look through";
    return found;
  }
  std::stable_sort(found.spots.begin(), found.spots.end(),
                   [](const ArchiveSpot& a, const ArchiveSpot& b) { return a.offset < b.offset; });
  return found;
}

}  // namespace qelmo
