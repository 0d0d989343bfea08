// The caller's link over a serial port named by its device path, driven
// through termios. The BBS has set the line speed; the link never changes it.
//
// Initialise opens the device (without becoming its controlling terminal and
// without waiting for carrier) and puts it in raw 8-bit mode with CLOCAL set,
// so the kernel never hangs the line up by itself: the link reads the modem
// lines (TIOCMGET) and reports carrier from DCD. Where the device has no
// modem lines (a pseudo-terminal standing in for a port), carrier is taken as
// present until a read reports a hang-up or an error. Once lost, carrier
// stays lost. Deinitialise waits (at most 5 s) for queued output to leave,
// puts the saved modes back and closes the device; Initialise may run again
// while initialised (after an outside program) and only re-applies the modes.
//
// Output is written to the device at once, as far as the kernel takes it;
// what it does not take waits in the link and goes out from Service(POLLOUT)
// or the next Status(), so a block is never cut and no call waits.
// transmit_empty means nothing is queued in the link and the kernel's output
// queue (TIOCOUTQ) is empty; poll() cannot tell the latter, so
// DrainEstimateMs gives the time all queued bytes need at the line speed
// (10 bits a byte), and the console may sleep that long instead of asking.
//
// Input is read as for the descriptor links: Service(POLLIN) reads all there
// is up to 64 KB held; Status() and ReadByte read once when the buffer is
// empty (Status() only when a block was written since the last read or the
// coarse clock moved on a millisecond). DCD is looked at under the same
// millisecond rule.
#ifndef QELMO_PLATFORM_LINK_LINK_SERIAL_H_
#define QELMO_PLATFORM_LINK_LINK_SERIAL_H_

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/link/link.h"
#include "platform/link/link_io.h"
#include "platform/unique_fd.h"

namespace qelmo {

class SerialLink : public Link {
 public:
  static constexpr size_t kBlock = kLinkBlock;
  static constexpr size_t kReceiveCap = kLinkReceiveCap;
  static constexpr int kDrainMs = kLinkDrainMs;

  // `must_be_serial_port`: the device is the default one nobody chose
  // (/dev/ttyS<n-1> for an unset QELMO_COMn), so it is used only when a
  // serial port answers there (a UART the kernel knows).
  explicit SerialLink(std::string device_path, bool must_be_serial_port = false);
  ~SerialLink() override;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  bool Initialise() override;
  std::string FailureReason() const override { return failure_; }
  void Deinitialise() override;
  LinkStatus Status() override;
  void SetDtr(bool on) override;
  int ByteMicroseconds() const override { return 10 * 1000 * 1000 / baud_; }
  void PurgeTransmit() override;
  void PurgeReceive() override;
  int ReadByte() override;
  void WriteBlock(std::string_view bytes) override;
  int Descriptor() const override;
  short WantedEvents() const override;
  void Service(short revents) override;
  int DrainEstimateMs() override;
  int CallerDescriptor() const override { return fd_.get(); }
  void HandOver() override;
  size_t OutputQueued() override;
  bool LineDropped() override;

  // Bits per second of a termios speed code; 0 for B0 or an unknown code.
  static int BaudOf(speed_t speed);

  // For tests and diagnostics.
  size_t ReceiveBuffered() const { return io_.rx.size(); }
  size_t TransmitQueued() const { return io_.tx.size(); }

 private:
  void Flush();
  void Fill(bool once);
  void CheckCarrier(bool now);
  int KernelQueued();

  std::string path_;
  bool must_be_serial_port_ = false;
  std::string failure_;
  UniqueFd fd_;
  bool initialised_ = false;
  struct termios saved_ = {};
  bool modem_lines_ = false;  // TIOCMGET works on this device
  int baud_ = 9600;

  LinkBuffers io_;
  bool kernel_idle_ = true;  // TIOCOUTQ said 0 and nothing was written since
  int64_t last_carrier_ms_ = INT64_MIN / 2;
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_SERIAL_H_
