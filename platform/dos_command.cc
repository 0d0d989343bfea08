#include "platform/dos_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "platform/dos_command_paths.h"
#include "platform/dos_path.h"
#include "platform/host_fs.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// Deep enough for any real CALL chain, shallow enough that a batch calling
// itself ends instead of exhausting the stack.
constexpr int kMaxCallDepth = 16;
constexpr char kBadCommand[] = "Bad command or file name\r\n";

// State of one Run: shared by nested batch files.
struct RunState {
  ChildOptions child;      // how every program of the run starts
  std::string search_path;
  bool echo = true;
  bool exit_requested = false;
  int code = 0;
  int depth = 0;
};

// "ECHO OFF" in any case, with any blanks between and around the words.
bool IsEchoOff(std::string_view line) {
  if (line.size() < 4 || !EqualsIgnoreCase(line.substr(0, 4), "ECHO")) return false;
  std::string_view rest = line.substr(4);
  if (rest.empty() || !IsBlank(rest.front())) return false;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return EqualsIgnoreCase(rest, "OFF");
}

class Executor {
 public:
  Executor(const LocalSink& out, RunState* state) : out_(out), st_(*state) {}

  // One line. In a batch, a line that names another batch file hands its
  // path back through `chain` instead of running it.
  void Line(std::string_view raw, bool in_batch, std::string* chain) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    bool quiet = false;
    if (!line.empty() && line.front() == '@') {
      quiet = true;
      line.remove_prefix(1);
      while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    }
    std::string_view trimmed = line;
    while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
    if (trimmed.empty() || trimmed.front() == ':') return;  // empty line or label
    // An "ECHO OFF" line is not echoed either: the door's batch files open
    // with one, and its echo would be the only line they ever show.
    if (in_batch && st_.echo && !quiet && !IsEchoOff(trimmed)) {
      out_("\r\n" + DosCurrentDir() + ">" + std::string(line) + "\r\n");
    }

    if (trimmed.size() == 2 && IsLetter(trimmed[0]) && trimmed[1] == ':') {
      DosChangeDrive(trimmed[0], out_);
      return;
    }
    size_t n = 0;
    while (n < line.size() && IsLetter(line[n])) ++n;
    std::string word;
    for (size_t i = 0; i < n; ++i) word += FoldAscii(line[i]);
    char next = n < line.size() ? line[n] : '\0';
    bool ends = next == '\0' || IsBlank(next);
    std::string_view rest = line.substr(n);

    if (word == "REM" && ends) return;
    if (word == "ECHO" && (ends || next == '.')) {
      Echo(rest);
      return;
    }
    if ((word == "CD" || word == "CHDIR") && (ends || next == '\\' || next == '/' || next == '.')) {
      DosChangeDir(SplitCommandLine(rest), out_);
      return;
    }
    if (ends) {
      if (word == "DEL" || word == "ERASE") {
        DosDelete(SplitCommandLine(rest), out_);
        return;
      }
      if (word == "REN" || word == "RENAME") {
        DosRename(SplitCommandLine(rest), out_);
        return;
      }
      if (word == "COPY") {
        DosCopy(SplitCommandLine(rest), out_);
        return;
      }
      if (word == "EXIT") {
        st_.exit_requested = true;
        return;
      }
      if (word == "CALL") {
        Program(SplitCommandLine(rest), in_batch, /*call=*/true, nullptr);
        return;
      }
    }
    Program(SplitCommandLine(line), in_batch, /*call=*/false, chain);
  }

  void Batch(const std::string& first) {
    std::string current = first;
    for (;;) {
      // A batch file is a regular file of sane size: a FIFO or a device in
      // its place must not block or flood the interpreter.
      std::string text;
      if (!ReadWholeFile(current, &text, nullptr, kSmallFileLimit).ok()) {
        out_("Batch file missing\r\n");
        return;
      }
      size_t eof = text.find('\x1a');  // DOS editors end text files with ^Z
      if (eof != std::string::npos) text.resize(eof);
      std::string chain;
      size_t start = 0;
      while (start < text.size() && chain.empty()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line(std::string_view(text).substr(start, end - start), /*in_batch=*/true, &chain);
        if (st_.exit_requested) return;
        start = end + 1;
      }
      if (chain.empty()) return;
      current = chain;
    }
  }

 private:
  void Echo(std::string_view rest) {
    // rest starts at the character after "ECHO": a blank or ".".
    bool dot = !rest.empty() && rest.front() == '.';
    std::string_view text = rest.empty() ? rest : rest.substr(1);
    std::string_view trimmed = text;
    while (!trimmed.empty() && IsBlank(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
    if (!dot && trimmed.empty()) {
      out_(st_.echo ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else if (!dot && EqualsIgnoreCase(trimmed, "OFF")) {
      st_.echo = false;
    } else if (!dot && EqualsIgnoreCase(trimmed, "ON")) {
      st_.echo = true;
    } else {
      out_(std::string(text) + "\r\n");
    }
  }

  void Program(const std::vector<std::string>& words, bool in_batch, bool call, std::string* chain) {
    if (words.empty()) return;
    ProgramLocation where;
    if (!FindProgram(words[0], st_.search_path, &where)) {
      out_(kBadCommand);
      st_.code = 127;
      return;
    }
    if (where.batch) {
      // Batch parameters (%1...) are not supported, so the words after the
      // batch name are not used.
      if (in_batch && !call && chain != nullptr) {
        *chain = where.host_path;
        return;
      }
      if (st_.depth >= kMaxCallDepth) {
        out_("Batch nesting too deep\r\n");
        return;
      }
      ++st_.depth;
      Batch(where.host_path);
      --st_.depth;
      return;
    }
    std::vector<std::string> argv;
    argv.push_back(where.host_path);
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(TranslateArgument(words[i]));
    int code = SpawnAndWait(where.host_path, argv, st_.child);
    if (code < 0) {
      out_(kBadCommand);
      code = 127;
    }
    st_.code = code;
  }

  const LocalSink& out_;
  RunState& st_;
};

}  // namespace

LocalSink StderrSink() {
  return [](std::string_view text) { WriteAll(STDERR_FILENO, text); };
}

std::string TranslateArgument(std::string_view argument) {
  std::string_view body = argument;
  bool at = !body.empty() && body.front() == '@';
  if (at) body.remove_prefix(1);
  if (body.size() < 3 || !IsLetter(body[0]) || body[1] != ':' || !IsSeparator(body[2])) {
    return std::string(argument);
  }
  if (DriveRoot(body[0]).empty()) return std::string(argument);
  std::string host;
  ResolveDosPath(body, &host);  // a missing file still gets its host name
  if (host.empty()) return std::string(argument);
  return at ? "@" + host : host;
}

DosCommandInterpreter::DosCommandInterpreter() : local_(StderrSink()) {}

DosCommandInterpreter::DosCommandInterpreter(LocalSink local) : local_(std::move(local)) {}

ChildOptions DosCommandInterpreter::Options(Attach attach, int caller_fd, std::string* search_path) const {
  const char* path = std::getenv("PATH");
  *search_path = ChildSearchPath(HelperProgramDir(), path != nullptr ? path : kDefaultPath);
  ChildOptions options;
  options.attach = attach;
  options.caller_fd = caller_fd;
  options.line_dropped = line_dropped_;
  options.environment = EnvironmentWith("PATH", *search_path);
  for (const auto& [name, value] : child_variables_) SetVariable(options.environment, name, value);
  options.report = report_;
  return options;
}

LocalSink DosCommandInterpreter::Sink() const {
  if (report_ == nullptr) return local_;
  return [this](std::string_view text) {
    local_(text);
    report_->Add(text);
  };
}

int DosCommandInterpreter::Run(const std::string& command_line, Attach attach, int caller_fd) {
  RunState state;
  state.child = Options(attach, caller_fd, &state.search_path);
  const LocalSink sink = Sink();
  Executor executor(sink, &state);
  executor.Line(command_line, /*in_batch=*/false, nullptr);
  last_exit_code_ = state.code;
  return state.code;
}

int DosCommandInterpreter::RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd) {
  int code = 127;
  std::string search_path;
  ChildOptions options = Options(attach, caller_fd, &search_path);
  ProgramLocation found;
  if (!argv.empty() && FindProgram(argv[0], search_path, &found) && !found.batch) {
    code = SpawnAndWait(found.host_path, argv, options);
  }
  if (code < 0 || code == 127) {
    Sink()(kBadCommand);
    code = 127;
  }
  last_exit_code_ = code;
  return code;
}

int DosCommandInterpreter::RunShell() {
  const char* shell = std::getenv("SHELL");
  std::string path = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  std::string search_path;
  ChildOptions options = Options(Attach::kLocal, -1, &search_path);
  options.report = nullptr;  // the sysop's own terminal, never a pipe
  int code = SpawnAndWait(path, {path}, options);
  if (code < 0) {
    local_(kBadCommand);
    code = 127;
  }
  last_exit_code_ = code;
  return code;
}

}  // namespace qelmo
