// A private clamd for tests: the real /usr/sbin/clamd with a configuration,
// socket, pid file, log and temporary directory of its own, scanning with a
// database the test wrote (clamav_marker.h). It runs in the foreground as
// the test's child and dies with the test process; no system service and
// no system database is touched. Start waits until the socket answers
// PING (the condition, polled; no fixed sleep).
#ifndef QELMO_TESTS_SUPPORT_CLAMD_SERVER_H_
#define QELMO_TESTS_SUPPORT_CLAMD_SERVER_H_

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace qelmo {

inline constexpr char kClamdProgram[] = "/usr/sbin/clamd";

// A client's PING over the Unix socket `path`: true when PONG comes back
// within `timeout_ms`.
bool ClamdAnswersPing(const std::string& path, int timeout_ms);

class ClamdServer {
 public:
  ClamdServer() = default;
  ~ClamdServer();
  ClamdServer(const ClamdServer&) = delete;
  ClamdServer& operator=(const ClamdServer&) = delete;

  // /usr/sbin/clamd is there (package clamav-daemon).
  static bool Installed();

  // Starts clamd on the database directory `database` with the clamd.conf
  // lines `extra` added; with `tcp`, also on a free loopback TCP port.
  // False, with why(), when it does not answer within 60 s.
  bool Start(const std::string& database, const std::string& extra = "", bool tcp = false);

  // Kills clamd outright (SIGKILL) and reaps it; its socket file stays, as
  // after a crash.
  void Kill();

  bool running() const { return pid_ > 0; }
  const std::string& socket_path() const { return socket_; }
  // "tcp:127.0.0.1:PORT" when started with `tcp`.
  std::string tcp_address() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }
  const std::string& why() const { return why_; }
  // clamd's own log, for failure messages.
  std::string log() const;

 private:
  bool StartOnce(const std::string& database, const std::string& extra, int port);

  TempDir dir_;
  std::string socket_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string why_;
};

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_CLAMD_SERVER_H_
