#include "platform/dos_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qelmo {
namespace {

// Deep enough for any real CALL chain, shallow enough that a batch calling
// itself ends instead of exhausting the stack.
constexpr int kMaxCallDepth = 16;
constexpr char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";
constexpr char kBadCommand[] = "Bad command or file name\r\n";
constexpr char kDuplicateOrMissing[] = "Duplicate file name or file not found\r\n";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Splits a DOS or host path into its directory part (with the trailing
// separator, or "X:") and its last component.
void SplitLast(std::string_view path, std::string_view* dir, std::string_view* name) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  if (cut == 0 && path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) cut = 2;
  *dir = path.substr(0, cut);
  *name = path.substr(cut);
}

// The host directory named by the directory part of a path ("" = cwd).
int ResolveDirPart(std::string_view dir_part, std::string* host) {
  int rc = ResolveDosPath(dir_part.empty() ? std::string_view(".") : dir_part, host);
  if (rc != kDosOk) return rc;
  struct stat st;
  if (stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosOk;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());  // byte order: a stable, predictable pick
  return names;
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops DOS switches ("/P", "/V", "/Y"): a slash and one letter. Longer
// words that start with "/" are host paths.
std::vector<std::string> WithoutSwitches(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) {
    if (a.size() == 2 && a[0] == '/' && IsLetter(a[1])) continue;
    out.push_back(a);
  }
  return out;
}

struct NameParts {
  std::string_view name;
  std::string_view ext;
  bool dot = false;
};

NameParts SplitName(std::string_view s) {
  size_t pos = s.rfind('.');
  if (pos == std::string_view::npos) return {s, {}, false};
  return {s.substr(0, pos), s.substr(pos + 1), true};
}

// Wildcards reach the same files FindFirst lists: dot-files are the host's
// hidden files and stay out of "*.*".
bool WildMatch(const std::string& name, std::string_view pattern) {
  return name[0] != '.' && MatchesDosPattern(name, pattern);
}

std::string RenamePart(std::string_view t, std::string_view s) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '*') {
      if (i < s.size()) out.append(s.substr(i));
      break;
    }
    if (t[i] == '?') {
      if (i < s.size()) out += s[i];
    } else {
      out += t[i];
    }
  }
  return out;
}

bool IsDosProgramSuffix(std::string_view name) {
  return EndsWithIgnoringCase(name, ".EXE") || EndsWithIgnoringCase(name, ".COM") ||
         EndsWithIgnoringCase(name, ".BAT");
}

bool Qualifies(const std::string& host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (EndsWithIgnoringCase(host, ".BAT")) return access(host.c_str(), R_OK) == 0;
  return access(host.c_str(), X_OK) == 0;
}

// Looks for `base` in one host directory; the wanted names in order of
// preference, each the exact spelling first, then any case.
bool SearchDir(const std::string& dir, std::string_view base, ProgramLocation* found) {
  std::vector<std::string> wanted;
  wanted.emplace_back(base);
  if (IsDosProgramSuffix(base)) {
    // "Scan.exe" may be installed as plain "scan"; a ".BAT" stays a batch.
    if (!EndsWithIgnoringCase(base, ".BAT")) wanted.emplace_back(base.substr(0, base.size() - 4));
  } else {
    for (const char* suffix : {".COM", ".EXE", ".BAT"}) wanted.push_back(std::string(base) + suffix);
  }
  std::vector<std::string> entries;
  bool listed = false;
  for (const std::string& name : wanted) {
    std::string exact = JoinHost(dir, name);
    if (Qualifies(exact)) {
      found->host_path = exact;
      found->batch = EndsWithIgnoringCase(name, ".BAT");
      return true;
    }
    if (!listed) {
      entries = ListDir(dir);
      listed = true;
    }
    for (const std::string& e : entries) {
      if (!EqualsIgnoreCase(e, name)) continue;
      std::string host = JoinHost(dir, e);
      if (!Qualifies(host)) continue;
      found->host_path = host;
      found->batch = EndsWithIgnoringCase(e, ".BAT");
      return true;
    }
  }
  return false;
}

std::string ReadWhole(const std::string& host, bool* ok) {
  std::string out;
  *ok = false;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return out;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  *ok = true;
  return out;
}

// State of one Run: shared by nested batch files.
struct RunState {
  Attach attach = Attach::kLocal;
  int caller_fd = -1;
  bool echo = true;
  bool exit_requested = false;
  int code = 0;
  int depth = 0;
};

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
    if (in_batch && st_.echo && !quiet) {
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
      bool ok = false;
      std::string text = ReadWhole(current, &ok);
      if (!ok) {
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
    const char* path_env = std::getenv("PATH");
    ProgramLocation where;
    if (!FindProgram(words[0], path_env != nullptr ? path_env : kDefaultPath, &where)) {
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
    int code = SpawnAndWait(where.host_path, argv, st_.attach, st_.caller_fd);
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

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;  // "" is an empty word
    } else if (IsBlank(c) && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string RenameTarget(std::string_view source_name, std::string_view target_pattern) {
  NameParts s = SplitName(source_name);
  NameParts t = SplitName(target_pattern);
  std::string name = RenamePart(t.name, s.name);
  std::string ext = t.dot ? RenamePart(t.ext, s.ext) : std::string();
  return ext.empty() ? name : name + "." + ext;
}

bool FindProgram(std::string_view name, std::string_view path_list, ProgramLocation* found) {
  if (name.empty()) return false;
  std::string_view dir_part;
  std::string_view base;
  SplitLast(name, &dir_part, &base);
  if (base.empty()) return false;
  if (!dir_part.empty()) {
    std::string dir;
    if (ResolveDirPart(dir_part, &dir) != kDosOk) return false;
    return SearchDir(dir, base, found);
  }
  // The door's own batch files live in the current directory; nothing else
  // is taken from there.
  if (EndsWithIgnoringCase(base, ".BAT") && SearchDir(CurrentHostDir(), base, found)) return true;
  size_t start = 0;
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    std::string dir(path_list.substr(start, end - start));
    start = end + 1;
    if (dir.empty()) continue;  // an empty entry would mean the cwd
    if (SearchDir(dir, base, found)) return true;
  }
  return false;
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

int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, Attach attach,
                 int caller_fd) {
  bool to_caller = attach == Attach::kCaller && caller_fd >= 0;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Everything the child needs is prepared before fork; between fork and
  // exec only async-signal-safe calls follow.
  std::vector<int> open_fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') open_fds.push_back(std::atoi(e->d_name));
    }
    closedir(d);
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  int old_flags = -1;
  if (to_caller) {
    old_flags = fcntl(caller_fd, F_GETFL);
    if (old_flags >= 0 && (old_flags & O_NONBLOCK) != 0) {
      fcntl(caller_fd, F_SETFL, old_flags & ~O_NONBLOCK);
    } else {
      old_flags = -1;  // nothing to restore
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (to_caller) {
      if (caller_fd != STDIN_FILENO) dup2(caller_fd, STDIN_FILENO);
      if (caller_fd != STDOUT_FILENO) dup2(caller_fd, STDOUT_FILENO);
      fcntl(STDIN_FILENO, F_SETFD, 0);
      fcntl(STDOUT_FILENO, F_SETFD, 0);
    }
    // Every descriptor above stderr closes on exec; the report pipe too, so
    // the parent sees EOF on success.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd : open_fds) {
        if (fd > STDERR_FILENO && fd != report[1]) close(fd);
      }
    }
    execve(host_path.c_str(), args.data(), environ);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  int spawn_errno = 0;
  int result = -1;
  close(report[1]);
  if (pid < 0) {
    spawn_errno = errno;
  } else {
    int err = 0;
    ssize_t n;
    do {
      n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) {
      spawn_errno = err;
    } else if (waited == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    } else {
      spawn_errno = errno;
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (old_flags >= 0) fcntl(caller_fd, F_SETFL, old_flags);
  if (result < 0) errno = spawn_errno;
  return result;
}

std::string DosCurrentDir() { return DosPathOf(CurrentHostDir()); }

int DosChangeDrive(char drive, const LocalSink& out) {
  std::string root = DriveRoot(drive);
  if (root.empty()) {
    out("Invalid drive\r\n");
    return kDosInvalidDrive;
  }
  std::string cwd = CurrentHostDir();
  char real[PATH_MAX];
  if (IsUnderHostDir(cwd, root)) return kDosOk;
  if (realpath(root.c_str(), real) != nullptr && IsUnderHostDir(cwd, real)) return kDosOk;
  if (chdir(root.c_str()) != 0) {
    out("Invalid drive\r\n");
    return kDosInvalidDrive;
  }
  return kDosOk;
}

int DosChangeDir(const std::vector<std::string>& args, const LocalSink& out) {
  if (args.empty()) {
    out(DosCurrentDir() + "\r\n");
    return kDosOk;
  }
  const std::string& target = args[0];
  if (target.size() == 2 && IsLetter(target[0]) && target[1] == ':') {
    // "CD X:" shows the directory of drive X: the cwd when it is on X.
    std::string root = DriveRoot(target[0]);
    if (root.empty()) {
      out("Invalid drive\r\n");
      return kDosInvalidDrive;
    }
    std::string cwd = CurrentHostDir();
    std::string shown = DosCurrentDir();
    if (!IsUnderHostDir(cwd, root) && !EqualsIgnoreCase(shown.substr(0, 2), target)) {
      shown = std::string(1, FoldAscii(target[0])) + ":\\";
    }
    out(shown + "\r\n");
    return kDosOk;
  }
  std::string host;
  if (ResolveDosPath(target, &host) != kDosOk || !IsDirectory(host) || chdir(host.c_str()) != 0) {
    out("Invalid directory\r\n");
    return kDosPathNotFound;
  }
  return kDosOk;
}

int DosDelete(const std::vector<std::string>& raw_args, const LocalSink& out) {
  std::vector<std::string> args = WithoutSwitches(raw_args);
  if (args.empty()) {
    out("Required parameter missing\r\n");
    return kDosFileNotFound;
  }
  int result = kDosOk;
  for (const std::string& arg : args) {
    std::string_view dir_part;
    std::string_view pattern;
    SplitLast(arg, &dir_part, &pattern);
    std::string dir;
    if (pattern.empty() || ResolveDirPart(dir_part, &dir) != kDosOk) {
      out(pattern.empty() ? "File not found\r\n" : "Path not found\r\n");
      result = pattern.empty() ? kDosFileNotFound : kDosPathNotFound;
      continue;
    }
    std::vector<std::string> victims;
    if (HasWildcard(pattern)) {
      for (const std::string& e : ListDir(dir)) {
        if (WildMatch(e, pattern)) victims.push_back(e);
      }
    } else {
      std::string host;
      if (ResolveDosPath(JoinHost(dir, pattern), &host) == kDosOk) {
        struct stat st;
        if (lstat(host.c_str(), &st) == 0) victims.push_back(host.substr(host.rfind('/') + 1));
      }
    }
    int deleted = 0;
    bool denied = false;
    for (const std::string& name : victims) {
      std::string host = JoinHost(dir, name);
      struct stat st;
      if (lstat(host.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        denied = denied || !HasWildcard(pattern);  // DEL never removes a directory
        continue;
      }
      if (unlink(host.c_str()) == 0) {
        ++deleted;
      } else {
        denied = true;
      }
    }
    if (denied) {
      out("Access denied\r\n");
      result = kDosAccessDenied;
    } else if (deleted == 0) {
      out("File not found\r\n");
      result = kDosFileNotFound;
    }
  }
  return result;
}

int DosRename(const std::vector<std::string>& raw_args, const LocalSink& out) {
  std::vector<std::string> args = WithoutSwitches(raw_args);
  if (args.size() < 2) {
    out(args.empty() ? "Required parameter missing\r\n" : "Invalid number of parameters\r\n");
    return kDosFileNotFound;
  }
  const std::string& target = args[1];
  if (target.find_first_of("\\/:") != std::string::npos) {
    out("Invalid parameter\r\n");
    return kDosInvalidFunction;
  }
  std::string_view dir_part;
  std::string_view pattern;
  SplitLast(args[0], &dir_part, &pattern);
  std::string dir;
  if (pattern.empty() || ResolveDirPart(dir_part, &dir) != kDosOk) {
    out(kDuplicateOrMissing);
    return kDosFileNotFound;
  }
  std::vector<std::string> names = ListDir(dir);
  std::vector<std::string> sources;
  bool wild = HasWildcard(pattern);
  if (wild) {
    for (const std::string& e : names) {
      if (WildMatch(e, pattern) && !IsDirectory(JoinHost(dir, e))) sources.push_back(e);
    }
  } else {
    std::string exact(pattern);
    if (std::find(names.begin(), names.end(), exact) != names.end()) {
      sources.push_back(exact);
    } else {
      for (const std::string& e : names) {
        if (EqualsIgnoreCase(e, pattern)) {
          sources.push_back(e);
          break;
        }
      }
    }
    if (!sources.empty() && IsDirectory(JoinHost(dir, sources[0]))) sources.clear();
  }
  if (sources.empty()) {
    out(kDuplicateOrMissing);
    return kDosFileNotFound;
  }
  int result = kDosOk;
  for (const std::string& source : sources) {
    std::string new_name = wild ? RenameTarget(source, target) : target;
    if (new_name.empty() || new_name == source) continue;
    // Any other name that differs only in case counts as taken.
    bool taken = false;
    for (const std::string& e : names) {
      if (e != source && EqualsIgnoreCase(e, new_name)) taken = true;
    }
    std::string from = JoinHost(dir, source);
    std::string to = JoinHost(dir, new_name);
    if (!taken) {
      if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /*RENAME_NOREPLACE*/) != 0) {
        if (errno == EEXIST) {
          taken = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
          // A file system without no-replace renames: the check above stands.
          taken = rename(from.c_str(), to.c_str()) != 0;
        } else {
          taken = true;
        }
      }
    }
    if (taken) {
      out(kDuplicateOrMissing);
      result = kDosFileExists;
      continue;
    }
    std::replace(names.begin(), names.end(), source, new_name);
  }
  return result;
}

int DosCopy(const std::vector<std::string>& raw_args, const LocalSink& out) {
  std::vector<std::string> args = WithoutSwitches(raw_args);
  if (args.empty()) {
    out("Required parameter missing\r\n");
    return kDosFileNotFound;
  }
  std::string_view dir_part;
  std::string_view pattern;
  SplitLast(args[0], &dir_part, &pattern);
  std::string dir;
  if (pattern.empty() || ResolveDirPart(dir_part, &dir) != kDosOk) {
    out("File not found\r\n");
    return kDosFileNotFound;
  }
  std::vector<std::string> sources;  // host paths of regular files
  if (HasWildcard(pattern)) {
    for (const std::string& e : ListDir(dir)) {
      std::string host = JoinHost(dir, e);
      struct stat st;
      if (WildMatch(e, pattern) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        sources.push_back(host);
      }
    }
  } else {
    std::string host;
    struct stat st;
    if (ResolveDosPath(args[0], &host) == kDosOk && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      sources.push_back(host);
    }
  }
  if (sources.empty()) {
    out("File not found - " + args[0] + "\r\n");
    return kDosFileNotFound;
  }
  std::string destination;
  if (ResolveDosPath(args.size() > 1 ? std::string_view(args[1]) : std::string_view("."), &destination) !=
      kDosOk) {
    out("Path not found\r\n");
    return kDosPathNotFound;
  }
  bool into_dir = IsDirectory(destination);
  if (!into_dir && sources.size() > 1) {
    out("Invalid parameter\r\n");  // several files never go into one
    return kDosInvalidFunction;
  }
  int copied = 0;
  int result = kDosOk;
  for (const std::string& source : sources) {
    std::string target = destination;
    if (into_dir) {
      std::string name = source.substr(source.rfind('/') + 1);
      // An existing name in another case is the same DOS file.
      if (ResolveDosPath(JoinHost(destination, name), &target) != kDosOk) target = JoinHost(destination, name);
    }
    struct stat a, b;
    if (stat(source.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
      out("File cannot be copied onto itself\r\n");
      result = kDosAccessDenied;
      continue;
    }
    int rc = CopyFile(source, target);
    if (rc != kDosOk) {
      out(rc == kDosDiskFull ? "Insufficient disk space\r\n" : "Access denied\r\n");
      result = rc;
      continue;
    }
    ++copied;
  }
  out("        " + std::to_string(copied) + " file(s) copied\r\n");
  return result;
}

DosCommandInterpreter::DosCommandInterpreter() : local_(StderrSink()) {}

DosCommandInterpreter::DosCommandInterpreter(LocalSink local) : local_(std::move(local)) {}

int DosCommandInterpreter::Run(const std::string& command_line, Attach attach, int caller_fd) {
  RunState state;
  state.attach = attach;
  state.caller_fd = caller_fd;
  Executor executor(local_, &state);
  executor.Line(command_line, /*in_batch=*/false, nullptr);
  last_exit_code_ = state.code;
  return state.code;
}

int DosCommandInterpreter::RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd) {
  int code = 127;
  ProgramLocation found;
  const char* path = std::getenv("PATH");
  if (!argv.empty() && FindProgram(argv[0], path != nullptr ? path : kDefaultPath, &found) && !found.batch) {
    code = SpawnAndWait(found.host_path, argv, attach, caller_fd);
  }
  if (code < 0 || code == 127) {
    local_(kBadCommand);
    code = 127;
  }
  last_exit_code_ = code;
  return code;
}

int DosCommandInterpreter::RunShell() {
  const char* shell = std::getenv("SHELL");
  std::string path = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  int code = SpawnAndWait(path, {path}, Attach::kLocal, -1);
  if (code < 0) {
    local_(kBadCommand);
    code = 127;
  }
  last_exit_code_ = code;
  return code;
}

}  // namespace qelmo
