// End-to-end harness: the real door programs on a temporary fixture BBS.
//
// FixtureBbs writes a small BBS into a TempDir that becomes drive C:
//   BBS/     door and BBS directory: Qelmo.cnf, protocol.qx, flsearch.qx,
//            help.qx, DORINFO1.DEF, EXITINFO.BBS (SYSTEM.LOG appears here)
//   FILES/   two areas with FILES.BBS lists
// Every piece is a public field the test may change before Write().
//
// DoorProcess starts build/bin/<program> with fork/exec in BBS/. In caller
// mode the caller sits on a socketpair handed over as QELMO_COM1=fd:N (the
// drop file names COM1); in local mode (drop file COM0) the door runs on a
// pseudo-terminal and what it draws on the local screen is read instead.
// Time runs through QELMO_TEST_CLOCK (start time and speed-up), so minutes
// of session time pass in seconds. Output is read with poll() into a raw
// byte log and an ANSI screen model; waits block in poll with a deadline.
//
// The door runs in its own process group (its own session on a pty); a
// door that does not end in time is killed with its whole group.
// RunOnCallerLine runs a program as the caller's terminal program (real sz
// or rz): the caller's end of the line, blocking, as its stdin and stdout,
// in a process group of its own.
#ifndef QELMO_TESTS_SUPPORT_DOOR_DOOR_HARNESS_H_
#define QELMO_TESTS_SUPPORT_DOOR_DOOR_HARNESS_H_

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/core/exit_info.h"
#include "platform/terminal/screen_model.h"
#include "tests/support/telnet_client.h"
#include "tests/support/temp_dir.h"

namespace qelmo {

struct FixtureBbs {
  explicit FixtureBbs(int record_length = kExitInfoLengthRemoteAccess);

  // Qelmo.cnf, line 1 first (no line ends; Write adds CR LF).
  std::array<std::string, 25> config;
  std::string protocols;  // protocol.qx contents
  std::string areas;      // flsearch.qx contents
  std::string help;       // help.qx contents
  std::vector<std::string> drop_lines;  // DORINFO<node>.DEF, 12 lines
  ExitInfoRecord record;                // EXITINFO.BBS
  bool write_config = true, write_protocols = true, write_areas = true, write_drop = true, write_record = true;

  // Writes the BBS; may be called again after changes.
  void Write();

  const TempDir& dir() const { return dir_; }
  std::string Root() const { return dir_.path(); }
  std::string BbsDir() const { return dir_.Path("BBS"); }
  std::string ReadBbsFile(std::string_view name) const { return dir_.Read("BBS/" + std::string(name)); }
  bool BbsFileExists(std::string_view name) const { return dir_.Exists("BBS/" + std::string(name)); }
  // A 16-bit field of BBS/EXITINFO.BBS as it is now on disk (as the door
  // left it, after a run).
  int16_t RecordField(ExitField16 field) const;

 private:
  TempDir dir_;
};

struct DoorOptions {
  std::string program = "qelmo-ra";
  std::string bin_dir;  // where the programs are; "" = beside the test program
  std::vector<std::string> arguments;
  // QELMO_TEST_CLOCK: start time and speed-up.
  std::string test_clock = "2024-06-01 12:00:00x10";
  // DSZLOG's value; nullopt leaves it unset. Default: BBS/DSZLOG.TXT.
  std::optional<std::string> dszlog = std::string("default");
  bool local_pty = false;  // local session under a pty instead of a caller
  // How the caller reaches the door (ignored with local_pty):
  //   kSocketpair  QELMO_COM1=fd:N on a socketpair;
  //   kStdioPty    QELMO_COM1=stdio with a pseudo-terminal as stdin/stdout
  //                and controlling terminal, as Linux BBS packages run doors;
  //   kTcp         QELMO_COM1=tcp:127.0.0.1:PORT, a port the test listens on.
  enum class CallerLink { kSocketpair, kStdioPty, kTcp };
  CallerLink caller_link = CallerLink::kSocketpair;
  // kSocketpair or kTcp: the line speaks telnet ("telnet:" before the
  // setting) and the harness is the caller's telnet client (TelnetClient):
  // raw() and screen() hold the decoded data, Send types keys (Enter as CR
  // NUL), and RunOnCallerLine relays between the program and the line
  // through the client's codec.
  bool telnet = false;
  // The line as a DOOR32.SYS hands it over, with no QELMO_COM1 set:
  // kSocketpair puts the door's end of the socketpair at descriptor
  // `handed_fd` (the number the test writes on line 2); kStdioPty leaves
  // the pty as stdin and stdout (line 2 "-1").
  bool line_from_drop_file = false;
  int handed_fd = 5;
  std::vector<std::pair<std::string, std::string>> environment;  // extra, replacing inherited ones
  // Starts the door as a careless parent might: SIGCHLD ignored (inherited
  // across exec) and every signal blocked.
  bool ignore_child_signal = false;
  bool block_signals = false;
  // kStdioPty only: stderr is the line too (a BBS that hands a door one
  // terminal for everything); StderrText() is then empty.
  bool stderr_on_line = false;
};

class DoorProcess {
 public:
  DoorProcess(const FixtureBbs& bbs, const DoorOptions& options);
  // Starts in `working_dir` with drive C: at `drive_c` (the demo's layout).
  DoorProcess(const std::string& drive_c, const std::string& working_dir, const DoorOptions& options);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Sends bytes as the caller (or as keys typed on the pty).
  void Send(std::string_view bytes);
  // Sends bytes to the line as they are, also on a telnet line (a hostile
  // client's own commands).
  void SendWire(std::string_view bytes) { SendRaw(bytes); }
  // Waits until `text` appears in the output after the previous match (the
  // search then continues after this one). False on timeout or exit.
  bool WaitForText(std::string_view text, int timeout_ms = 15000);
  // Reads for `ms` and returns what arrived (for "nothing was sent" checks).
  std::string ReadFor(int ms);
  // Hangs up: closes the caller's end of the line.
  void HangUp();
  // Reads to the end and waits for the process; its exit code, 128+signal,
  // or -1 when it did not end in time (its process group is then killed).
  int WaitForExit(int timeout_ms = 30000);
  // Waits for the process to end without reading anything from the line
  // (a caller who has stopped reading); true when it ended in time. The
  // output can be read afterwards with WaitForExit.
  bool EndsWithoutReading(int timeout_ms);
  // Sends `signal` to the door.
  void Signal(int signal);
  pid_t pid() const { return pid_; }

  // Runs `argv` (argv[0] a host path or a name on PATH) in `working_dir`
  // with the caller's end of the line as stdin and stdout (on a telnet line
  // or a pty a socket relayed to it), blocking, and
  // stderr into the scratch file CallerStderr(). Nothing is read from the
  // line meanwhile. Its exit code or 128+signal; -1 when it did not end
  // within `timeout_ms` (its process group is then killed).
  int RunOnCallerLine(const std::vector<std::string>& argv, const std::string& working_dir,
                      int timeout_ms = 60000);
  std::string CallerStderr() const;

  // With DoorOptions::telnet: the client, and every byte as it came off the
  // line, commands included (outside a program's run on the line, whose
  // bytes only the program sees).
  const TelnetClient* telnet() const { return telnet_.get(); }
  const std::string& wire() const { return wire_; }

  // Local pty runs: the modes of the door's terminal (the pty's slave side)
  // as they are now, also after the door has ended. False without a pty.
  bool TerminalModes(termios* modes) const;

  const std::string& raw() const { return raw_; }
  size_t mark() const { return search_from_; }
  const ScreenModel& screen() const { return screen_; }
  std::string StderrText() const;

 private:
  void Start(const std::string& drive_c, const std::string& working_dir, const DoorOptions& options);
  // One poll() with the timeout; false at end of output.
  bool Pump(int timeout_ms);
  void SendRaw(std::string_view bytes);
  // RunOnCallerLine's relay between the child's end `program_fd` and the
  // line until the child `pid` (its pidfd `child_fd`) ends or the deadline.
  // `program_end` is the child's end of the pair, kept open by the harness.
  int RelayForChild(pid_t child, int child_fd, int program_fd, int program_end, int64_t deadline);

  TempDir scratch_;
  bool on_pty_ = false;
  int fd_ = -1;       // caller end of the socketpair, or the pty master
  pid_t pid_ = -1;
  int pidfd_ = -1;    // readable once the door has exited
  int status_ = -1;
  bool eof_ = false;
  std::string raw_;
  std::string wire_;
  std::unique_ptr<TelnetClient> telnet_;
  size_t search_from_ = 0;
  ScreenModel screen_{ScreenModel::Options{.protect_status_row = false, .form_feed_clears = true}};
};

// The default record: caller holding flag A1, counters 5 downloads / 480 K,
// 3 uploads / 120 K, daily limit 1000 K, last call 05-31-24, local rate 0,
// and recognisable filler in every byte the door does not use.
ExitInfoRecord DefaultRecord(int record_length);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_DOOR_DOOR_HARNESS_H_
