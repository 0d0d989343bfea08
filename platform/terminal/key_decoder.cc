#include "platform/terminal/key_decoder.h"

#include <cstdint>

namespace qelmo {
namespace {

constexpr char kEsc = '\x1b';
// Longer than any sequence a terminal sends for a key; beyond it the bytes
// are dropped as noise.
constexpr size_t kMaxSequence = 16;

LocalKey Plain(char ch) {
  LocalKey key;
  key.key = std::string(1, ch == '\x7f' ? '\x08' : ch);
  return key;
}

LocalKey Extended(int scan_code) {
  LocalKey key;
  key.key = std::string(1, '\0') + static_cast<char>(scan_code);
  key.scan = scan_code;
  return key;
}

LocalKey Alt(int scan_code) {
  LocalKey key = Extended(scan_code);
  key.alt = true;
  return key;
}

// The key of a final byte shared by "ESC [" and "ESC O" sequences; 0 if none.
int FinalScanCode(char final_byte) {
  switch (final_byte) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': return scan::kF1;
    case 'Q': return scan::kF1 + 1;
    case 'R': return scan::kF1 + 2;
    case 'S': return scan::kF1 + 3;
    default: return 0;
  }
}

// "ESC [ n ~" keys (vt220 / xterm numbering).
int TildeScanCode(int n) {
  switch (n) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kInsert;
    case 3: return scan::kDelete;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPageUp;
    case 6: return scan::kPageDown;
    case 11: case 12: case 13: case 14: case 15: return scan::kF1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return scan::kF1 + 5 + (n - 17);
    case 23: return scan::kF11;
    case 24: return scan::kF12;
    default: return 0;
  }
}

bool IsCsiParameter(char ch) { return ch >= 0x20 && ch <= 0x3F; }
bool IsCsiFinal(char ch) { return ch >= 0x40 && ch <= 0x7E; }

// Emits the key of a complete "ESC [ ..." sequence (nothing for one this
// decoder does not know).
void FinishCsi(std::string_view sequence, std::deque<LocalKey>& keys) {
  const std::string_view body = sequence.substr(2, sequence.size() - 3);
  const char final_byte = sequence.back();
  if (final_byte == '~') {
    int n = 0;
    for (char ch : body) {
      if (ch < '0' || ch > '9') break;  // ";5" and the like: modifiers are not kept
      n = n * 10 + (ch - '0');
      if (n > 1000) return;
    }
    if (int code = TildeScanCode(n)) keys.push_back(Extended(code));
    return;
  }
  if (int code = FinalScanCode(final_byte)) keys.push_back(Extended(code));
}

// Tries to finish decoder.pending (ESC plus at least one byte). Returns false
// while more bytes are needed.
bool Advance(KeyDecoder& decoder, std::deque<LocalKey>& keys, std::string& replay) {
  std::string& p = decoder.pending;
  const char second = p[1];
  if (second == '[') {
    if (p.size() == 2) return false;
    if (p[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
      if (p.size() == 3) return false;
      if (p[3] >= 'A' && p[3] <= 'E') keys.push_back(Extended(scan::kF1 + (p[3] - 'A')));
      p.clear();
      return true;
    }
    const char last = p.back();
    if (IsCsiFinal(last)) {
      FinishCsi(p, keys);
      p.clear();
      return true;
    }
    if (IsCsiParameter(last) && p.size() < kMaxSequence) return false;
    // Not a key sequence: drop it; a byte that does not belong to it is kept.
    if (!IsCsiParameter(last)) replay.push_back(last);
    p.clear();
    return true;
  }
  if (second == 'O') {
    if (p.size() == 2) return false;
    if (int code = FinalScanCode(p[2])) keys.push_back(Extended(code));
    p.clear();
    return true;
  }
  if (second == kEsc) {  // ESC ESC: the first was the Escape key
    keys.push_back(Plain(kEsc));
    p.resize(1);
    return false;
  }
  if (int code = AltScanCode(second)) {
    keys.push_back(Alt(code));
  } else {
    keys.push_back(Plain(kEsc));
    replay.push_back(second);
  }
  p.clear();
  return true;
}

}  // namespace

int AltScanCode(char ch) {
  // Scan codes of the PC keyboard's letter rows.
  static constexpr uint8_t kLetters[26] = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
  };
  if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
  if (ch == '0') return 129;
  return 0;
}

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::deque<LocalKey>& keys) {
  std::string replay;
  for (size_t i = 0; i < bytes.size() || !replay.empty();) {
    char ch;
    if (!replay.empty()) {
      ch = replay.front();
      replay.erase(0, 1);
    } else {
      ch = bytes[i++];
    }
    if (decoder.pending.empty()) {
      if (ch == kEsc) {
        decoder.utf8 = Utf8Cp437Decoder{};  // a character cut short is dropped
        decoder.pending.push_back(ch);
      } else if (static_cast<unsigned char>(ch) < 0x80 && !Utf8Pending(decoder.utf8)) {
        keys.push_back(Plain(ch));
      } else {
        std::string decoded;
        DecodeUtf8(decoder.utf8, std::string_view(&ch, 1), decoded);
        for (char code : decoded) keys.push_back(Plain(code));
      }
      continue;
    }
    decoder.pending.push_back(ch);
    Advance(decoder, keys, replay);
  }
}

void FlushKeys(KeyDecoder& decoder, std::deque<LocalKey>& keys) {
  decoder.utf8 = Utf8Cp437Decoder{};  // the rest of a character did not come
  if (decoder.pending.empty()) return;
  const std::string rest = decoder.pending.substr(1);
  decoder.pending.clear();
  if (rest == "O") {  // Alt-Shift-O, not the start of a sequence after all
    keys.push_back(Alt(AltScanCode('O')));
    return;
  }
  keys.push_back(Plain(kEsc));
  for (char ch : rest) keys.push_back(Plain(ch));
}

}  // namespace qelmo
