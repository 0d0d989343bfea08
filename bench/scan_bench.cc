// The upload check's virus scan through clamd against clamscan, on this
// machine, paired as every bench figure is (bench/paired.h). The database
// is made here: 2,000,000 MD5 signatures of random hashes (an .hdb; the
// official set holds some 8.7 million signatures), loaded by a private
// clamd (tests/support/clamd_server.h) and by each clamscan run.
//  1. one check per file for 20 uploads of 10 KB to 2 MB of random data:
//     the built scan with QELMO_CLAMD_SOCKET naming that clamd, against
//     scan with QELMO_CLAMD_SOCKET=none and QELMO_CLAMAV_DB naming the same
//     database (clamscan); the goal: clamscan's check at least 10 times
//     the time of clamd's, per file;
//  2. the peak memory of one check each way (scan and everything it ran),
//     beside clamd's own resident set, the one copy all nodes share;
//  3. how an upload's files go to clamd: 200 streams of 1 KB, each on a
//     connection of its own (the checkers' way) against all in one
//     IDSESSION.
// Usage: scan_bench [files]   (default 20)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/program_run.h"
#include "checkers/clamd_client.h"
#include "platform/unique_fd.h"
#include "tests/support/clamd_server.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo::bench {
namespace {

constexpr int kSignatures = 2000000;

// xorshift64*: reproducible hashes and sizes, fast enough for millions.
struct Random {
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545f4914f6cdd1dULL;
  }
};

// The database directory: `signatures` random MD5 signatures, and one for
// `marker` (its MD5 from md5sum) to show that both scanners use it.
std::string WriteDatabase(const TempDir& dir, const std::string& marker_path, size_t marker_size) {
  const std::string db = dir.MakeDir("db");
  const std::string md5 = RunIn(dir.path(), {"/usr/bin/md5sum", marker_path}).out;
  if (md5.size() < 32) return "";
  std::string text = md5.substr(0, 32) + ":" + std::to_string(marker_size) + ":Qelmo.Bench.Marker\n";
  Random random;
  static const char kHex[] = "0123456789abcdef";
  text.reserve(static_cast<size_t>(kSignatures) * 48);
  for (int i = 0; i < kSignatures; ++i) {
    const uint64_t a = random.Next();
    const uint64_t b = random.Next();
    for (int k = 0; k < 16; ++k) text += kHex[(a >> (4 * k)) & 15];
    for (int k = 0; k < 16; ++k) text += kHex[(b >> (4 * k)) & 15];
    text += ":" + std::to_string(1 + random.Next() % 4000000) + ":Qelmo.Bench.Random\n";
  }
  dir.Write("db/bench.hdb", text);
  return db;
}

ProgramRun Scan(const std::string& dir, const std::string& name, Start how = Start::kSpawn) {
  return RunProgram({std::string(QELMO_BIN_DIR) + "/scan", name, "/NOMEM"}, Output::kDropped, dir, how);
}

void UseClamd(const std::string& socket) { setenv("QELMO_CLAMD_SOCKET", socket.c_str(), 1); }
void UseClamscan() { setenv("QELMO_CLAMD_SOCKET", "none", 1); }

long ResidentKb(pid_t pid, const char* field) {
  const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find(field);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(field));
}

// Sends all of `data` on a blocking socket.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadToNul(int fd) {
  std::string reply;
  char c = 0;
  while (recv(fd, &c, 1, 0) == 1 && c != '\0') reply += c;
  return reply;
}

// `count` streams of `data` in one IDSESSION; -1 when an answer is not OK.
double InOneSession(const std::string& socket_path, const std::string& data, int count) {
  const Steady::time_point start = Steady::now();
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd.get(), reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return -1;
  const uint32_t n = static_cast<uint32_t>(data.size());
  const std::string length = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                              static_cast<char>(n)};
  const std::string stream = std::string("zINSTREAM", 10) + length + data + std::string(4, '\0');
  if (!SendAll(fd.get(), std::string("zIDSESSION", 11))) return -1;
  for (int i = 1; i <= count; ++i) {
    if (!SendAll(fd.get(), stream) || ReadToNul(fd.get()) != std::to_string(i) + ": stream: OK") return -1;
  }
  SendAll(fd.get(), std::string("zEND", 5));
  return Seconds(Steady::now() - start);
}

// `count` streams of the file `fd`, each on a connection of its own.
double EachOnItsOwn(const ClamdAddress& address, int fd, int count) {
  const Steady::time_point start = Steady::now();
  for (int i = 0; i < count; ++i) {
    const Result<std::string> reply = ClamdInstream(address, fd, Steady::now() + std::chrono::seconds(30));
    if (!reply.ok() || *reply != "stream: OK") return -1;
  }
  return Seconds(Steady::now() - start);
}

int Main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20;
  if (!ClamdServer::Installed()) {
    std::printf("scan_bench: %s is not installed (package clamav-daemon)\n", kClamdProgram);
    return 1;
  }
  TempDir tmp;
  const std::string upload = tmp.MakeDir("upload");
  const std::string marker = "QELMO scan bench marker: this exact text is a signature of the bench.\r\n";
  const std::string marker_path = tmp.Write("upload/MARKER.TXT", marker);
  const Steady::time_point made = Steady::now();
  const std::string db = WriteDatabase(tmp, marker_path, marker.size());
  if (db.empty()) {
    std::printf("scan_bench: md5sum failed\n");
    return 1;
  }
  std::printf("database: %d MD5 signatures written in %.1f s\n", kSignatures + 1, Seconds(Steady::now() - made));
  ClamdServer clamd;
  const Steady::time_point started = Steady::now();
  if (!clamd.Start(db)) {
    std::printf("scan_bench: clamd: %s\n", clamd.why().c_str());
    return 1;
  }
  std::printf("clamd: answering after %.1f s\n", Seconds(Steady::now() - started));
  setenv("QELMO_CLAMAV_DB", db.c_str(), 1);

  // Both scanners find the marker: both use the database.
  for (bool through_clamd : {true, false}) {
    tmp.Write("upload/MARKER.TXT", marker);
    if (through_clamd) {
      UseClamd(clamd.socket_path());
    } else {
      UseClamscan();
    }
    const ProgramRun hit = Scan(upload, "MARKER.TXT");
    if (hit.exit_code != 1) {
      std::printf("scan_bench: the marker not found %s (exit %d)\n", through_clamd ? "through clamd" : "by clamscan",
                  hit.exit_code);
      return 1;
    }
    unlink((upload + "/MARKER.TXT.VIR").c_str());
  }

  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    const size_t size = size_t{10} * 1024 + static_cast<size_t>(i) * (size_t{2} << 20) / static_cast<size_t>(files);
    names.push_back("UP" + std::to_string(i) + ".DAT");
    tmp.Write("upload/" + names.back(), Payload(size, i + 1));
  }
  auto cost = [](const ProgramRun& r) { return r.exit_code == 0 ? r.seconds : -1.0; };
  int a_file = 0;
  int b_file = 0;
  const Paired per_file = RunPaired(
      files,
      [&] {
        UseClamscan();
        return cost(Scan(upload, names[static_cast<size_t>(a_file++ % files)]));
      },
      [&] {
        UseClamd(clamd.socket_path());
        return cost(Scan(upload, names[static_cast<size_t>(b_file++ % files)]));
      });
  PrintRow("one check per file, 20 files of 10 KB to 2 MB (goal >= 10x)", "clamscan", "clamd", per_file);

  auto peak = [](const ProgramRun& r) { return r.exit_code == 0 ? static_cast<double>(r.peak_kb) : -1.0; };
  const std::string& last = names.back();
  const Paired memory = RunPaired(
      3,
      [&] {
        UseClamscan();
        return peak(Scan(upload, last, Start::kFork));
      },
      [&] {
        UseClamd(clamd.socket_path());
        return peak(Scan(upload, last, Start::kFork));
      });
  PrintRow("peak memory of one check (scan and its children)", "clamscan", "clamd", memory, Unit::kMegabytes);
  std::printf("clamd itself: resident %.1f MB (peak %.1f MB), once for every node\n",
              static_cast<double>(ResidentKb(clamd.pid(), "VmRSS:")) / 1024,
              static_cast<double>(ResidentKb(clamd.pid(), "VmHWM:")) / 1024);

  const std::string small = Payload(1024, 77);
  UniqueFd small_fd(open(tmp.Write("small.bin", small).c_str(), O_RDONLY | O_CLOEXEC));
  const ClamdAddress address = *ParseClamdAddress(clamd.socket_path());
  const Paired sessions = RunPaired(
      7, [&] { return EachOnItsOwn(address, small_fd.get(), 200); },
      [&] { return InOneSession(clamd.socket_path(), small, 200); });
  PrintRow("200 streams of 1 KB", "a connection each", "one IDSESSION", sessions, Unit::kMilliseconds);
  std::printf("a connection each costs %.3f ms more per stream (median)\n", sessions.MedianDifference() / 200 * 1000);
  return 0;
}

}  // namespace
}  // namespace qelmo::bench

int main(int argc, char** argv) { return qelmo::bench::Main(argc, argv); }
