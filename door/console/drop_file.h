// The BBS drop file (doc/drop-file.md), DORINFO<n>.DEF or LOCAL.DEF in the
// current directory: read once by OpenConsole and handed out through
// DropField.
//
// DropField codes: 0 load; 1 first name; 2 last name; 3 city; 4 graphics; 5
// security text; 6 time allowed in seconds (signed-number text); 7 COM port
// text; 8 speed text; 9 sysop first name; 10 sysop last name; 11 BBS name;
// 12 comm_port (signed-number text). Any other code leaves the text unchanged.
#ifndef QELMO_DOOR_CONSOLE_DROP_FILE_H_
#define QELMO_DOOR_CONSOLE_DROP_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

struct DropFile {
  std::string bbs_name;           // line 1
  std::string sysop_first_name;   // line 2
  std::string sysop_last_name;    // line 3
  std::string com_port_text;      // line 4
  std::string speed_text;         // line 5
  std::string line6;              // line 6, not kept by the door otherwise
  std::string first_name;         // line 7, ProperCase
  std::string last_name;          // line 8, ProperCase
  std::string city;               // line 9
  std::string graphics;           // line 10
  std::string security_text;      // line 11, first item
  int32_t time_allowed = 0;       // line 12 * 60
  int comm_port = -1;             // COM digit - 1; -1 local mode
  bool loaded = false;
};

enum class DropFileStatus { kOk, kNotFound, kBadContents };

// Parses the text of a drop file. kBadContents for fewer than 12 lines or a
// non-numeric line 12.
DropFileStatus ParseDropFile(std::string_view contents, DropFile* drop);

// Looks for "dorinfo<node_text>.def", then "local.def" (case-insensitive) in
// the current directory and parses the first found. `found_name` receives the
// name opened.
DropFileStatus LoadDropFile(std::string_view node_text, DropFile* drop, std::string* found_name = nullptr);

// Codes 1-12 as in the header comment; other codes leave `text` unchanged.
void DropField(const DropFile& drop, int code, std::string& text);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_DROP_FILE_H_
