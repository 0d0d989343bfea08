#include "platform/link/telnet_relay.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace qelmo {
namespace {

// Bytes full of 255 and CR, in a pattern that repeats at no block size.
std::string Hostile(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = seed >> 16;
    s[i] = static_cast<char>(r % 5 == 0 ? 255 : r % 7 == 0 ? '\r' : r);
  }
  return s;
}

std::string Doubled(const std::string& in) {
  std::string out;
  for (char ch : in) {
    out += ch;
    if (static_cast<unsigned char>(ch) == 255) out += ch;
  }
  return out;
}

// A codec with BINARY agreed both ways: no CR folding either way.
TelnetCodec Binary() {
  TelnetCodec codec;
  codec.ours[telnet::kBinary] = TelnetOption::kYes;
  codec.theirs[telnet::kBinary] = TelnetOption::kYes;
  return codec;
}

// Writes `bytes` in blocks of `block`, as a driver writes its stream.
void WriteInBlocks(int fd, const std::string& bytes, size_t block) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, std::min(block, bytes.size() - at));
    ASSERT_GT(n, 0);
    at += static_cast<size_t>(n);
  }
}

std::string ReadExactly(int fd, size_t size) {
  std::string got;
  char buffer[65536];
  while (got.size() < size) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

// Both sides stream at once in small blocks (the relay gathers them) and
// the program then ends: everything arrives whole and in order both ways,
// and the relay returns once the program's last bytes are on the line.
TEST(TelnetRelayTest, StreamsBothWaysInSmallBlocksAndEndsWithTheProgram) {
  int line[2], program[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, program), 0);
  const TelnetCodec codec = Binary();
  const std::string from_program = Hostile(1 << 20, 1);
  const std::string from_caller = Hostile(1 << 20, 2);

  std::thread relay([&] {
    RunTelnetRelay(line[1], line[1], program[1], codec);
    close(line[1]);
    close(program[1]);
  });
  std::string program_got;
  std::thread driver([&] {
    std::thread reader([&] { program_got = ReadExactly(program[0], from_caller.size()); });
    WriteInBlocks(program[0], from_program, 1029);
    reader.join();
    close(program[0]);
  });
  std::string line_got;
  std::thread caller_reader([&] { line_got = ReadToEnd(line[0]); });
  WriteInBlocks(line[0], Doubled(from_caller), 777);

  driver.join();
  relay.join();
  caller_reader.join();
  close(line[0]);
  EXPECT_TRUE(program_got == from_caller) << program_got.size();
  EXPECT_TRUE(line_got == Doubled(from_program)) << line_got.size();
}

// The caller hangs up in the middle of a stream: the relay ends, and the
// program reads end of file.
TEST(TelnetRelayTest, EndsWhenTheCallerHangsUpMidStream) {
  int line[2], program[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, program), 0);
  std::thread relay([&] {
    RunTelnetRelay(line[1], line[1], program[1], Binary());
    close(line[1]);
    close(program[1]);
  });
  const std::string part = Hostile(200000, 3);
  WriteInBlocks(line[0], Doubled(part), 1000);
  EXPECT_TRUE(ReadExactly(program[0], part.size()) == part);
  close(line[0]);
  EXPECT_EQ(ReadToEnd(program[0]), "");
  relay.join();
  close(program[0]);
}

// A caller who floods requests (each answered) and never reads: the relay
// stops reading him once its answers for him pile up, so his writes block
// long before the flood is through; then he hangs up and the relay ends.
TEST(TelnetRelayTest, AFloodOfRequestsNeverReadStopsBeingRead) {
  int line[2], program[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, program), 0);
  std::thread relay([&] {
    RunTelnetRelay(line[1], line[1], program[1], Binary());
    close(line[1]);
    close(program[1]);
  });
  std::string requests;
  for (int i = 0; i < 20000; ++i) requests += "\xff\xfd\x05";  // IAC DO 5: answered WONT 5
  fcntl(line[0], F_SETFL, fcntl(line[0], F_GETFL) | O_NONBLOCK);
  constexpr size_t kFlood = 64u << 20;
  size_t written = 0;
  while (written < kFlood) {
    const ssize_t n = write(line[0], requests.data(), requests.size());
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    ASSERT_TRUE(n < 0 && errno == EAGAIN);
    struct pollfd fd = {line[0], POLLOUT, 0};
    if (poll(&fd, 1, 2000) == 0) break;  // the relay reads no more of it
  }
  EXPECT_LT(written, kFlood / 8);
  close(line[0]);
  relay.join();
  close(program[0]);
}

}  // namespace
}  // namespace qelmo
