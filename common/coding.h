// Little-endian fixed-width integers in byte buffers, the layout of the
// BBS's binary records (EXITINFO.BBS). Reading and writing byte by byte
// keeps the record layout independent of the host's struct packing and
// byte order; a record is never copied to or from a struct with memcpy.
//
// The caller guarantees the buffer holds the 2 or 4 bytes at `p`.
// The signed forms are two's complement (-1 is FF FF).
#ifndef QELMO_COMMON_CODING_H_
#define QELMO_COMMON_CODING_H_

#include <cstdint>

namespace qelmo {

inline void EncodeFixed16(char* p, uint16_t value) {
  p[0] = static_cast<char>(value & 0xFF);
  p[1] = static_cast<char>((value >> 8) & 0xFF);
}

inline uint16_t DecodeFixed16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) |
                               (static_cast<uint16_t>(static_cast<uint8_t>(p[1])) << 8));
}

inline void EncodeFixedInt16(char* p, int16_t value) {
  EncodeFixed16(p, static_cast<uint16_t>(value));
}

inline int16_t DecodeFixedInt16(const char* p) {
  return static_cast<int16_t>(DecodeFixed16(p));
}

inline void EncodeFixed32(char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint32_t DecodeFixed32(const char* p) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
  return value;
}

inline void EncodeFixedInt32(char* p, int32_t value) {
  EncodeFixed32(p, static_cast<uint32_t>(value));
}

inline int32_t DecodeFixedInt32(const char* p) {
  return static_cast<int32_t>(DecodeFixed32(p));
}

}  // namespace qelmo

#endif  // QELMO_COMMON_CODING_H_
