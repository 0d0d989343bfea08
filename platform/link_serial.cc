/*
 * Carries a caller's byte stream over a serial port through two queues: output waits in `tx_`
 * until the port takes it, input gathers in `rx_` and is handed out byte by byte. The port does
 * not block, so whatever one Flush leaves behind waits for a later one. Initialise comes first;
 * once Lose has cleared `carrier_`, reading and writing stop until Deinitialise and a new
 * Initialise open the port again.
 */
#include "platform/link_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace qelmo {

SerialLink::SerialLink(std::string device_path) : path_(std::move(device_path)) {}

SerialLink::~SerialLink() {
  if (fd_ >= 0) {
    tcsetattr(fd_, TCSANOW, &saved_);
    close(fd_);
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

// On a port that is already open this only sets the raw mode and the timers again; the queues, the
// carrier state and the settings saved at opening are kept.
bool SerialLink::Initialise() {
  if (fd_ < 0) {
    // O_NONBLOCK: do not wait for carrier while opening; O_NOCTTY: the port
    // must never become the door's controlling terminal.
    fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (tcgetattr(fd_, &saved_) != 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    carrier_ = true;
    tx_.Clear();
    rx_.Clear();
    kernel_idle_ = true;
  }
  // Raw 8 bits, no software flow control; speed and hardware flow control
  // stay as the BBS set them.
  struct termios t = saved_;
  cfmakeraw(&t);
  // CLOCAL makes the kernel ignore the modem lines, so a dropped carrier has to be noticed by
  // CheckCarrier.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &t);
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  int bits = 0;
  modem_lines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  int baud = BaudOf(cfgetospeed(&t));
  // Drain times divide by `baud_`, so an unknown speed (0) must not get through.
  baud_ = baud > 0 ? baud : 9600;
  initialised_ = true;
  // Far enough back that the first check is due at once, and halved so that subtracting it from
  // the clock cannot overflow.
  last_read_ms_ = INT64_MIN / 2;
  last_carrier_ms_ = INT64_MIN / 2;
  return true;
}

// One deadline covers both waits, first for `tx_` and then for the kernel's queue; lost carrier
// ends either early.
void SerialLink::Deinitialise() {
  if (!initialised_) return;
  const int64_t deadline = MonotonicMilliseconds() + kDrainMs;
  while (carrier_ && !tx_.empty()) {
    Flush();
    if (!carrier_ || tx_.empty()) break;
    int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) break;
    short r = PollOne(fd_, POLLOUT, static_cast<int>(std::min<int64_t>(left, 100)));
    if (r & (POLLHUP | POLLERR | POLLNVAL)) Lose();
  }
  // Let the kernel's queue go out too, so closing the port cuts nothing.
  kernel_idle_ = false;
  while (carrier_) {
    int queued = KernelQueued();
    int64_t left = deadline - MonotonicMilliseconds();
    if (queued == 0 || left <= 0) break;
    // Ten bits go on the line per byte: 96 bytes at 9600 baud give 101 ms, cut to 100 so carrier
    // is checked again soon.
    int64_t wait = int64_t{queued} * 10 * 1000 / baud_ + 1;
    poll(nullptr, 0, static_cast<int>(std::min({wait, left, int64_t{100}})));
    CheckCarrier(true);
  }
  tcsetattr(fd_, TCSANOW, &saved_);
  close(fd_);
  fd_ = -1;
  tx_.Clear();
  initialised_ = false;
}

// `rx_` is kept, so bytes that came in before the loss can still be read.
void SerialLink::Lose() {
  carrier_ = false;
  tx_.Clear();
}

void SerialLink::Flush() {
  if (!initialised_) return;
  while (carrier_ && !tx_.empty()) {
    IoResult r = WriteOnce(fd_, tx_, WriteKind::kPlain);
    if (r == IoResult::kProgress) kernel_idle_ = false;
    if (r == IoResult::kLost) Lose();
    if (r != IoResult::kProgress) return;
  }
}

void SerialLink::Fill(bool once) {
  if (!initialised_) return;
  while (carrier_) {
    size_t room = kReceiveCap - std::min(kReceiveCap, rx_.size());
    if (room == 0) return;
    IoResult r = ReadOnce(fd_, rx_, room);
    last_read_ms_ = CoarseMilliseconds();
    // Reset even when nothing came in: the count measures output since the last attempt to read.
    written_since_read_ = 0;
    if (r == IoResult::kLost) Lose();
    if (r != IoResult::kProgress || once) return;
  }
}

bool SerialLink::ReadDue() const {
  return written_since_read_ >= kBlock || CoarseMilliseconds() - last_read_ms_ >= 1;
}

void SerialLink::CheckCarrier(bool now) {
  if (!initialised_ || !carrier_ || !modem_lines_) return;
  int64_t t = CoarseMilliseconds();
  if (!now && t - last_carrier_ms_ < 1) return;
  last_carrier_ms_ = t;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) Lose();
}

// An empty queue is remembered in `kernel_idle_`, which saves the ioctl until a write or purge
// clears it. A failed query counts as empty.
int SerialLink::KernelQueued() {
  if (!initialised_ || !carrier_ || kernel_idle_) return 0;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  if (queued == 0) kernel_idle_ = true;
  return queued;
}

// Output goes first, then carrier, then at most one read, and that only when `rx_` is empty and a
// read is due.
LinkStatus SerialLink::Status() {
  if (carrier_ && !tx_.empty()) Flush();
  CheckCarrier(false);
  if (carrier_ && rx_.empty() && ReadDue()) Fill(true);
  LinkStatus s;
  s.transmit_empty = tx_.empty() && KernelQueued() == 0;
  s.data_ready = !rx_.empty();
  s.carrier = carrier_;
  return s;
}

int SerialLink::DrainEstimateMs() {
  int64_t bytes = static_cast<int64_t>(tx_.size()) + KernelQueued();
  if (bytes == 0) return 0;
  // The added 1 rounds up, so a single byte at 115200 baud gives 1 ms and not 0.
  int64_t ms = bytes * 10 * 1000 / baud_ + 1;
  return static_cast<int>(std::min<int64_t>(ms, INT_MAX));
}

void SerialLink::SetDtr(bool on) {
  if (fd_ < 0) return;
  int bits = TIOCM_DTR;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // refused where there are no modem lines
}

void SerialLink::PurgeTransmit() {
  tx_.Clear();
  if (fd_ >= 0) tcflush(fd_, TCOFLUSH);
  kernel_idle_ = false;
}

void SerialLink::PurgeReceive() {
  rx_.Clear();
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

int SerialLink::ReadByte() {
  if (rx_.empty() && carrier_) Fill(true);
  if (rx_.empty()) return -1;
  // Without the cast, byte 255 could come out as -1, the answer for no data.
  int byte = static_cast<unsigned char>(*rx_.front());
  rx_.Consume(1);
  return byte;
}

void SerialLink::WriteBlock(std::string_view bytes) {
  if (!carrier_ || bytes.empty()) return;
  tx_.Append(bytes);
  written_since_read_ += bytes.size();
  Flush();
}

int SerialLink::Descriptor() const { return initialised_ && carrier_ ? fd_ : -1; }

short SerialLink::WantedEvents() const {
  if (!initialised_ || !carrier_) return 0;
  // A full `rx_` stops asking for POLLIN, otherwise poll would keep waking for bytes that Fill has
  // no room to take.
  short events = rx_.size() < kReceiveCap ? POLLIN : 0;
  if (!tx_.empty()) events |= POLLOUT;
  return events;
}

void SerialLink::Service(short revents) {
  if (!initialised_ || !carrier_) return;
  // Reading comes before Lose, since bytes may still be waiting when the hang-up is reported and
  // Fill does nothing without carrier.
  if (revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) Fill(false);
  if (revents & POLLOUT) Flush();
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) Lose();
}

}  // namespace qelmo
