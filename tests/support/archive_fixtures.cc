/*
 * Assembles archives in memory, one header field at a time. Multi-byte numbers go through one
 * little-endian writer, and each RAR header is built whole before its checksum is put in front.
 * Entry data is copied unchanged except in the LZW builder, which compresses a single string.
 */
#include "tests/support/archive_fixtures.h"

#include <cstdint>
#include <map>

namespace qelmo {
namespace {

// CRC-16 as LHA and ARC use it (reflected polynomial 0xA001).
uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Appends the lowest byte first: 0x5A2B in 2 bytes becomes 2B 5A. Higher bytes are dropped
// silently, and `bytes` must not exceed 4, the width of `value`.
void PutLe(std::string& s, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A RAR block: its CRC (the low half of the CRC-32 of the rest) first.
std::string RarBlock(const std::string& rest) {
  std::string block;
  PutLe(block, Crc32(rest) & 0xFFFF, 2);
  return block + rest;
}

}  // namespace

std::string MakeLzh(const ArchiveEntries& entries) {
  std::string archive;
  for (const auto& [name, data] : entries) {
    std::string body = "-lh0-";
    PutLe(body, static_cast<uint32_t>(data.size()), 4);
    PutLe(body, static_cast<uint32_t>(data.size()), 4);
    PutLe(body, 0x5A2B6000, 4);  // DOS time and date
    body += '\x20';              // attribute
    body += '\0';                // header level
    body += static_cast<char>(name.size());
    body += name;
    PutLe(body, Crc16(data), 2);
    // Size and sum cover the header after these two bytes, not the data. The size is 22 plus the
    // name length, so a 5-letter name gives 27, and it must fit one byte.
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    archive += static_cast<char>(body.size());
    archive += static_cast<char>(sum & 0xFF);
    archive += body + data;
  }
  archive += '\0';
  return archive;
}

std::string MakeRar(const ArchiveEntries& entries, bool encrypted) {
  // The explicit length keeps the final NUL, which a plain C string would lose.
  std::string archive("Rar!\x1A\x07\x00", 7);
  std::string main;
  main += '\x73';   // main header
  PutLe(main, 0, 2);  // flags
  PutLe(main, 13, 2);
  PutLe(main, 0, 2);
  PutLe(main, 0, 4);
  archive += RarBlock(main);
  for (const auto& [name, data] : entries) {
    std::string file;
    file += '\x74';  // file header
    PutLe(file, 0x8000 | (encrypted ? 0x04 : 0), 2);
    // The size counts the 2 checksum bytes RarBlock puts in front; the fixed fields take 32, so
    // "a.txt" gives 37.
    PutLe(file, static_cast<uint32_t>(32 + name.size()), 2);
    PutLe(file, static_cast<uint32_t>(data.size()), 4);  // packed
    PutLe(file, static_cast<uint32_t>(data.size()), 4);  // unpacked
    file += '\0';                                        // MS-DOS
    PutLe(file, Crc32(data), 4);
    PutLe(file, 0x5A2B6000, 4);
    file += '\x14';  // version 2.0 to unpack
    file += '\x30';  // stored
    PutLe(file, static_cast<uint32_t>(name.size()), 2);
    PutLe(file, 0x20, 4);
    file += name;
    archive += RarBlock(file) + data;
  }
  std::string end;
  end += '\x7B';
  PutLe(end, 0x4000, 2);
  PutLe(end, 7, 2);
  return archive + RarBlock(end);
}

std::string MakeArc(const ArchiveEntries& entries) {
  std::string archive;
  for (const auto& [name, data] : entries) {
    archive += '\x1A';
    archive += '\x02';  // stored
    std::string field = name.substr(0, 12);
    // The field is 13 bytes, NUL-padded; names sharing their first 12 characters come out
    // identical.
    field.resize(13, '\0');
    archive += field;
    PutLe(archive, static_cast<uint32_t>(data.size()), 4);
    PutLe(archive, 0x5A2B, 2);  // date
    PutLe(archive, 0x6000, 2);  // time
    PutLe(archive, Crc16(data), 2);
    PutLe(archive, static_cast<uint32_t>(data.size()), 4);
    archive += data;
  }
  archive += '\x1A';
  archive += '\0';
  return archive;
}

std::string MakeCompress(const std::string& data) {
  std::string out("\x1f\x9d\x90", 3);  // block mode, 16-bit codes at most
  std::map<std::string, uint32_t> codes;
  for (uint32_t i = 0; i < 256; ++i) codes[std::string(1, static_cast<char>(i))] = i;
  uint32_t next = 257;  // 256 is the clear code
  uint32_t bits = 0;
  int held = 0;
  auto emit = [&](uint32_t code) {
    // Codes are packed low bits first; up to 7 bits wait in `bits` for the next code.
    bits |= code << held;
    held += 9;
    while (held >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      held -= 8;
    }
  };
  std::string w;
  for (char c : data) {
    // `w` is the longest match so far. For "aaa", 97 goes out and "aa" becomes 257, which then
    // covers the rest, giving bytes 61 02 02 after the header.
    if (codes.count(w + c) != 0) {
      w += c;
      continue;
    }
    emit(codes[w]);
    codes[w + c] = next++;
    w = std::string(1, c);
  }
  if (!w.empty()) emit(codes[w]);
  if (held > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

}  // namespace qelmo
