// The caller's link over descriptors the door did not open itself or that
// need no device set-up: "fd:N" (a socket or terminal the BBS left open),
// "stdio" (stdin in, stdout out) and "tcp:HOST:PORT" (a connection to a port
// the BBS listens on, made once by Initialise).
//
// While initialised the descriptors are non-blocking and a terminal is in
// raw mode (no echo, no line editing, no signals or flow-control characters,
// no CR/LF translation, 8 bits); Deinitialise and the destructor put back the
// flags and terminal modes found at the first Initialise. Initialise may run
// again while initialised (after an outside program): it re-applies the modes
// and keeps the buffers.
//
// Output: WriteBlock queues in the door; a whole block (kLinkBlock) is
// written at once as far as the descriptor takes it, the rest goes out from
// Service(POLLOUT); transmit_empty means less than a block is queued. With
// split output (two pipes) every call writes what it can, since poll() on
// stdin cannot tell about stdout.
//
// Input: at most 64 KB is held; beyond that the link stops reading until the
// door consumes bytes, so a flood waits in the kernel and slows the sender
// instead of growing the door. Status() reads the descriptor only when a
// block has been written or a millisecond has passed since the last read:
// asking it after every small piece of output costs no system call, and a
// key pressed during a listing is still seen within one block of output.
// Quiet() holds while less than a block is queued (nothing with split
// output), nothing received is held and carrier is present.
//
// Carrier: a hang-up, error, end of file or broken connection on either
// descriptor is carrier loss, for good; queued output is then dropped.
// DTR: lowering it shuts a socket down both ways (the caller's side sees end
// of file) and drops DTR on a terminal line; a pseudo-terminal has no DTR, so
// there it does nothing. A socket cannot raise it again.
//
// A program handed a terminal line (a pty as stdin, or fd:N of a terminal)
// gets one end of a socket pair instead, relayed to the line byte for byte
// (StartPlainRelay), so its terminal calls cannot reach the caller's
// terminal: lrzsz flushes its output queue right after its last "OO",
// which on the terminal itself throws those bytes away before the host has
// read them. The next Initialise ends the relay.
#ifndef QELMO_PLATFORM_LINK_LINK_FD_H_
#define QELMO_PLATFORM_LINK_LINK_FD_H_

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/link/link.h"
#include "platform/link/link_io.h"
#include "platform/link/telnet_relay.h"
#include "platform/unique_fd.h"

namespace qelmo {

class FdLink : public Link {
 public:
  static constexpr size_t kBlock = kLinkBlock;
  static constexpr size_t kReceiveCap = kLinkReceiveCap;
  static constexpr int kDrainMs = kLinkDrainMs;  // Deinitialise's bound for queued output

  // "fd:N": the descriptor is used for both directions and never closed.
  static std::unique_ptr<FdLink> ForDescriptor(int fd);
  // "stdio": input from `in_fd`, output to `out_fd`; neither is closed.
  static std::unique_ptr<FdLink> ForStdio(int in_fd = 0, int out_fd = 1);
  // "tcp:HOST:PORT": Initialise connects (false when it cannot); Deinitialise
  // closes the connection.
  static std::unique_ptr<FdLink> ForTcp(std::string host, int port);

  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  bool Initialise() override;
  std::string FailureReason() const override { return failure_; }
  void Deinitialise() override;
  LinkStatus Status() override;
  void SetDtr(bool on) override;
  void PurgeTransmit() override;
  void PurgeReceive() override;
  int ReadByte() override;
  void WriteBlock(std::string_view bytes) override;
  int Descriptor() const override;
  short WantedEvents() const override;
  void Service(short revents) override;
  int DrainEstimateMs() override { return 0; }
  int CallerDescriptor() const override;
  int OutputDescriptor() const override;
  void HandOver() override;
  size_t OutputQueued() override;
  size_t OutputAheadOfProgram() override;
  bool LineDropped() override;

  // For tests and diagnostics.
  size_t ReceiveBuffered() const { return io_.rx.size(); }
  size_t TransmitQueued() const { return io_.tx.size(); }

 private:
  enum class Kind { kDescriptor, kStdio, kTcp };
  FdLink(Kind kind, int in_fd, int out_fd, std::string host, int port);

  void Classify();
  void ApplyModes();
  void RestoreModes();
  void Flush();              // writes what the output takes now
  void Fill(bool once);      // reads into the buffer, once or until empty
  bool SplitOutput() const { return !poll_out_on_in_; }
  // Sets quiet_ from the buffers; every public call that can change them
  // ends with it.
  void UpdateQuiet();

  Kind kind_;
  int in_fd_;
  int out_fd_;
  UniqueFd connected_;  // kTcp: the connection made (in_fd_ and out_fd_ both)
  std::string host_;
  int port_;

  bool initialised_ = false;
  std::string failure_;  // why the last Initialise failed

  // Saved at the first Initialise, put back by RestoreModes.
  bool saved_ = false;
  int in_flags_ = -1;
  int out_flags_ = -1;
  bool in_tty_ = false;
  bool out_terminal_ = false;   // output goes to a terminal (maybe stdin's)
  bool out_own_modes_ = false;  // ... to a terminal other than stdin's
  struct termios in_termios_ = {};
  struct termios out_termios_ = {};

  bool in_socket_ = false;
  bool out_socket_ = false;
  bool caller_capable_ = false;  // in_fd_ can serve as a program's stdin and stdout
  bool poll_out_on_in_ = true;   // poll(in_fd_, POLLOUT) tells about out_fd_
  WriteKind write_kind_ = WriteKind::kPlain;

  LinkBuffers io_;
  TelnetRelay relay_;  // while a program has a terminal line
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_FD_H_
