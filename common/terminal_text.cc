#include "common/terminal_text.h"

namespace qelmo {
namespace {

bool LineControl(unsigned char u) { return u == '\r' || u == '\n' || u == '\b' || u == '\t'; }

void Control(const TerminalTextRules& rules, std::string& out) {
  if (!rules.drop_controls) out += '?';
}

// A byte that is not part of a well-formed sequence: only 80-9F act on an
// 8-bit terminal (the leads C0-FF and A0-BF are letters there).
void Lone(const TerminalTextRules& rules, unsigned char u, std::string& out) {
  if (u >= 0x80 && u <= 0x9F) {
    Control(rules, out);
  } else {
    out += static_cast<char>(u);
  }
}

// The length of the sequence a lead byte starts; 0 for a byte that starts
// none (ASCII, a continuation byte, C0, C1, F5-FF).
uint8_t SequenceLength(unsigned char u) {
  if (u >= 0xC2 && u <= 0xDF) return 2;
  if (u >= 0xE0 && u <= 0xEF) return 3;
  if (u >= 0xF0 && u <= 0xF4) return 4;
  return 0;
}

// Whether `u` may follow the held bytes: the second byte's range depends on
// the lead (no overlong forms, no surrogates, nothing past U+10FFFF).
bool Continues(const TerminalTextFilter& f, unsigned char u) {
  if (f.held_size == 1) {
    switch (f.held[0]) {
      case 0xE0: return u >= 0xA0 && u <= 0xBF;
      case 0xED: return u >= 0x80 && u <= 0x9F;
      case 0xF0: return u >= 0x90 && u <= 0xBF;
      case 0xF4: return u >= 0x80 && u <= 0x8F;
      default: break;
    }
  }
  return u >= 0x80 && u <= 0xBF;
}

void FlushHeld(TerminalTextFilter& f, std::string& out) {
  for (uint8_t i = 0; i < f.held_size; ++i) Lone(f.rules, f.held[i], out);
  f.held_size = 0;
  f.needed = 0;
}

void Step(TerminalTextFilter& f, unsigned char u, std::string& out) {
  if (f.held_size > 0) {
    if (Continues(f, u)) {
      f.held[f.held_size++] = u;
      if (f.held_size < f.needed) return;
      // U+0080-U+009F is the only C1 range, and only C2 80-9F encodes it.
      if (f.held[0] == 0xC2 && f.held[1] <= 0x9F) {
        Control(f.rules, out);
      } else {
        out.append(reinterpret_cast<const char*>(f.held), f.held_size);
      }
      f.held_size = 0;
      f.needed = 0;
      return;
    }
    FlushHeld(f, out);  // then `u` starts afresh
  }
  if (u < 0x20 || u == 0x7F) {
    if (f.rules.keep_line_controls && LineControl(u)) {
      out += static_cast<char>(u);
    } else {
      Control(f.rules, out);
    }
  } else if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (const uint8_t length = SequenceLength(u); length != 0) {
    f.held[0] = u;
    f.held_size = 1;
    f.needed = length;
  } else {
    Lone(f.rules, u, out);
  }
}

}  // namespace

std::string TerminalTextFilter::Feed(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + held_size);
  for (const char ch : chunk) Step(*this, static_cast<unsigned char>(ch), out);
  return out;
}

std::string TerminalTextFilter::Finish() {
  std::string out;
  FlushHeld(*this, out);
  return out;
}

std::string TerminalText(std::string_view text, TerminalTextRules rules) {
  TerminalTextFilter filter;
  filter.rules = rules;
  std::string out = filter.Feed(text);
  out += filter.Finish();
  return out;
}

}  // namespace qelmo
