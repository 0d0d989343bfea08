/*
 * Moves the caller's bytes between the door and one or two descriptors through the buffers in io_.
 * WriteBlock, Status and Service push queued output, while Status, ReadByte and Service take input
 * in. Initialise has to come first: it records the original flags and terminal modes before
 * changing them, and Deinitialise or the destructor puts them back. HandOver lends the line to a
 * program, and the next Initialise takes it back.
 */
#include "platform/link/link_fd.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/link/link_tcp.h"

namespace qelmo {

namespace {

constexpr int kConnectMs = 5000;

// The raw modes are derived from the saved ones, not the current ones, so applying them again
// gives the same result. TCSANOW neither waits for output nor discards input.
void ApplyRaw(int fd, const struct termios& saved) {
  struct termios t = RawModes(saved);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

std::unique_ptr<FdLink> FdLink::ForDescriptor(int fd) {
  return std::unique_ptr<FdLink>(new FdLink(Kind::kDescriptor, fd, fd, "", 0));
}

std::unique_ptr<FdLink> FdLink::ForStdio(int in_fd, int out_fd) {
  return std::unique_ptr<FdLink>(new FdLink(Kind::kStdio, in_fd, out_fd, "", 0));
}

// The descriptors stay -1 until Initialise connects.
std::unique_ptr<FdLink> FdLink::ForTcp(std::string host, int port) {
  return std::unique_ptr<FdLink>(new FdLink(Kind::kTcp, -1, -1, std::move(host), port));
}

FdLink::FdLink(Kind kind, int in_fd, int out_fd, std::string host, int port)
    : kind_(kind), in_fd_(in_fd), out_fd_(out_fd), host_(std::move(host)), port_(port) {}

FdLink::~FdLink() {
  // The relay must be gone before the modes are restored, as it uses the same line. Queued output
  // is not drained here; Deinitialise does that.
  EndTelnetRelay(relay_);
  if (initialised_) RestoreModes();
}

bool FdLink::Initialise() {
  EndTelnetRelay(relay_);  // the program run on the line has ended
  failure_.clear();
  // A repeated Initialise finds in_fd_ set and keeps the connection and its buffers. After
  // Deinitialise it is -1 again, and a new connection starts with fresh carrier and empty buffers.
  if (kind_ == Kind::kTcp && in_fd_ < 0) {
    int fd = ConnectTcp(host_, port_, kConnectMs, &failure_);
    if (fd < 0) return false;
    connected_.reset(fd);
    in_fd_ = out_fd_ = fd;
    io_.carrier = true;
    io_.tx.Clear();
    io_.rx.Clear();
  }
  if (in_fd_ < 0 || out_fd_ < 0 || fcntl(in_fd_, F_GETFL) < 0 || fcntl(out_fd_, F_GETFL) < 0) {
    failure_ = kind_ == Kind::kStdio ? "standard input or output is not open" : "not an open descriptor";
    return false;
  }
  // Without this guard a second Initialise would record the raw, non-blocking state as the
  // original, and RestoreModes would put that back.
  if (!saved_) {
    Classify();
    saved_ = true;
  }
  ApplyModes();
  initialised_ = true;
  // Half the minimum lies far in the past, yet leaves room to subtract it from the current time
  // without overflow.
  io_.last_read_ms = INT64_MIN / 2;  // the first Status() looks at the line
  UpdateQuiet();
  return true;
}

// Must run before ApplyModes, since it records the state that RestoreModes returns to.
void FdLink::Classify() {
  struct stat si = {}, so = {};
  fstat(in_fd_, &si);
  fstat(out_fd_, &so);
  in_flags_ = fcntl(in_fd_, F_GETFL);
  out_flags_ = fcntl(out_fd_, F_GETFL);
  in_socket_ = S_ISSOCK(si.st_mode);
  out_socket_ = S_ISSOCK(so.st_mode);
  // Same object: one descriptor, one socket, or one terminal device opened
  // twice (stdin and stdout of a login session). Then poll() on the input
  // descriptor also tells when output can be written.
  bool same = in_fd_ == out_fd_ ||
              (in_socket_ && out_socket_ && si.st_dev == so.st_dev && si.st_ino == so.st_ino) ||
              (S_ISCHR(si.st_mode) && S_ISCHR(so.st_mode) && si.st_rdev == so.st_rdev);
  poll_out_on_in_ = same;
  in_tty_ = isatty(in_fd_) && tcgetattr(in_fd_, &in_termios_) == 0;
  out_terminal_ = isatty(out_fd_);
  // Saved only for a terminal other than the input's, so one terminal is not set and restored
  // twice.
  out_own_modes_ = out_terminal_ && !same && tcgetattr(out_fd_, &out_termios_) == 0;
  write_kind_ = out_socket_ ? WriteKind::kSocket : S_ISFIFO(so.st_mode) ? WriteKind::kPipe : WriteKind::kPlain;
  // A program run for the caller gets one descriptor as both stdin and
  // stdout, so it must be readable and writable.
  caller_capable_ = kind_ != Kind::kStdio || in_socket_ ||
                    (in_tty_ && (in_flags_ & O_ACCMODE) == O_RDWR);
}

void FdLink::ApplyModes() {
  if (in_tty_) ApplyRaw(in_fd_, in_termios_);
  if (out_own_modes_) ApplyRaw(out_fd_, out_termios_);
  SetNonBlocking(in_fd_, in_flags_);
  if (out_fd_ != in_fd_) SetNonBlocking(out_fd_, out_flags_);
}

void FdLink::RestoreModes() {
  if (!saved_) return;
  if (in_tty_) tcsetattr(in_fd_, TCSANOW, &in_termios_);
  if (out_own_modes_) tcsetattr(out_fd_, TCSANOW, &out_termios_);
  // A value of -1 means the flags could not be read, so there is nothing to put back.
  if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
  if (out_fd_ != in_fd_ && out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
}

void FdLink::Deinitialise() {
  EndTelnetRelay(relay_);
  if (!initialised_) return;
  // Drains while the line is still raw and non-blocking, for at most kDrainMs. The modes are
  // restored next, while a TCP descriptor is still open, and the connection is closed last.
  io_.Drain(out_fd_, write_kind_, MonotonicMilliseconds() + kDrainMs);
  RestoreModes();
  // Makes the next Initialise classify the descriptors and save their state afresh.
  saved_ = false;
  io_.tx.Clear();
  initialised_ = false;
  if (connected_) {
    connected_.reset();
    in_fd_ = out_fd_ = -1;
  }
  UpdateQuiet();
}

void FdLink::Flush() {
  if (initialised_) io_.Flush(out_fd_, write_kind_);
}

void FdLink::Fill(bool once) {
  if (initialised_) io_.Fill(in_fd_, once);
}

LinkStatus FdLink::Status() {
  // On a shared line a partial block waits for Service and POLLOUT. With split output no such
  // event comes, so anything queued is tried here.
  if (io_.carrier && (SplitOutput() ? !io_.tx.empty() : io_.tx.size() >= kBlock)) Flush();
  if (io_.carrier && io_.rx.empty() && io_.ReadDue()) Fill(true);
  LinkStatus s;
  s.transmit_empty = io_.tx.size() < kBlock;
  s.data_ready = !io_.rx.empty();
  s.carrier = io_.carrier;
  UpdateQuiet();
  return s;
}

void FdLink::UpdateQuiet() {
  quiet_ = initialised_ && io_.carrier && io_.rx.empty() &&
           (SplitOutput() ? io_.tx.empty() : io_.tx.size() < kBlock);
  // The room is what can be queued before a block is full: with 100 bytes waiting it is kBlock -
  // 100. Split output has none, as each write goes out at once.
  quiet_room_ = quiet_ && !SplitOutput() ? kBlock - io_.tx.size() : 0;
}

void FdLink::SetDtr(bool on) {
  if (!initialised_ || !io_.carrier) return;
  if (in_socket_ || out_socket_) {
    // The only way to drop a socket caller; there is no raising it again.
    if (!on) {
      if (in_socket_) shutdown(in_fd_, SHUT_RDWR);
      if (out_socket_ && out_fd_ != in_fd_) shutdown(out_fd_, SHUT_RDWR);
    }
    return;
  }
  // A pseudo-terminal refuses modem-line requests; nothing else can be done
  // there, the session ends when the door does.
  int bits = TIOCM_DTR;
  // These requests set or clear only the DTR bit and leave the other modem lines alone.
  if (in_tty_) ioctl(in_fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  if (out_own_modes_) ioctl(out_fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  UpdateQuiet();
}

void FdLink::PurgeTransmit() {
  io_.tx.Clear();
  // Drops what the terminal driver still holds. Bytes a socket or pipe has already taken are still
  // delivered.
  if (initialised_ && out_terminal_) tcflush(out_fd_, TCOFLUSH);
  UpdateQuiet();
}

void FdLink::PurgeReceive() {
  io_.rx.Clear();
  if (!initialised_ || !io_.carrier) return;
  if (in_tty_) tcflush(in_fd_, TCIFLUSH);
  // Discard what has already arrived; bounded, so a flood cannot hold the
  // door here.
  ByteQueue scratch;
  // 64 rounds of 16384 bytes put the bound at 1 MB.
  for (int i = 0; i < 64 && io_.carrier; ++i) {
    IoResult r = ReadOnce(in_fd_, scratch, 16384);
    scratch.Clear();
    if (r == IoResult::kLost) io_.Lose();
    if (r != IoResult::kProgress) break;
  }
  // Counts as a read, so Status does not go straight back to the descriptor.
  io_.last_read_ms = CoarseMilliseconds();
  io_.written_since_read = 0;
  UpdateQuiet();
}

int FdLink::ReadByte() {
  // Unlike Status, this does not ask ReadDue: an empty buffer always leads to a read.
  if (io_.rx.empty()) Fill(true);
  int byte = io_.TakeByte();
  UpdateQuiet();
  return byte;
}

void FdLink::WriteBlock(std::string_view bytes) {
  // A piece that brings the queue up to a block is sent at once; smaller ones collect to save
  // system calls.
  if (initialised_ && (SplitOutput() || io_.tx.size() + bytes.size() >= kBlock)) {
    io_.Send(out_fd_, write_kind_, bytes);
  } else {
    io_.Queue(bytes);
  }
  UpdateQuiet();
}

int FdLink::Descriptor() const { return initialised_ && io_.carrier ? in_fd_ : -1; }

int FdLink::OutputDescriptor() const { return initialised_ && io_.carrier ? out_fd_ : -1; }

short FdLink::WantedEvents() const {
  if (!initialised_ || !io_.carrier) return 0;
  short events = io_.rx.size() < kReceiveCap ? POLLIN : 0;
  // POLLOUT is left out with split output, because polling the input says nothing about the other
  // descriptor.
  if (!io_.tx.empty() && !SplitOutput()) events |= POLLOUT;
  return events;
}

void FdLink::Service(short revents) {
  if (!initialised_ || !io_.carrier) return;
  // Read before acting on a hang-up: the last bytes the caller sent count.
  if (revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) Fill(false);
  if ((revents & POLLOUT) || SplitOutput()) Flush();
  // Comes last, because losing the carrier drops output that the flush above may still deliver.
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) io_.Lose();
  UpdateQuiet();
}

void FdLink::HandOver() {
  if (!initialised_) return;
  // A terminal is lent through a relay. Otherwise the program gets the line itself, and O_NONBLOCK
  // has to go: the flag belongs to the open file, which the program shares, and ordinary programs
  // expect reads to block. The next Initialise sets it again.
  if (in_tty_ && !RelayRunning(relay_) && StartPlainRelay(relay_, in_fd_, out_fd_)) return;
  for (int fd : {in_fd_, out_fd_}) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
}

// Adds what the kernel has accepted but not yet passed on: 300 bytes queued here and 200 there
// give 500. For a pipe, or when the request fails, only the door's own queue counts.
size_t FdLink::OutputQueued() {
  size_t queued = io_.tx.size();
  if (!initialised_ || !io_.carrier) return queued;
  int in_kernel = 0;
  if (out_socket_) {
    if (ioctl(out_fd_, SIOCOUTQ, &in_kernel) != 0) in_kernel = 0;
  } else if (out_terminal_) {
    if (ioctl(out_fd_, TIOCOUTQ, &in_kernel) != 0) in_kernel = 0;
  }
  return queued + static_cast<size_t>(std::max(in_kernel, 0));
}

size_t FdLink::OutputAheadOfProgram() {
  // Bytes in the kernel count only for a terminal, where a program can still discard them with
  // tcflush.
  if (!out_terminal_ || out_socket_) return io_.tx.size();
  return OutputQueued();
}

bool FdLink::LineDropped() {
  if (!initialised_) return false;
  if (!io_.carrier) return true;
  // Events 0 (POLLRDHUP on a socket): poll reports a hang-up or an error,
  // never that there is something to read, and nothing is read.
  struct pollfd fds[2];
  nfds_t n = 0;
  fds[n++] = {in_fd_, static_cast<short>(in_socket_ ? POLLRDHUP : 0), 0};
  if (out_fd_ != in_fd_) fds[n++] = {out_fd_, static_cast<short>(out_socket_ ? POLLRDHUP : 0), 0};
  // Does not wait, and a failed poll counts as no drop. The carrier flag is left alone, so input
  // that arrived before the hang-up can still be read.
  if (poll(fds, n, 0) <= 0) return false;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) return true;
  }
  return false;
}

int FdLink::CallerDescriptor() const {
  // While a relay runs, the program must get the relay's end, not the terminal behind it.
  if (RelayRunning(relay_)) return relay_.program_fd.get();
  if (in_fd_ < 0) return -1;
  // Standard input that is, say, a pipe cannot serve as a program's output too.
  if (kind_ == Kind::kStdio && !caller_capable_) return -1;
  return in_fd_;
}

}  // namespace qelmo
