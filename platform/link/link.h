// The caller's line, at the level of a FOSSIL revision 5 driver: initialise,
// deinitialise, status, DTR, purge either buffer, read one byte without
// waiting, write a block. The door only polls a link; no call here blocks,
// except Deinitialise, which drains queued output for a bounded time.
//
// Output: WriteBlock queues every byte (a text is never cut). A link may hand
// queued bytes to its descriptor in larger blocks (socket, pty) or at once
// (serial port). `transmit_empty` means the door may queue more: on a serial
// port, the UART queue is empty (TIOCOUTQ); on a socket or pty, less than one
// block is still queued in the door. PurgeTransmit drops what the door still
// holds (and, where the device allows it, what the kernel holds).
//
// Input: received bytes are moved into the link's buffer by Service();
// `data_ready` and ReadByte look at that buffer (a link may also read its
// descriptor without blocking when its buffer is empty).
//
// Waiting: the console polls Descriptor() for WantedEvents() together with the
// local keyboard, then calls Service() with the events poll() reported. A link
// with nothing to poll returns -1 (poll ignores negative descriptors).
#ifndef QELMO_PLATFORM_LINK_LINK_H_
#define QELMO_PLATFORM_LINK_LINK_H_

#include <memory>
#include <string>
#include <string_view>

namespace qelmo {

struct LinkStatus {
  bool transmit_empty = true;  // the door may queue more output
  bool data_ready = false;     // at least one received byte is waiting
  bool carrier = true;         // the caller is still on the line
};

class Link {
 public:
  virtual ~Link() = default;

  // Driver function 04h. False when the line cannot be opened (the door then
  // reports the missing driver and sends nothing); FailureReason then says
  // why, for the sysop ("not an open descriptor", "Connection refused").
  virtual bool Initialise() = 0;
  // Why the last Initialise failed; "" when it did not, or nobody knows.
  virtual std::string FailureReason() const { return {}; }
  // Driver function 05h. Drains queued output (bounded), restores modes.
  virtual void Deinitialise() = 0;
  virtual LinkStatus Status() = 0;
  virtual void SetDtr(bool on) = 0;
  virtual void PurgeTransmit() = 0;
  virtual void PurgeReceive() = 0;
  // Next received byte 0-255, or -1 when none. Never blocks.
  virtual int ReadByte() = 0;
  // Queues all of `bytes`. Never blocks for long, never cuts.
  virtual void WriteBlock(std::string_view bytes) = 0;

  // poll() support.
  virtual int Descriptor() const = 0;        // -1 when there is nothing to poll
  virtual short WantedEvents() const = 0;    // POLLIN, plus POLLOUT while output is queued
  virtual void Service(short revents) = 0;   // move input in and queued output out, without blocking
  // Milliseconds the queued output still needs where the descriptor cannot
  // report it by poll() (serial UART queue); 0 when poll() tells.
  virtual int DrainEstimateMs() = 0;
  // Where output goes when that is not Descriptor() (stdio with stdin and
  // stdout on different objects, e.g. two pipes). Such a link never asks
  // POLLOUT of Descriptor(); it writes whenever it is called instead. A
  // console may poll this descriptor for POLLOUT as well and pass what it
  // reports to Service(), but need not. Same as Descriptor() otherwise.
  virtual int OutputDescriptor() const { return Descriptor(); }

  // Descriptor handed to protocol drivers and the archive viewer as their
  // stdin/stdout; -1 when none.
  virtual int CallerDescriptor() const = 0;

  // Before an outside program runs while the door keeps the line: its
  // descriptors are made blocking again (the program inherits them as its
  // standard input and output, or shares them, and need not expect EAGAIN);
  // terminal modes and buffers stay as they are. The door reads and writes
  // nothing until Initialise (ReopenLink) makes them non-blocking again.
  virtual void HandOver() {}

  // How much of what the door wrote has not left yet: what the link still
  // queues plus what the descriptor's kernel queue holds where the device
  // can tell (TIOCOUTQ on a serial port or terminal, SIOCOUTQ on a socket:
  // for TCP the bytes the peer has not acknowledged, for a local socket a
  // measure of what the peer has not read yet). A pipe cannot tell, so there
  // only the link's queue counts. 0 means everything written has gone;
  // otherwise only comparisons of two readings mean something (a smaller
  // one is progress). Moves no byte. A link that cannot tell reports 0.
  virtual size_t OutputQueued() { return 0; }

  // The part of OutputQueued that a program handed the line could still
  // overtake or drop: the link's own queue, and the kernel's queue of a
  // terminal or serial port (a program may flush it or change the line's
  // speed under it). A socket's or pipe's kernel queue leaves before
  // anything the program writes to the same stream and no program can take
  // it back, so it is not counted. 0 means the program may start.
  virtual size_t OutputAheadOfProgram() { return OutputQueued(); }

  // Whether the caller has dropped the line, found without taking a byte
  // from it, since an outside program may be reading the line meanwhile:
  // carrier already lost, DCD low on a serial port, or a hang-up or error
  // on the descriptor (for a socket also the peer's end of sending). A link
  // that cannot tell reports false.
  virtual bool LineDropped() { return false; }

  // Whether the caller's terminal is an ordinary one (xterm, VT100 style)
  // rather than an ANSI-BBS one: it wraps a full line only when the next
  // character comes, so the door's copy of the caller's screen must too.
  virtual bool OrdinaryTerminal() const { return false; }

  // Microseconds one byte takes on the wire where the line has a speed of
  // its own (a serial port: 10 bits at its speed); 0 where bytes come as
  // fast as the machine moves them (sockets, pipes, pseudo-terminals).
  virtual int ByteMicroseconds() const { return 0; }

  // A test cheaper than Status() for a caller that asks after every small
  // write: true means Status() would now report room, no received byte and
  // carrier, and would move no byte. It leaves out the read Status() may make
  // on its own to look for input; whoever skips Status() on the strength of
  // Quiet() polls Descriptor() (and Services what poll reports) at least once
  // per block of output instead. It changes only inside this link's own
  // calls. A link that does not keep it leaves it false and is always asked.
  bool Quiet() const { return quiet_; }
  // While Quiet(): WriteBlock calls that together bring fewer than this
  // many bytes only queue them, and the call that reaches it does the same
  // with the bytes of those calls as one call with all of them would, so a
  // caller may join such writes. 0 when every write acts at once.
  size_t QuietRoom() const { return quiet_room_; }

 protected:
  bool quiet_ = false;
  size_t quiet_room_ = 0;
};

// Opens the link that `QELMO_COM<port_number>` names (port_number is the
// drop file's COM digit, 1 for COM1): a device path (serial port through
// termios), "fd:N", "stdio" or "tcp:HOST:PORT", the last three optionally
// after "telnet:"; unset means /dev/ttyS<n-1>. QELMO_CHARSET=utf-8 adds the
// UTF-8 translation (link_coding.h). Returns null when the setting or the
// character set is malformed. The link is not initialised.
std::unique_ptr<Link> MakeLinkForPort(int port_number);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_H_
