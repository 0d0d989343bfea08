// Text of outside programs on its way to the sysop's terminal, as a stream.
//
// A transfer driver's report names files, and a name the caller chose may be
// a terminal escape sequence, so the report is copied with every control
// byte shown as "?": bytes below 32 other than CR, LF, BS and TAB (which
// keep a driver's progress line working), DEL, and the UTF-8 forms of the C1
// controls (U+0080-U+009F; U+009B is CSI to a UTF-8 terminal). A C1 form cut
// between two chunks is recognised all the same.
#ifndef QELMO_COMMON_TERMINAL_TEXT_H_
#define QELMO_COMMON_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace qelmo {

struct TerminalTextFilter {
  bool held_lead = false;  // the last chunk ended in the first byte of a C1 form

  // The printable form of `chunk`, following what came before.
  std::string Feed(std::string_view chunk);
  // What is still held at the end of the stream.
  std::string Finish();
};

}  // namespace qelmo

#endif  // QELMO_COMMON_TERMINAL_TEXT_H_
