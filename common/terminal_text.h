// Outside text on its way to the sysop's terminal: the one filter for what
// others chose (a caller's file name, an archive member's name, a tool's
// message naming either), as a stream or as a whole text.
//
// Such a name may be a terminal escape sequence, so every control is shown
// as "?" (or left out, when the caller asks for that):
//   - bytes below 32, except CR, LF, BS and TAB when kept (a transfer
//     driver's progress line needs them), and DEL;
//   - the C1 controls U+0080-U+009F in their UTF-8 form (C2 80 to C2 9F):
//     a UTF-8 terminal takes U+009B for ESC [;
//   - the bytes 80-9F outside a well-formed UTF-8 sequence: a terminal not
//     in UTF-8 mode takes a lone 9B for ESC [ itself.
// Everything else passes as it came: well-formed UTF-8 (strict: no overlong
// forms, surrogates or code points past U+10FFFF), and bytes A0-FF outside a
// sequence (a CP437 name's lines and letters), which a UTF-8 terminal shows
// as replacement characters and an 8-bit one as letters; neither acts on
// them. So the output never holds a lone byte 80-9F, nor C2 followed by one.
// (An 8-bit console would still act on the continuation bytes inside
// well-formed UTF-8, as it does on those of the door's own screen, which is
// drawn in UTF-8.)
//
// A sequence cut between two chunks is held until its rest arrives, so the
// chunks' boundaries never change the result; Finish gives back what is
// held at the end. Text that is not shown on the terminal (FILES.BBS
// descriptions, CP437 with letters at 80-9F) is not for this filter.
#ifndef QELMO_COMMON_TERMINAL_TEXT_H_
#define QELMO_COMMON_TERMINAL_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

struct TerminalTextRules {
  bool keep_line_controls = false;  // CR, LF, BS and TAB pass
  bool drop_controls = false;       // a control is left out instead of shown as "?"
};

// A transfer driver's report: its progress line keeps working.
inline constexpr TerminalTextRules kProgressText = {.keep_line_controls = true, .drop_controls = false};

struct TerminalTextFilter {
  TerminalTextRules rules = kProgressText;
  // The start of a UTF-8 sequence not yet complete.
  unsigned char held[4] = {};
  uint8_t held_size = 0;
  uint8_t needed = 0;  // the sequence's whole length

  // The shown form of `chunk`, following what came before.
  std::string Feed(std::string_view chunk);
  // What is still held at the end of the stream.
  std::string Finish();
};

// The shown form of a whole text under `rules`.
std::string TerminalText(std::string_view text, TerminalTextRules rules = {});

}  // namespace qelmo

#endif  // QELMO_COMMON_TERMINAL_TEXT_H_
