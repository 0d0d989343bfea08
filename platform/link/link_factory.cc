/*
 * Turns the text of a port's setting into a Link object in three steps. MakeLinkForPort reads the
 * port's variable, LinkSettingForPort supplies a serial default or has the text parsed, and
 * MakeLink builds the back end and wraps it when telnet or UTF-8 is wanted. Refusal travels as
 * nullopt through the parsers and becomes a null link at the end, so callers must test the
 * pointer.
 */
#include "platform/link/link_factory.h"

#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/link/link.h"
#include "platform/link/link_coding.h"
#include "platform/link/link_fd.h"
#include "platform/link/link_serial.h"

namespace qelmo {

namespace {

// Plain decimal digits only (no sign, no blanks), at most `limit`.
std::optional<int> Digits(std::string_view text, int limit) {
  // Ten digits at most keep the sum far inside a long long, so the limit is checked before the
  // value is narrowed to int. The cap counts leading zeros too.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value > limit) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<LinkSetting> ParseLinkSetting(std::string_view text) {
  // The rest is parsed as a setting of its own. In "telnet:telnet:fd:3" the inner call already
  // returns telnet set, which is how a doubled prefix is refused.
  if (text.substr(0, 7) == "telnet:") {
    std::optional<LinkSetting> s = ParseLinkSetting(text.substr(7));
    if (!s || s->telnet || s->kind == LinkSetting::Kind::kSerial) return std::nullopt;
    s->telnet = true;
    return s;
  }
  LinkSetting s;
  if (text == "stdio") {
    s.kind = LinkSetting::Kind::kStdio;
    return s;
  }
  if (!text.empty() && text[0] == '/') {
    s.kind = LinkSetting::Kind::kSerial;
    s.path = std::string(text);
    return s;
  }
  if (text.substr(0, 3) == "fd:") {
    std::optional<int> fd = Digits(text.substr(3), 1 << 30);
    if (!fd) return std::nullopt;
    s.kind = LinkSetting::Kind::kDescriptor;
    s.fd = *fd;
    return s;
  }
  if (text.substr(0, 4) == "tcp:") {
    std::string_view rest = text.substr(4);
    // The last colon splits host from port, because an IPv6 host has colons itself: "[::1]:23"
    // gives "[::1]" and 23.
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    std::optional<int> port = Digits(rest.substr(colon + 1), 65535);
    if (!port || *port == 0) return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return std::nullopt;  // an IPv6 address must be bracketed
    }
    // Catches both "tcp::2323" and "tcp:[]:23", whose host is empty only once the brackets are
    // off.
    if (host.empty()) return std::nullopt;
    for (char ch : host) {
      if (ch <= ' ' || ch == '[' || ch == ']' || ch == '/') return std::nullopt;
    }
    s.kind = LinkSetting::Kind::kTcp;
    s.host = std::string(host);
    s.port = *port;
    return s;
  }
  return std::nullopt;
}

// Only a null value selects the default device. A variable set to an empty string goes to the
// parser and is malformed.
std::optional<LinkSetting> LinkSettingForPort(int port_number, const char* value) {
  if (port_number < 1) return std::nullopt;
  if (value == nullptr) {
    LinkSetting s;
    s.kind = LinkSetting::Kind::kSerial;
    s.path = "/dev/ttyS" + std::to_string(port_number - 1);
    s.default_device = true;
    return s;
  }
  return ParseLinkSetting(value);
}

std::optional<bool> ParseCharsetUtf8(const char* value) {
  if (value == nullptr) return false;
  std::string folded;
  for (const char* p = value; *p != '\0'; ++p) folded += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  if (folded.empty() || folded == "cp437") return false;
  if (folded == "utf-8" || folded == "utf8") return true;
  return std::nullopt;
}

namespace {

// Builds the back end without any coding; the telnet flag is left for MakeLink to act on.
std::unique_ptr<Link> PlainLink(const LinkSetting& s) {
  switch (s.kind) {
    case LinkSetting::Kind::kSerial:
      return std::make_unique<SerialLink>(s.path, s.default_device);
    case LinkSetting::Kind::kDescriptor:
      return FdLink::ForDescriptor(s.fd);
    case LinkSetting::Kind::kStdio:
      return FdLink::ForStdio();
    case LinkSetting::Kind::kTcp:
      return FdLink::ForTcp(s.host, s.port);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Link> MakeLink(const LinkSetting& setting) {
  // Checked before the back end is built, so a malformed character set yields null whatever the
  // setting names.
  std::optional<bool> utf8 = ParseCharsetUtf8(getenv("QELMO_CHARSET"));
  if (!utf8) return nullptr;
  std::unique_ptr<Link> link = PlainLink(setting);
  const LinkCoding coding{.telnet = setting.telnet, .utf8 = *utf8};
  // With neither telnet nor UTF-8 the caller gets the bare back end, not a CodedLink that does
  // nothing.
  if (!link || !coding.Any()) return link;
  return std::make_unique<CodedLink>(std::move(link), coding);
}

std::unique_ptr<Link> MakeLinkForPort(int port_number) {
  std::string name = "QELMO_COM" + std::to_string(port_number);
  std::optional<LinkSetting> s = LinkSettingForPort(port_number, getenv(name.c_str()));
  if (!s) return nullptr;
  return MakeLink(*s);
}

}  // namespace qelmo
