/*
 * Copies a stream with its control bytes shown as "?", holding back each 0xC2 until the next byte
 * shows whether the two form a C1 control. Finish must follow the last Feed, or a byte still held
 * is lost.
 */
#include "common/terminal_text.h"

namespace qelmo {
namespace {

constexpr unsigned char kC1Lead = 0xC2;

bool KeptControl(unsigned char u) { return u == '\r' || u == '\n' || u == '\b' || u == '\t'; }

}  // namespace

std::string TerminalTextFilter::Feed(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + 1);
  for (const char ch : chunk) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (held_lead) {
      held_lead = false;
      if (u >= 0x80 && u <= 0x9F) {
        out += '?';
        continue;
      }
      // The held byte was no C1 lead after all, so it goes out before `ch` is judged by itself;
      // `ch` may be another 0xC2 and be held in turn.
      out += static_cast<char>(kC1Lead);
    }
    if (u == kC1Lead) {
      held_lead = true;
    } else if ((u < 32 && !KeptControl(u)) || u == 127) {
      out += '?';
    } else {
      out += ch;
    }
  }
  return out;
}

std::string TerminalTextFilter::Finish() {
  if (!held_lead) return "";
  held_lead = false;
  return std::string(1, static_cast<char>(kC1Lead));
}

}  // namespace qelmo
