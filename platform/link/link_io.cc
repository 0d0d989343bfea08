#include "platform/link/link_io.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace qelmo {

void ByteQueue::Consume(size_t n) {
  head_ += n < size() ? n : size();
  if (head_ == data_.size()) {
    data_.clear();
    head_ = 0;
  } else if (head_ >= 65536 && head_ * 2 >= data_.size()) {
    // Drop the consumed front once it is most of the string, so the queue
    // never holds more than twice what is still waiting.
    data_.erase(0, head_);
    head_ = 0;
  }
}

void ByteQueue::Clear() {
  data_.clear();
  head_ = 0;
}

char* ByteQueue::Reserve(size_t n) {
  size_t old = data_.size();
  data_.resize(old + n);
  return data_.data() + old;
}

void ByteQueue::Commit(size_t reserved, size_t used) {
  data_.resize(data_.size() - reserved + (used < reserved ? used : reserved));
  if (data_.size() == head_) Clear();
}

namespace {

bool IsTransient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

ssize_t WriteToPipe(int fd, const char* data, size_t n) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  ssize_t r = write(fd, data, n);
  int saved = errno;
  if (r < 0 && saved == EPIPE && !sigismember(&old_set, SIGPIPE)) {
    // The write left a SIGPIPE pending on this thread; take it back before
    // unblocking so it is never delivered.
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = saved;
  return r;
}

}  // namespace

IoResult ReadOnce(int fd, ByteQueue& rx, size_t room) {
  if (fd < 0) return IoResult::kLost;
  if (room == 0) return IoResult::kWouldBlock;
  // Read on the stack and append only what came: reserving room in the
  // queue would first fill all of it with zeros.
  char buffer[kReadChunk];
  if (room > sizeof buffer) room = sizeof buffer;
  ssize_t r;
  do {
    r = read(fd, buffer, room);
  } while (r < 0 && errno == EINTR);
  int saved = errno;
  if (r > 0) rx.Append(std::string_view(buffer, static_cast<size_t>(r)));
  if (r > 0) return IoResult::kProgress;
  if (r == 0) return IoResult::kLost;
  return IsTransient(saved) ? IoResult::kWouldBlock : IoResult::kLost;
}

namespace {

// One write of up to `n` bytes at `data`; `*taken` is how many went.
IoResult WriteSome(int fd, const char* data, size_t n, WriteKind kind, size_t* taken) {
  *taken = 0;
  if (fd < 0) return IoResult::kLost;
  if (n == 0) return IoResult::kWouldBlock;
  ssize_t r;
  do {
    switch (kind) {
      case WriteKind::kSocket:
        r = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        break;
      case WriteKind::kPipe:
        r = WriteToPipe(fd, data, n);
        break;
      default:
        r = write(fd, data, n);
        break;
    }
  } while (r < 0 && errno == EINTR);
  if (r > 0) {
    *taken = static_cast<size_t>(r);
    return IoResult::kProgress;
  }
  if (r == 0 || IsTransient(errno)) return IoResult::kWouldBlock;
  // EPIPE, ECONNRESET, EIO (hung-up terminal), ENOTCONN and anything else
  // that a working line never answers.
  return IoResult::kLost;
}

}  // namespace

IoResult WriteOnce(int fd, ByteQueue& tx, WriteKind kind) {
  size_t taken = 0;
  IoResult r = WriteSome(fd, tx.front(), tx.size(), kind, &taken);
  tx.Consume(taken);
  return r;
}

int64_t CoarseMilliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonotonicMilliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

short PollOne(int fd, short events, int timeout_ms) {
  struct pollfd p = {fd, events, 0};
  int r = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  return r > 0 ? p.revents : 0;
}

struct termios RawModes(const struct termios& saved) {
  struct termios t = saved;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void SetNonBlocking(int fd, int flags) {
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void LinkBuffers::Lose() {
  carrier = false;
  tx.Clear();
}

bool LinkBuffers::Queue(std::string_view bytes) {
  if (!carrier || bytes.empty()) return false;
  tx.Append(bytes);
  written_since_read += bytes.size();
  return true;
}

void LinkBuffers::Send(int fd, WriteKind kind, std::string_view bytes) {
  if (!tx.empty()) {
    if (Queue(bytes)) Flush(fd, kind);
    return;
  }
  if (!carrier || bytes.empty()) return;
  written_since_read += bytes.size();
  for (;;) {
    size_t taken = 0;
    IoResult r = WriteSome(fd, bytes.data(), bytes.size(), kind, &taken);
    bytes.remove_prefix(taken);
    if (r == IoResult::kLost) {
      Lose();
      return;
    }
    if (r != IoResult::kProgress || bytes.empty()) break;
  }
  tx.Append(bytes);
}

bool LinkBuffers::Flush(int fd, WriteKind kind) {
  bool wrote = false;
  while (carrier && !tx.empty()) {
    IoResult r = WriteOnce(fd, tx, kind);
    if (r == IoResult::kProgress) wrote = true;
    if (r == IoResult::kLost) Lose();
    if (r != IoResult::kProgress) break;
  }
  return wrote;
}

void LinkBuffers::Fill(int fd, bool once) {
  while (carrier) {
    size_t room = kLinkReceiveCap - std::min(kLinkReceiveCap, rx.size());
    if (room == 0) return;
    const size_t asked = std::min(room, kReadChunk);
    const size_t before = rx.size();
    IoResult r = ReadOnce(fd, rx, room);
    last_read_ms = CoarseMilliseconds();
    written_since_read = 0;
    if (r == IoResult::kLost) Lose();
    if (r != IoResult::kProgress || once) return;
    // A short read took all the descriptor held: asking again would only
    // be told EAGAIN (what comes later, the next poll reports).
    if (rx.size() - before < asked) return;
  }
}

bool LinkBuffers::ReadDue() const {
  return written_since_read >= kLinkBlock || CoarseMilliseconds() - last_read_ms >= 1;
}

int LinkBuffers::TakeByte() {
  if (rx.empty()) return -1;
  int byte = static_cast<unsigned char>(*rx.front());
  rx.Consume(1);
  return byte;
}

void LinkBuffers::Drain(int fd, WriteKind kind, int64_t deadline_ms) {
  while (carrier && !tx.empty()) {
    Flush(fd, kind);
    if (!carrier || tx.empty()) break;
    int64_t left = deadline_ms - MonotonicMilliseconds();
    if (left <= 0) break;
    short r = PollOne(fd, POLLOUT, static_cast<int>(std::min<int64_t>(left, 100)));
    if (r & (POLLHUP | POLLERR | POLLNVAL)) Lose();
  }
}

}  // namespace qelmo
