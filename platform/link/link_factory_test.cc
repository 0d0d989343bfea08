/*
 * Checks the parser against a table of good and malformed texts, then the default for an unset
 * variable, then the class of link that a real environment variable selects. The first two tests
 * call functions that depend only on their arguments. The last one changes QELMO_COM7 for the
 * whole process and never initialises the links it makes, so descriptor 5 need not be open and
 * nothing has to listen on the TCP port.
 */
#include "platform/link/link_factory.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/link/link.h"
#include "platform/link/link_fd.h"
#include "platform/link/link_serial.h"

namespace qelmo {
namespace {

using Kind = LinkSetting::Kind;

// One row of the table. The last two columns serve two kinds each: a path or host, and a
// descriptor or port. In a row with ok false only the text and ok are read; the rest is filler.
struct ParseCase {
  const char* text;
  bool ok;
  Kind kind;
  const char* path_or_host;
  int fd_or_port;
};

TEST(LinkSettingTest, ParseTable) {
  const ParseCase cases[] = {
      {"/dev/ttyS0", true, Kind::kSerial, "/dev/ttyS0", 0},
      {"/dev/serial/by-id/usb-modem if00", true, Kind::kSerial, "/dev/serial/by-id/usb-modem if00", 0},
      {"/", true, Kind::kSerial, "/", 0},
      {"fd:0", true, Kind::kDescriptor, "", 0},
      {"fd:3", true, Kind::kDescriptor, "", 3},
      {"fd:1024", true, Kind::kDescriptor, "", 1024},
      {"stdio", true, Kind::kStdio, "", 0},
      {"tcp:127.0.0.1:2323", true, Kind::kTcp, "127.0.0.1", 2323},
      {"tcp:localhost:1", true, Kind::kTcp, "localhost", 1},
      {"tcp:[::1]:65535", true, Kind::kTcp, "::1", 65535},
      {"", false, Kind::kSerial, "", 0},
      {"COM1", false, Kind::kSerial, "", 0},
      {"dev/ttyS0", false, Kind::kSerial, "", 0},
      {"STDIO", false, Kind::kSerial, "", 0},
      {"stdio ", false, Kind::kSerial, "", 0},
      {"fd:", false, Kind::kSerial, "", 0},
      {"fd:-1", false, Kind::kSerial, "", 0},
      {"fd:+3", false, Kind::kSerial, "", 0},
      {"fd:3x", false, Kind::kSerial, "", 0},
      {"fd: 3", false, Kind::kSerial, "", 0},
      {"fd:99999999999", false, Kind::kSerial, "", 0},
      {"tcp:", false, Kind::kSerial, "", 0},
      {"tcp:host", false, Kind::kSerial, "", 0},
      {"tcp::2323", false, Kind::kSerial, "", 0},
      {"tcp:host:", false, Kind::kSerial, "", 0},
      {"tcp:host:0", false, Kind::kSerial, "", 0},
      {"tcp:host:65536", false, Kind::kSerial, "", 0},
      {"tcp:host:23a", false, Kind::kSerial, "", 0},
      {"tcp:::1:23", false, Kind::kSerial, "", 0},
      {"tcp:[]:23", false, Kind::kSerial, "", 0},
      {"tcp:my host:23", false, Kind::kSerial, "", 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<LinkSetting> s = ParseLinkSetting(c.text);
    // ASSERT rather than EXPECT, since the lines below dereference the result.
    ASSERT_EQ(s.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(s->kind, c.kind);
    // Compares just the fields that the row's kind fills in.
    switch (c.kind) {
      case Kind::kSerial: EXPECT_EQ(s->path, c.path_or_host); break;
      case Kind::kDescriptor: EXPECT_EQ(s->fd, c.fd_or_port); break;
      case Kind::kTcp:
        EXPECT_EQ(s->host, c.path_or_host);
        EXPECT_EQ(s->port, c.fd_or_port);
        break;
      case Kind::kStdio: break;
    }
  }
}

TEST(LinkSettingTest, UnsetMeansTheMatchingTtyS) {
  std::optional<LinkSetting> s = LinkSettingForPort(1, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, Kind::kSerial);
  EXPECT_EQ(s->path, "/dev/ttyS0");
  s = LinkSettingForPort(4, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->path, "/dev/ttyS3");
  // Port 0 has no matching device, so it is refused even with the variable unset.
  EXPECT_FALSE(LinkSettingForPort(0, nullptr));
  EXPECT_FALSE(LinkSettingForPort(2, "bogus"));
  s = LinkSettingForPort(2, "stdio");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, Kind::kStdio);
}

// Reads the environment the way the door does.
TEST(MakeLinkForPortTest, PicksTheBackEndTheVariableNames) {
  // Clears a value inherited from the shell, so that the first link comes from the default device.
  // The casts here see a bare back end only while QELMO_CHARSET does not select UTF-8, as MakeLink
  // would otherwise return a CodedLink.
  unsetenv("QELMO_COM7");
  std::unique_ptr<Link> link = MakeLinkForPort(7);
  EXPECT_NE(dynamic_cast<SerialLink*>(link.get()), nullptr);
  setenv("QELMO_COM7", "fd:5", 1);
  link = MakeLinkForPort(7);
  EXPECT_NE(dynamic_cast<FdLink*>(link.get()), nullptr);
  setenv("QELMO_COM7", "stdio", 1);
  EXPECT_NE(dynamic_cast<FdLink*>(MakeLinkForPort(7).get()), nullptr);
  setenv("QELMO_COM7", "tcp:127.0.0.1:9", 1);
  EXPECT_NE(dynamic_cast<FdLink*>(MakeLinkForPort(7).get()), nullptr);
  setenv("QELMO_COM7", "/dev/ttyUSB0", 1);
  EXPECT_NE(dynamic_cast<SerialLink*>(MakeLinkForPort(7).get()), nullptr);
  setenv("QELMO_COM7", "modem", 1);
  // Compared with null directly, because a failed cast would give null for a link of another class
  // too.
  EXPECT_EQ(MakeLinkForPort(7), nullptr);
  // Leaves the variable unset for tests that run later in the same process.
  unsetenv("QELMO_COM7");
}

}  // namespace
}  // namespace qelmo
