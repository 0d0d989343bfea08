/*
 * Exercises the choice of the caller's line with hand-built drop files and a fake environment, so
 * the process's own variables play no part. One test runs a table of DOOR32.SYS callers through
 * ChooseCallerLine and compares the outcome field by field. The other starts from a bare port
 * number and then turns to settings that cannot be read. A result is either local, or carries a
 * setting, or carries a problem, and the tests check for these in that order.
 */
#include "door/drop_files/caller_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace qelmo {
namespace {

// A DOOR32.SYS caller with `type` and `handle` on lines 1 and 2.
DropFile Door32(int type, int64_t handle, DropHost host = DropHost::kUnknown) {
  DropFile d;
  d.format = DropFormat::kDoor32;
  d.host = host;
  d.handed_line = HandedLine{type, handle};
  // Mirrors what ParseDoor32Sys stores, a port counted from zero with -1 for a local session. Type
  // 1 with handle 3 gives 2 (COM3), while type 2 with handle 7 stays at 0, which is why QELMO_COM1
  // can override it.
  d.comm_port = type == 0 && handle == 0 ? -1 : 0;
  if (type == 1 && handle >= 1 && handle <= 9) d.comm_port = static_cast<int>(handle) - 1;
  return d;
}

EnvironmentLookup Env(std::map<std::string, std::string> values) {
  // The lookup hands out pointers into this map, so the map must outlive the call to Env. Sharing
  // it also keeps those pointers valid across copies of the std::function, as long as one copy
  // lives.
  auto held = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [held](const std::string& name) -> const char* {
    auto it = held->find(name);
    return it == held->end() ? nullptr : it->second.c_str();
  };
}

TEST(CallerLineTest, WhatADoor32SysHandsOver) {
  int sv[2];
  // A real socket is needed because under comm type 0 a positive handle counts as a descriptor
  // only when it is a socket.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int socket_fd = sv[0];
  struct Case {
    const char* name;
    DropFile drop;
    std::map<std::string, std::string> env;
    bool local;
    LinkSetting::Kind kind;
    int fd;
    bool telnet;
    bool handed;
    const char* described;
  };
  using K = LinkSetting::Kind;
  const std::string fd_text = std::to_string(socket_fd);
  // In the local rows the kind is mere filler, since the loop skips it. Descriptor 7 need not be
  // open: under comm type 2 the handle is taken as it stands.
  const Case cases[] = {
      {"socket", Door32(2, socket_fd), {}, false, K::kDescriptor, socket_fd, false, true, nullptr},
      {"stdio", Door32(2, -1), {}, false, K::kStdio, -1, false, true, "DOOR32.SYS line 2: -1, standard input and output"},
      {"stdio type 0", Door32(0, -1), {}, false, K::kStdio, -1, false, true, nullptr},
      {"local", Door32(0, 0), {}, true, K::kSerial, -1, false, false, "local session"},
      {"wwiv socket under type 0", Door32(0, socket_fd, DropHost::kWwiv), {}, false, K::kDescriptor, socket_fd, true,
       true, nullptr},
      {"type 0, no socket", Door32(0, 2), {}, true, K::kSerial, -1, false, false, nullptr},
      {"telnet yes", Door32(2, 7), {{"QELMO_TELNET", "yes"}}, false, K::kDescriptor, 7, true, true,
       "DOOR32.SYS line 2: descriptor 7 (telnet)"},
      {"telnet no on wwiv", Door32(2, 7, DropHost::kWwiv), {{"QELMO_TELNET", "NO"}}, false, K::kDescriptor, 7, false,
       true, nullptr},
      {"QELMO_COM1 wins", Door32(2, 7), {{"QELMO_COM1", "tcp:127.0.0.1:23"}}, false, K::kTcp, -1, false, false,
       "QELMO_COM1=tcp:127.0.0.1:23"},
      {"serial port 3", Door32(1, 3), {{"QELMO_COM3", "stdio"}}, false, K::kStdio, -1, false, false,
       "QELMO_COM3=stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerLine line = ChooseCallerLine(c.drop, Env(c.env));
    EXPECT_EQ(line.local, c.local);
    EXPECT_EQ(line.problem, "");
    EXPECT_EQ(line.handed_over, c.handed);
    if (c.described != nullptr) {
      EXPECT_EQ(line.described, c.described);
    }
    // A local session has no line to compare, so the checks on the setting must not be reached.
    if (c.local) continue;
    ASSERT_TRUE(line.setting.has_value());
    EXPECT_EQ(line.setting->kind, c.kind);
    if (c.kind == K::kDescriptor) {
      EXPECT_EQ(line.setting->fd, c.fd);
    }
    EXPECT_EQ(line.setting->telnet, c.telnet);
  }
  close(sv[0]);
  close(sv[1]);
}

TEST(CallerLineTest, PortsOfTheOtherFormatsAndBadSettings) {
  DropFile dorinfo;
  dorinfo.comm_port = 1;  // COM2
  CallerLine line = ChooseCallerLine(dorinfo, Env({}));
  ASSERT_TRUE(line.setting.has_value());
  EXPECT_EQ(line.setting->path, "/dev/ttyS1");
  EXPECT_TRUE(line.setting->default_device);
  EXPECT_EQ(line.described, "QELMO_COM2 unset: /dev/ttyS1");
  EXPECT_EQ(line.port_number, 2);

  // A setting that cannot be read is reported as a problem; it does not fall back to /dev/ttyS1 as
  // an unset one does.
  line = ChooseCallerLine(dorinfo, Env({{"QELMO_COM2", "bogus"}}));
  EXPECT_FALSE(line.setting.has_value());
  EXPECT_EQ(line.problem, "QELMO_COM2=bogus: not a line setting");

  line = ChooseCallerLine(Door32(2, 5), Env({{"QELMO_TELNET", "maybe"}}));
  EXPECT_FALSE(line.setting.has_value());
  EXPECT_EQ(line.problem, "QELMO_TELNET=maybe: expected yes, no or auto");

  // Port -1 is COM0, which stays local even though QELMO_COM1 names a line.
  dorinfo.comm_port = -1;
  EXPECT_TRUE(ChooseCallerLine(dorinfo, Env({{"QELMO_COM1", "stdio"}})).local);
}

}  // namespace
}  // namespace qelmo
