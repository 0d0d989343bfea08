// The caller's side of a telnet connection, for end-to-end tests: a
// terminal program's telnet layer written apart from the door's, so the two
// check each other.
//
// It agrees to BINARY and SUPPRESS-GO-AHEAD both ways and to the door's
// ECHO, refuses everything else, and answers a request only when it changes
// an option's state (no loops). Received data has IAC IAC undoubled and every
// command removed; the commands are recorded in order. Keys go out with
// Enter as CR NUL (what classic telnet clients send) and 255 doubled; a
// transfer's bytes go out with 255 doubled only (binary agreed).
#ifndef QELMO_TESTS_SUPPORT_TELNET_CLIENT_H_
#define QELMO_TESTS_SUPPORT_TELNET_CLIENT_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelmo {

class TelnetClient {
 public:
  // Decodes bytes from the door; answers to send back go to `replies`.
  std::string FromDoor(std::string_view bytes, std::string& replies);
  // Keys typed by the caller.
  std::string Keys(std::string_view text) const;
  // Bytes of a transfer program.
  std::string Data(std::string_view bytes) const;

  // Every WILL/WONT/DO/DONT received: (verb, option).
  const std::vector<std::pair<int, int>>& commands() const { return commands_; }
  // Options in force: what the client does (it answered DO with WILL) and
  // what the door does (the client answered WILL with DO).
  bool ClientDoes(int option) const { return client_.count(option) != 0; }
  bool DoorDoes(int option) const { return door_.count(option) != 0; }

 private:
  enum class State { kData, kIac, kVerb, kSub, kSubIac };
  State state_ = State::kData;
  int verb_ = 0;
  std::set<int> client_, door_;
  std::vector<std::pair<int, int>> commands_;
};

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_TELNET_CLIENT_H_
