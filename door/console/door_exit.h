// How the door ends and how errors travel. Ending the door unwinds to main
// (EndDoor throws DoorEnded); an error is a DoorError carrying a run-time
// error code (platform/dos_error.h), caught by the one active handler.
#ifndef QELMO_DOOR_CONSOLE_DOOR_EXIT_H_
#define QELMO_DOOR_CONSOLE_DOOR_EXIT_H_

#include <stdexcept>
#include <string>

namespace qelmo {

struct DoorEnded {
  int exit_code = 0;
};

class DoorError : public std::runtime_error {
 public:
  explicit DoorError(int code, const std::string& what = "door error")
      : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_DOOR_EXIT_H_
