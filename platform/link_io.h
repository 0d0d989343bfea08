// Byte moving shared by the caller's link back ends: a queue of bytes with a
// cheap front, one non-blocking read or write between a descriptor and such a
// queue, and the classification of what the descriptor answered. A read of
// 0 bytes (end of file), a hang-up or a broken connection is kLost: for the
// door that is the caller dropping the line, and it never comes back.
//
// Writes never raise SIGPIPE: sockets are written with send(MSG_NOSIGNAL);
// for a pipe, SIGPIPE is blocked around the write and a signal that the
// write left pending is taken back, so the process's signal dispositions are
// never changed (outside programs inherit them).
#ifndef QELMO_PLATFORM_LINK_IO_H_
#define QELMO_PLATFORM_LINK_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelmo {

// FIFO of bytes; consumed bytes are dropped from the front lazily.
class ByteQueue {
 public:
  size_t size() const { return data_.size() - head_; }
  bool empty() const { return size() == 0; }
  const char* front() const { return data_.data() + head_; }
  void Append(std::string_view bytes) { data_.append(bytes); }
  void Consume(size_t n);
  void Clear();
  // Appends room for up to `n` bytes and returns where they go; Commit then
  // keeps the first `used` of them.
  char* Reserve(size_t n);
  void Commit(size_t reserved, size_t used);

 private:
  std::string data_;
  size_t head_ = 0;
};

enum class IoResult {
  kProgress,    // some bytes moved
  kWouldBlock,  // nothing now (EAGAIN), or nothing to do
  kLost,        // end of file, hang-up, broken connection
};

// How the output descriptor must be written.
enum class WriteKind { kPlain, kSocket, kPipe };

// One read() of at most `room` bytes appended to `rx`. EINTR is retried.
IoResult ReadOnce(int fd, ByteQueue& rx, size_t room);
// One write of the front of `tx`; what was taken is consumed.
IoResult WriteOnce(int fd, ByteQueue& tx, WriteKind kind);

// Milliseconds of CLOCK_MONOTONIC_COARSE (a vDSO read, no system call; its
// resolution is a scheduler tick) and of CLOCK_MONOTONIC.
int64_t CoarseMilliseconds();
int64_t MonotonicMilliseconds();

// Waits up to `timeout_ms` for `events` on `fd`; returns the revents (0 on
// time-out). EINTR returns 0.
short PollOne(int fd, short events, int timeout_ms);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_IO_H_
