// A socket that stands where clamd would, for tests of what a client does
// when clamd misbehaves: it serves on a Unix socket of its own, from a
// thread, one connection at a time, until it is destroyed.
//
//   kSilent   accepts and reads, never answers (not even PING)
//   kPongOnly answers PING; of an INSTREAM nothing is read past the
//             command, and nothing is answered (until the client leaves)
//   kReply    answers PING; an INSTREAM is read to its end and answered:
//             the n-th with replies[n-1], past the last with the last
//   kRelay    passes every connection on to the real clamd at `target`;
//             once connection number `trigger_connection` (from 1) has
//             carried `trigger_bytes` from the client (0: as it is
//             accepted), `trigger` runs once, on this thread (a test kills
//             clamd there), and the relay goes on with what is left
#ifndef QELMO_TESTS_SUPPORT_CLAMD_STAND_IN_H_
#define QELMO_TESTS_SUPPORT_CLAMD_STAND_IN_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace qelmo {

enum class StandInMode { kSilent, kPongOnly, kReply, kRelay };

struct StandInOptions {
  StandInMode mode = StandInMode::kSilent;
  std::vector<std::string> replies;  // kReply, without their NUL
  std::string target;  // kRelay: clamd's socket
  int trigger_connection = 0;
  size_t trigger_bytes = 0;
  std::function<void()> trigger;
};

class ClamdStandIn {
 public:
  explicit ClamdStandIn(StandInOptions options);
  explicit ClamdStandIn(StandInMode mode) : ClamdStandIn(WithMode(mode)) {}
  ~ClamdStandIn();
  ClamdStandIn(const ClamdStandIn&) = delete;
  ClamdStandIn& operator=(const ClamdStandIn&) = delete;

  const std::string& socket_path() const { return socket_; }
  // Connections accepted so far.
  int connections() const { return connections_.load(); }
  // The trigger has run.
  bool triggered() const { return triggered_.load(); }

 private:
  static StandInOptions WithMode(StandInMode mode) {
    StandInOptions options;
    options.mode = mode;
    return options;
  }
  void Serve();
  void Handle(int client, int number);
  void Relay(int client, int number);

  StandInOptions options_;
  TempDir dir_;
  std::string socket_;
  UniqueFd listener_;
  PipeFds stop_;
  std::atomic<int> connections_{0};
  size_t streams_ = 0;  // INSTREAMs answered (the serving thread's)
  std::atomic<bool> triggered_{false};
  std::thread thread_;
};

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_CLAMD_STAND_IN_H_
