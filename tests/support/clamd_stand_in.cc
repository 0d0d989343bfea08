/*
 * Serves a Unix socket from a background thread, either playing clamd's part or relaying to a real
 * one. Serve runs Handle or Relay to its end before it accepts the next client, so streams_ needs
 * no lock; connections_ and triggered_ are atomic because the test reads them from its own thread.
 * Each poll also watches the stop_ pipe. The destructor writes one byte there that nobody reads,
 * so the pipe stays readable and every nested loop returns in turn before the join.
 */
#include "tests/support/clamd_stand_in.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qelmo {
namespace {

// Binds and listens on `path`, or connects to it when listen_on is false. The descriptor stays the
// caller's either way.
bool Unix(int fd, const std::string& path, bool listen_on) {
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const auto* a = reinterpret_cast<const struct sockaddr*>(&addr);
  if (!listen_on) return connect(fd, a, sizeof addr) == 0;
  return bind(fd, a, sizeof addr) == 0 && listen(fd, 16) == 0;
}

void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A peer that has gone ends the sending without a report; the callers have nothing left to do
    // for it.
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

ClamdStandIn::ClamdStandIn(StandInOptions options) : options_(std::move(options)) {
  socket_ = dir_.Path("stand-in.sock");
  listener_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  MakePipe(&stop_);
  // Without a working listener Serve returns at once, but the thread is started all the same, so
  // the destructor has one to join.
  if (!listener_ || !Unix(listener_.get(), socket_, true)) listener_.reset();
  // Started last, since Serve uses the listener and the pipe from its first step.
  thread_ = std::thread([this] { Serve(); });
}

ClamdStandIn::~ClamdStandIn() {
  if (stop_.write_end) {
    const char byte = 'x';
    (void)!write(stop_.write_end.get(), &byte, 1);
  }
  thread_.join();
}

void ClamdStandIn::Serve() {
  if (!listener_) return;
  for (;;) {
    struct pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.read_end.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so stopping wins over a client that is waiting, and accept4 is
    // not called when only the pipe woke us.
    if (fds[1].revents != 0) return;
    UniqueFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) continue;
    const int number = ++connections_;
    if (options_.mode == StandInMode::kRelay) {
      Relay(client.get(), number);
    } else {
      Handle(client.get(), number);
    }
  }
}

// Reads what the client sends, by the mode, until it closes or we stop.
void ClamdStandIn::Handle(int client, int /*number*/) {
  std::string got;
  bool answered = false;
  for (;;) {
    struct pollfd fds[2] = {{client, POLLIN, 0}, {stop_.read_end.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    char buffer[65536];
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // kSilent still drains the socket, so the client's sends succeed and it is left waiting for
    // the reply.
    if (options_.mode == StandInMode::kSilent || answered) continue;
    got.append(buffer, static_cast<size_t>(n));
    // got keeps everything received, so a command split over several reads is recognised once its
    // NUL is in.
    if (got.compare(0, 6, std::string("zPING", 6)) == 0) {
      SendAll(client, std::string("PONG", 5));
      return;
    }
    const std::string instream("zINSTREAM", 10);
    if (got.size() < instream.size()) continue;
    if (options_.mode == StandInMode::kPongOnly) {
      // Takes no more: the client's sends block once the buffers are full.
      for (;;) {
        // POLLIN is left out for the client: its unread data would wake this poll at once, while
        // POLLRDHUP waits until it closes its side.
        struct pollfd held[2] = {{client, POLLRDHUP, 0}, {stop_.read_end.get(), POLLIN, 0}};
        if (poll(held, 2, -1) < 0 && errno == EINTR) continue;
        return;
      }
    }
    // The chunks after the command, to the one of length 0.
    size_t at = instream.size();
    for (;;) {
      // An incomplete header or chunk goes back to recv. The next pass walks the chunks again from
      // the command, which is why got is never trimmed.
      if (got.size() < at + 4) break;
      // The length is four bytes, high byte first: 00 00 01 02 gives 258. Going through unsigned
      // char keeps bytes from 0x80 up from being sign-extended.
      const uint32_t length = static_cast<uint32_t>(static_cast<unsigned char>(got[at])) << 24 |
                              static_cast<uint32_t>(static_cast<unsigned char>(got[at + 1])) << 16 |
                              static_cast<uint32_t>(static_cast<unsigned char>(got[at + 2])) << 8 |
                              static_cast<uint32_t>(static_cast<unsigned char>(got[at + 3]));
      if (length == 0) {
        // streams_ counts from 0 across connections: with two replies the third stream takes
        // min(2, 1) = 1, the last one.
        const std::string reply = options_.replies.empty() ? std::string("stream: OK")
                                  : options_.replies[std::min(streams_, options_.replies.size() - 1)];
        ++streams_;
        SendAll(client, reply + std::string(1, '\0'));
        answered = true;
        break;
      }
      if (got.size() < at + 4 + length) break;
      // Steps over header and data: from 10, a chunk of 5 bytes puts the next header at 19.
      at += 4 + length;
    }
    if (!answered) continue;
    return;
  }
}

void ClamdStandIn::Relay(int client, int number) {
  // Connections are numbered from 1, so the default trigger_connection of 0 watches none.
  const bool watched = number == options_.trigger_connection;
  auto fire = [this] {
    // Each block past trigger_bytes calls fire again; the exchange lets only the first call
    // through.
    if (triggered_.exchange(true)) return;
    if (options_.trigger) options_.trigger();
  };
  // Runs before the connection to `target` is made, so a trigger that kills clamd makes that
  // connect fail and the client is dropped unanswered.
  if (watched && options_.trigger_bytes == 0) fire();
  UniqueFd upstream(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!upstream || !Unix(upstream.get(), options_.target, false)) return;
  size_t from_client = 0;
  for (;;) {
    struct pollfd fds[3] = {
        {client, POLLIN, 0}, {upstream.get(), POLLIN, 0}, {stop_.read_end.get(), POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[2].revents != 0) return;
    char buffer[65536];
    // Any event counts, not only POLLIN: on a hangup or an error recv returns 0 or less, and that
    // ends the relay for both sides.
    if (fds[0].revents != 0) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      SendAll(upstream.get(), std::string(buffer, static_cast<size_t>(n)));
      from_client += static_cast<size_t>(n);
      // Tested after the block was passed on, so the trigger can come late by part of a block:
      // with trigger_bytes at 100000 and full reads of 65536, it runs after 131072 bytes.
      if (watched && from_client >= options_.trigger_bytes) fire();
    }
    if (fds[1].revents != 0) {
      const ssize_t n = recv(upstream.get(), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      SendAll(client, std::string(buffer, static_cast<size_t>(n)));
    }
  }
}

}  // namespace qelmo
