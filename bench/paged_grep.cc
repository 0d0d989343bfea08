// door_bench's paged reference for a search: grep's output paged on the
// line as the door pages its keyword search, and nothing more. Started as
// the door is (QELMO_COM1=fd:N names the line), it waits for the caller's
// Enter, runs `grep ARGS...` with its output on a pipe, and sends grep's
// lines in pages of LINES, each page and the more prompt PROMPT in one
// write; it then waits for the caller's key and puts ERASE (the prompt's
// backspaces) before the next page. At grep's end it sends END.
//   bench_paged_grep PROMPT ERASE LINES END grep ARGS...
// It sends a form feed when it is ready, so that its start is not timed
// (the door is at its menu when its search is timed).
// The fastest a program can page the same lines with the same round trips;
// the door's highlighting (its larger output) is not imitated.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One byte from the caller; false at the line's end.
bool ReadKey(int fd, char* key) {
  for (;;) {
    const ssize_t n = read(fd, key, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const char* line_setting = std::getenv("QELMO_COM1");
  if (line_setting == nullptr || std::strncmp(line_setting, "fd:", 3) != 0) return 2;
  const int line = std::atoi(line_setting + 3);
  const std::string prompt = argv[1];
  const std::string erase = argv[2];
  const long page_lines = std::atol(argv[3]);
  const std::string end = argv[4];
  char key = 0;
  if (!WriteAll(line, "\f")) return 1;
  do {
    if (!ReadKey(line, &key)) return 1;
  } while (key != '\r');

  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, line);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[5], &actions, nullptr, argv + 5, environ) != 0) return 1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  std::string page;
  long lines = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const char* at = buffer;
    const char* stop = buffer + got;
    while (at < stop) {
      const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(stop - at)));
      if (lf == nullptr) {
        page.append(at, static_cast<size_t>(stop - at));
        break;
      }
      page.append(at, static_cast<size_t>(lf + 1 - at));
      at = lf + 1;
      if (++lines == page_lines) {
        lines = 0;
        page += prompt;
        if (!WriteAll(line, page) || !ReadKey(line, &key)) return 1;
        page = erase;
      }
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  page += end;
  return WriteAll(line, page) ? 0 : 1;
}
