#include "checkers/archive_kind.h"

#include <cstdint>

namespace qelmo {
namespace {

bool StartsWith(std::string_view head, std::string_view magic, size_t at = 0) {
  // The size test must come first, because substr throws when its offset lies past the end. A mark
  // of 5 bytes at offset 257 needs a head of at least 262 bytes; a shorter one simply does not
  // match.
  return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
}

// Plain char may be signed, so 0xEA could read as -22 and compare unequal to 0xEA. Going through
// uint8_t keeps values in 0 to 255. The caller must have checked that `at` is within head.
uint8_t Byte(std::string_view head, size_t at) { return static_cast<uint8_t>(head[at]); }

// "-lh?-", "-lz?-" (LHarc/LHA, also ICE's -lh1-) at offset 2, after the
// header length and checksum bytes.
bool IsLzh(std::string_view head) {
  if (head.size() < 7 || head[2] != '-' || head[3] != 'l' || head[6] != '-') return false;
  char family = head[4];
  char method = head[5];
  if (family == 'h') return (method >= '0' && method <= '7') || method == 'd';
  if (family == 'z') return method == 's' || method == '4' || method == '5';
  return false;
}

// ARC and PAK: 0x1A, a method byte, then a NUL-terminated entry name of at
// most 12 characters in a 13-byte field.
bool IsArc(std::string_view head) {
  // The minimum of 29 bytes also covers the name loop below, which reads no further than offset
  // 14.
  if (head.size() < 29 || Byte(head, 0) != 0x1A) return false;
  uint8_t method = Byte(head, 1);
  if (method == 0 || method > 0x14) return false;
  size_t length = 0;
  // Stops at the NUL or after 13 bytes. A name filling the whole field without a NUL leaves length
  // at 13 and is refused by the return, as is an empty name with length 0.
  while (length < 13 && head[2 + length] != '\0') {
    uint8_t c = Byte(head, 2 + length);
    if (c <= ' ' || c >= 0x7F) return false;
    ++length;
  }
  return length > 0 && length < 13;
}

bool IsZoo(std::string_view head) {
  return StartsWith(head, "ZOO ") && StartsWith(head, "\xDC\xA7\xC4\xFD", 20);
}

// ARJ's main header: 0x60 0xEA, a header size of at most 2600 bytes.
bool IsArj(std::string_view head) {
  if (head.size() < 4 || Byte(head, 0) != 0x60 || Byte(head, 1) != 0xEA) return false;
  // The size is stored low byte first: 0x2A 0x00 gives 42, while 0x00 0x00 gives 0 and is refused.
  unsigned size = Byte(head, 2) | (Byte(head, 3) << 8);
  return size > 0 && size <= 2600;
}

// zstd's frame, or a skippable frame (magic 184D2A50h to 184D2A5Fh) that
// zstd passes over to the frames after it.
bool IsZstd(std::string_view head) {
  return StartsWith(head, "\x28\xB5\x2F\xFD") ||
         (head.size() >= 4 && (Byte(head, 0) & 0xF0) == 0x50 && head.substr(1, 3) == "\x2A\x4D\x18");
}

// The 13-byte header of a .lzma file: properties (lc, lp, pb) of at most
// 224, a dictionary size of 2^n or 2^n + 2^(n-1) (as the tools write it),
// and the expanded size, unknown (all FFh) or below 2^48.
bool IsLzmaAlone(std::string_view head) {
  if (head.size() < 13 || Byte(head, 0) > 224) return false;
  uint32_t dict = 0;
  for (int i = 4; i >= 1; --i) dict = dict << 8 | Byte(head, static_cast<size_t>(i));
  bool plausible = false;
  for (int n = 12; n <= 30 && !plausible; ++n) {
    plausible = dict == (uint32_t{1} << n) || dict == (uint32_t{1} << n) + (uint32_t{1} << (n - 1));
  }
  if (!plausible) return false;
  bool unknown = true;
  for (size_t i = 5; i < 13; ++i) unknown &= Byte(head, i) == 0xFF;
  return unknown || (Byte(head, 11) == 0 && Byte(head, 12) == 0);
}

// Handed to tools that would otherwise ask for a password.
constexpr const char* kNoPassword = "qelmo-no-password";

bool HasExtension(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  size_t dot = host_path.rfind('.');
  // A dot counts only inside the last path component and not as its first character.
  // "/u.d/ARCHIVE" has its dot before the last slash, and in "/u/.ARJ" the dot is at slash + 1, so
  // neither has an extension.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace

ArchiveKind DetectArchiveKind(std::string_view head) {
  using std::literals::string_view_literals::operator""sv;
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06") ||
      StartsWith(head, "PK\x07\x08")) {
    return ArchiveKind::kZip;
  }
  if (StartsWith(head, "7z\xBC\xAF\x27\x1C")) return ArchiveKind::kSevenZip;
  if (StartsWith(head, "Rar!\x1A\x07"sv)) return ArchiveKind::kRar;
  if (IsLzh(head)) return ArchiveKind::kLzh;
  if (IsArj(head)) return ArchiveKind::kArj;
  if (IsZoo(head)) return ArchiveKind::kZoo;
  if (StartsWith(head, "MSCF\0\0\0\0"sv)) return ArchiveKind::kCab;
  if (StartsWith(head, "\x1F\x8B\x08")) return ArchiveKind::kGzip;
  if (StartsWith(head, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9') {
    return ArchiveKind::kBzip2;
  }
  if (StartsWith(head, "\xFD" "7zXZ\0"sv)) return ArchiveKind::kXz;
  if (StartsWith(head, "ustar", 257)) return ArchiveKind::kTar;
  if (IsZstd(head)) return ArchiveKind::kZstd;
  if (StartsWith(head, "\x04\x22\x4D\x18") || StartsWith(head, "\x02\x21\x4C\x18")) return ArchiveKind::kLz4;
  if (StartsWith(head, "LZIP\x01")) return ArchiveKind::kLzip;
  // compress: its mark, then the code width (9 to 16 bits) and no reserved bits.
  if (StartsWith(head, "\x1F\x9D") && head.size() > 2 && (Byte(head, 2) & 0x60) == 0 &&
      (Byte(head, 2) & 0x1F) >= 9 && (Byte(head, 2) & 0x1F) <= 16) {
    return ArchiveKind::kCompress;
  }
  if (IsArc(head)) return ArchiveKind::kArc;
  if (IsLzmaAlone(head)) return ArchiveKind::kLzma;
  return ArchiveKind::kNone;
}

const char* ArchiveKindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kNone: return "none";
    case ArchiveKind::kZip: return "ZIP";
    case ArchiveKind::kSevenZip: return "7z";
    case ArchiveKind::kLzh: return "LZH";
    case ArchiveKind::kArj: return "ARJ";
    case ArchiveKind::kRar: return "RAR";
    case ArchiveKind::kZoo: return "ZOO";
    case ArchiveKind::kArc: return "ARC";
    case ArchiveKind::kCab: return "CAB";
    case ArchiveKind::kGzip: return "gzip";
    case ArchiveKind::kBzip2: return "bzip2";
    case ArchiveKind::kXz: return "xz";
    case ArchiveKind::kTar: return "tar";
    case ArchiveKind::kZstd: return "zstd";
    case ArchiveKind::kLz4: return "lz4";
    case ArchiveKind::kLzip: return "lzip";
    case ArchiveKind::kLzma: return "lzma";
    case ArchiveKind::kCompress: return "compress (.Z)";
  }
  return "none";
}

std::vector<std::string> ArchiveTestCommand(ArchiveKind kind, const std::string& host_path) {
  switch (kind) {
    case ArchiveKind::kNone:
      return {};
    case ArchiveKind::kZip:
      return {"unzip", "-tqq", "-P", kNoPassword, host_path};
    case ArchiveKind::kSevenZip:
      return {"7z", "t", "-bso0", "-bsp0", std::string("-p") + kNoPassword, "--", host_path};
    case ArchiveKind::kLzh:
      return {"lha", "tq", host_path};
    case ArchiveKind::kArj:
      if (!HasExtension(host_path)) {
        return {"7z", "t", "-bso0", "-bsp0", std::string("-p") + kNoPassword, "--", host_path};
      }
      return {"arj", "t", "-y", std::string("-g") + kNoPassword, host_path};
    case ArchiveKind::kTar:
      return {"tar", "-t", "--force-local", "-f", host_path};
    case ArchiveKind::kGzip:
    case ArchiveKind::kCompress:
      return {"gzip", "-dc", "--", host_path};
    case ArchiveKind::kBzip2:
      return {"bzip2", "-dc", "--", host_path};
    case ArchiveKind::kXz:
      return {"xz", "-dc", "--", host_path};
    case ArchiveKind::kZstd:
      return {"zstd", "-dcq", "--", host_path};
    case ArchiveKind::kLz4:
      return {"lz4", "-dcq", "--", host_path};
    case ArchiveKind::kLzip:
      return {"lzip", "-dcq", "--", host_path};
    case ArchiveKind::kLzma:
      return {"xz", "--format=lzma", "-dc", "--", host_path};
    default:
      return {"lsar", "-t", host_path};
  }
}

bool IsCompressedStream(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kGzip:
    case ArchiveKind::kBzip2:
    case ArchiveKind::kXz:
    case ArchiveKind::kZstd:
    case ArchiveKind::kLz4:
    case ArchiveKind::kLzip:
    case ArchiveKind::kLzma:
    case ArchiveKind::kCompress:
      return true;
    default:
      return false;
  }
}

std::vector<std::string> ArchiveListCommand(ArchiveKind kind, const std::string& host_path) {
  if (kind == ArchiveKind::kNone || IsCompressedStream(kind)) return {};
  return {"lsar", "-j", "-nr", host_path};
}

std::vector<std::string> ArchiveUnpackCommand(const std::string& host_path, const std::vector<uint64_t>& indexes) {
  // No password: only an archive listed as unencrypted is unpacked, and
  // unar would apply one to an ARC entry (ARC marks no encryption) and
  // write garbled data. Asked for one, it has no terminal to ask on.
  std::vector<std::string> argv = {"unar", "-o", "-", "-q", "-nr", "-k", "skip", "-i", host_path};
  for (uint64_t index : indexes) argv.push_back(std::to_string(index));
  return argv;
}

}  // namespace qelmo
