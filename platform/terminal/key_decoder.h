// Turns the bytes a terminal sends for the sysop's keys into the door's key
// model. A plain byte is one character (DEL 7Fh comes as backspace 08h).
// Bytes 128-255 are UTF-8, as the sysop's screen is drawn in UTF-8: each
// character becomes its CP437 code ("é" 82h, "─" C4h), as a UTF-8 caller's
// keys do (cp437_utf8.h); one CP437 has no code for, and a broken sequence,
// are dropped whole. The terminal's sequences for arrows, Home,
// End, PgUp, PgDn, Insert, Delete and F1-F12 become character 0 + the PC scan
// code; ESC + a letter or digit is that key typed with Alt (alt set, key
// character 0 + the letter's scan code, Alt-J "\0" "\x24").
//
// A sequence may arrive split over several reads, so an unfinished one (an
// escape sequence or a UTF-8 character) is kept in the decoder. The terminal
// calls FlushKeys when no further byte came in time: a lone ESC is then the
// Escape key, and an unfinished character is dropped.
#ifndef QELMO_PLATFORM_TERMINAL_KEY_DECODER_H_
#define QELMO_PLATFORM_TERMINAL_KEY_DECODER_H_

#include <deque>
#include <string>
#include <string_view>

#include "common/cp437_utf8.h"
#include "platform/terminal/local_terminal.h"

namespace qelmo {

struct KeyDecoder {
  std::string pending;  // an unfinished escape sequence, ESC first; empty when none
  Utf8Cp437Decoder utf8;  // an unfinished UTF-8 character
};

// PC scan codes of the extended keys the decoder produces.
namespace scan {
inline constexpr int kF1 = 59;  // F1-F10 are 59-68
inline constexpr int kF10 = 68;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
}  // namespace scan

// The PC scan code of a letter (either case) or digit typed with Alt; 0 for
// any other byte.
int AltScanCode(char ch);

// Decodes `bytes`, appending finished keys to `keys`.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::deque<LocalKey>& keys);

// No more bytes are coming for now: an unfinished sequence is given out as
// the Escape key followed by its other bytes as plain keys.
void FlushKeys(KeyDecoder& decoder, std::deque<LocalKey>& keys);

inline bool KeysPending(const KeyDecoder& decoder) {
  return !decoder.pending.empty() || Utf8Pending(decoder.utf8);
}

}  // namespace qelmo

#endif  // QELMO_PLATFORM_TERMINAL_KEY_DECODER_H_
