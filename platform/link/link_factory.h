// What a QELMO_COM<n> setting names, for MakeLinkForPort (declared in
// link.h):
//   "/dev/ttyS0" (any text starting with "/")  a serial port by device path
//   "fd:N"          an inherited descriptor (socket or terminal), N >= 0
//   "stdio"         stdin for input, stdout for output
//   "tcp:HOST:PORT" a TCP connection to HOST (name, IPv4, or [IPv6]) PORT 1-65535
//   "telnet:" before "fd:N", "stdio" or "tcp:HOST:PORT"  the same line
//                   speaking telnet (a BBS that hands the door the caller's
//                   telnet socket); a serial port cannot be a telnet line
// An unset variable means "/dev/ttyS<n-1>", used only when that device is a
// serial port the kernel knows (not merely a device node). Anything else
// is malformed.
//
// QELMO_CHARSET names the caller's character set: unset, empty or "cp437"
// (the door's own bytes), or "utf-8" / "utf8" (any case). Anything else is
// malformed.
#ifndef QELMO_PLATFORM_LINK_LINK_FACTORY_H_
#define QELMO_PLATFORM_LINK_LINK_FACTORY_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qelmo {

struct LinkSetting {
  enum class Kind { kSerial, kDescriptor, kStdio, kTcp };
  Kind kind = Kind::kSerial;
  std::string path;  // kSerial
  int fd = -1;       // kDescriptor
  std::string host;  // kTcp, without brackets
  int port = 0;      // kTcp
  bool telnet = false;
  // kSerial: the device nobody named (QELMO_COMn unset), used only when a
  // serial port answers there.
  bool default_device = false;
};

// Parses a setting's text; nullopt when malformed.
std::optional<LinkSetting> ParseLinkSetting(std::string_view text);

// Whether QELMO_CHARSET's value (null when unset) names UTF-8; nullopt when
// it names no character set the door knows.
std::optional<bool> ParseCharsetUtf8(const char* value);

// The setting for COM<port_number> given the variable's value (null when
// unset); nullopt when malformed or port_number < 1.
std::optional<LinkSetting> LinkSettingForPort(int port_number, const char* value);

class Link;

// The link a setting names, with QELMO_CHARSET's translation (and telnet
// when the setting says so); null when QELMO_CHARSET is malformed. The link
// is not initialised.
std::unique_ptr<Link> MakeLink(const LinkSetting& setting);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_FACTORY_H_
