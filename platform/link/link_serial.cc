/*
 * Moves bytes between a termios device and the buffers in io_. Writes are queued and flushed at
 * once, with leftovers sent from Service or Status; input comes in through Service, Status or
 * ReadByte. Once io_.carrier is false, polling and queue queries stop. kernel_idle_ spares an
 * ioctl while the kernel's output queue is known to be empty, so code that writes to the device
 * has to clear it. Initialise must succeed before data moves.
 */
#include "platform/link/link_serial.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace qelmo {

SerialLink::SerialLink(std::string device_path, bool must_be_serial_port)
    : path_(std::move(device_path)), must_be_serial_port_(must_be_serial_port) {}

// Covers a link destroyed without Deinitialise: the modes go back at once, with no wait for queued
// output. An open descriptor implies a filled saved_, because Initialise closes it when tcgetattr
// fails.
SerialLink::~SerialLink() {
  if (fd_.get() >= 0) {
    tcsetattr(fd_.get(), TCSANOW, &saved_);
  }
}

int SerialLink::BaudOf(speed_t speed) {
  switch (speed) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
#ifdef B460800
    case B460800: return 460800;
#endif
#ifdef B921600
    case B921600: return 921600;
#endif
    default: return 0;
  }
}

bool SerialLink::Initialise() {
  // A repeat call with the device open skips this block, so saved_ keeps the modes found at
  // opening instead of the raw ones, and buffered bytes and lost carrier stay as they were.
  if (fd_.get() < 0) {
    // O_NONBLOCK: do not wait for carrier while opening; O_NOCTTY: the port
    // must never become the door's controlling terminal.
    failure_.clear();
    fd_.reset(open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_) {
      failure_ = std::strerror(errno);
      return false;
    }
    if (tcgetattr(fd_.get(), &saved_) != 0) {
      failure_ = std::string("not a serial device (") + std::strerror(errno) + ")";
      fd_.reset();
      return false;
    }
    if (must_be_serial_port_) {
      // A /dev/ttyS node exists for every port the kernel reserves, with or
      // without a UART behind it.
      struct serial_struct info {};
      if (ioctl(fd_.get(), TIOCGSERIAL, &info) != 0 || info.type == PORT_UNKNOWN) {
        failure_ = "no serial port there";
        fd_.reset();
        return false;
      }
    }
    io_.carrier = true;
    io_.tx.Clear();
    io_.rx.Clear();
    kernel_idle_ = true;
  }
  // Raw 8 bits, no software flow control; speed and hardware flow control
  // stay as the BBS set them.
  struct termios t = RawModes(saved_);
  t.c_cflag |= CLOCAL | CREAD;
  tcsetattr(fd_.get(), TCSANOW, &t);
  SetNonBlocking(fd_.get(), fcntl(fd_.get(), F_GETFL));
  int bits = 0;
  modem_lines_ = ioctl(fd_.get(), TIOCMGET, &bits) == 0;
  int baud = BaudOf(cfgetospeed(&t));
  // baud_ is a divisor in the time estimates, so B0 or an unknown code must not leave it 0.
  baud_ = baud > 0 ? baud : 9600;
  initialised_ = true;
  // Half of INT64_MIN lies far enough back to make the next check due, yet subtracting it from the
  // current time does not overflow.
  io_.last_read_ms = INT64_MIN / 2;
  last_carrier_ms_ = INT64_MIN / 2;
  return true;
}

void SerialLink::Deinitialise() {
  if (!initialised_) return;
  const int64_t deadline = MonotonicMilliseconds() + kDrainMs;
  io_.Drain(fd_.get(), WriteKind::kPlain, deadline);
  // Let the kernel's queue go out too, so closing the port cuts nothing.
  kernel_idle_ = false;
  // KernelQueued reports 0 once initialised_ is false, so that flag has to stay set until this
  // loop ends.
  while (io_.carrier) {
    int queued = KernelQueued();
    int64_t left = deadline - MonotonicMilliseconds();
    if (queued == 0 || left <= 0) break;
    // Sleeps about as long as the queue needs, in slices of at most 100 ms so that carrier loss
    // ends the wait early: 12 bytes at 9600 baud give 120000 / 9600 + 1 = 13 ms.
    int64_t wait = int64_t{queued} * 10 * 1000 / baud_ + 1;
    poll(nullptr, 0, static_cast<int>(std::min({wait, left, int64_t{100}})));
    CheckCarrier(true);
  }
  tcsetattr(fd_.get(), TCSANOW, &saved_);
  fd_.reset();
  io_.tx.Clear();
  initialised_ = false;
}

void SerialLink::Flush() {
  if (initialised_ && io_.Flush(fd_.get(), WriteKind::kPlain)) kernel_idle_ = false;
}

void SerialLink::Fill(bool once) {
  if (initialised_) io_.Fill(fd_.get(), once);
}

// Returns early once carrier is lost, so a returning DCD cannot revive the link. A failed ioctl
// does not count as a loss.
void SerialLink::CheckCarrier(bool now) {
  if (!initialised_ || !io_.carrier || !modem_lines_) return;
  int64_t t = CoarseMilliseconds();
  if (!now && t - last_carrier_ms_ < 1) return;
  last_carrier_ms_ = t;
  int bits = 0;
  if (ioctl(fd_.get(), TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) io_.Lose();
}

// An ioctl error counts as an empty queue, so a device without TIOCOUTQ cannot hold up a drain. A
// zero is remembered until kernel_idle_ is cleared.
int SerialLink::KernelQueued() {
  if (!initialised_ || !io_.carrier || kernel_idle_) return 0;
  int queued = 0;
  if (ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  if (queued == 0) kernel_idle_ = true;
  return queued;
}

LinkStatus SerialLink::Status() {
  if (io_.carrier && !io_.tx.empty()) Flush();
  CheckCarrier(false);
  if (io_.carrier && io_.rx.empty() && io_.ReadDue()) Fill(true);
  LinkStatus s;
  s.transmit_empty = io_.tx.empty() && KernelQueued() == 0;
  s.data_ready = !io_.rx.empty();
  s.carrier = io_.carrier;
  return s;
}

int SerialLink::DrainEstimateMs() {
  int64_t bytes = static_cast<int64_t>(io_.tx.size()) + KernelQueued();
  if (bytes == 0) return 0;
  // The added 1 covers the fraction lost in division: 100 bytes at 2400 baud give 416 + 1 = 417
  // ms. The product is 64-bit, and the result is capped to fit an int.
  int64_t ms = bytes * 10 * 1000 / baud_ + 1;
  return static_cast<int>(std::min<int64_t>(ms, INT_MAX));
}

void SerialLink::HandOver() {
  if (!initialised_) return;
  const int flags = fcntl(fd_.get(), F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

size_t SerialLink::OutputQueued() {
  return io_.tx.size() + static_cast<size_t>(KernelQueued());
}

// Asks the line afresh without reading input or recording a loss, so io_.carrier stays as it was.
bool SerialLink::LineDropped() {
  if (!initialised_) return false;
  if (!io_.carrier) return true;
  if (modem_lines_) {
    int bits = 0;
    return ioctl(fd_.get(), TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR);
  }
  // With no events requested, poll still reports hang-ups and errors, and the zero timeout keeps
  // it from waiting.
  struct pollfd p = {fd_.get(), 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SerialLink::SetDtr(bool on) {
  if (fd_.get() < 0) return;
  int bits = TIOCM_DTR;
  ioctl(fd_.get(), on ? TIOCMBIS : TIOCMBIC, &bits);  // refused where there are no modem lines
}

void SerialLink::PurgeTransmit() {
  io_.tx.Clear();
  if (fd_.get() >= 0) tcflush(fd_.get(), TCOFLUSH);
  kernel_idle_ = false;
}

void SerialLink::PurgeReceive() {
  io_.rx.Clear();
  if (fd_.get() >= 0) tcflush(fd_.get(), TCIFLUSH);
}

int SerialLink::ReadByte() {
  if (io_.rx.empty()) Fill(true);
  return io_.TakeByte();
}

void SerialLink::WriteBlock(std::string_view bytes) {
  if (io_.Queue(bytes)) Flush();
}

int SerialLink::Descriptor() const { return initialised_ && io_.carrier ? fd_.get() : -1; }

short SerialLink::WantedEvents() const {
  if (!initialised_ || !io_.carrier) return 0;
  // At the cap POLLIN is left out, since input that is not being read would end every poll at
  // once.
  short events = io_.rx.size() < kReceiveCap ? POLLIN : 0;
  if (!io_.tx.empty()) events |= POLLOUT;
  return events;
}

void SerialLink::Service(short revents) {
  if (!initialised_ || !io_.carrier) return;
  // Input is read before the hang-up is recorded, so bytes that arrive together with POLLHUP can
  // still be taken in.
  if (revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) Fill(false);
  if (revents & POLLOUT) Flush();
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) io_.Lose();
}

}  // namespace qelmo
