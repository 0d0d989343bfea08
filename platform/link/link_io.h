// Byte moving shared by the caller's link back ends: a queue of bytes with a
// cheap front, one non-blocking read or write between a descriptor and such a
// queue, the classification of what the descriptor answered, and the
// buffering and carrier state both links keep (LinkBuffers). A read of
// 0 bytes (end of file), a hang-up or a broken connection is kLost: for the
// door that is the caller dropping the line, and it never comes back.
//
// Writes never raise SIGPIPE: sockets are written with send(MSG_NOSIGNAL);
// for a pipe, SIGPIPE is blocked around the write and a signal that the
// write left pending is taken back, so the process's signal dispositions are
// never changed (outside programs inherit them).
#ifndef QELMO_PLATFORM_LINK_LINK_IO_H_
#define QELMO_PLATFORM_LINK_LINK_IO_H_

#include <termios.h>

#include <climits>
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

// One read() of at most `room` bytes (and at most kReadChunk) appended to
// `rx`. EINTR is retried.
inline constexpr size_t kReadChunk = 16384;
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

// Raw 8-bit terminal modes made from `saved`: nothing the caller types is
// interpreted (no echo, no line editing, no ^C/^Z signals, no ^S/^Q flow
// control, no CR/LF translation in either direction); reads return each byte
// as it comes (VMIN 1, VTIME 0). The line speed is kept.
struct termios RawModes(const struct termios& saved);

// Adds O_NONBLOCK to the file status `flags` of `fd`; nothing when `flags`
// is negative (F_GETFL failed).
void SetNonBlocking(int fd, int flags);

// Output is written a block at a time where it is held back, input is held
// up to kLinkReceiveCap bytes, and Deinitialise waits at most kLinkDrainMs
// for queued output to leave. A block of 16 KB lets a fast line take a
// display with one system call per 16 KB; on a slow one the kernel's queue,
// not the block, sets how much is on its way.
inline constexpr size_t kLinkBlock = 16384;
inline constexpr size_t kLinkReceiveCap = 65536;
inline constexpr int kLinkDrainMs = 5000;

// The queues each way, the carrier and the read clock of one link. Carrier,
// once lost, stays lost, and queued output is then dropped.
struct LinkBuffers {
  ByteQueue tx;
  ByteQueue rx;
  bool carrier = true;
  size_t written_since_read = 0;
  int64_t last_read_ms = INT64_MIN / 2;

  void Lose();
  // Queues `bytes` for writing; false (nothing queued) once carrier is lost
  // or when `bytes` is empty.
  bool Queue(std::string_view bytes);
  // Writes the queue to `fd` as far as it takes it now; true when any byte
  // went. A lost connection is carrier loss.
  bool Flush(int fd, WriteKind kind);
  // Queue and Flush in one: with nothing queued before, what `fd` takes
  // goes from `bytes` itself and only the rest is copied into the queue.
  void Send(int fd, WriteKind kind, std::string_view bytes);
  // Reads `fd` into rx, once or until nothing is left (a read shorter than
  // asked is taken to have emptied it), never holding more
  // than kLinkReceiveCap bytes (the rest waits in the kernel until the door
  // reads). Every read restarts the read clock.
  void Fill(int fd, bool once);
  // Whether a read is due: a block written since the last one, or the
  // coarse clock moved on by a millisecond.
  bool ReadDue() const;
  // The next received byte, -1 when none is held.
  int TakeByte();
  // Writes the queue, waiting for room on `fd`, until it is empty, carrier
  // is lost or the monotonic clock reaches `deadline_ms`.
  void Drain(int fd, WriteKind kind, int64_t deadline_ms);
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_IO_H_
