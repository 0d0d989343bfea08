// qelmo_fault_inject.so: the LD_PRELOAD fault injector of the end-to-end
// tests. What it does and how it is driven: tests/support/fault_inject.h.
//
// The rules are process-wide by nature (they stand in for the disk), read
// once at load; the only state that changes afterwards is each rule's count
// of the calls it has seen, kept atomic since the door has a worker thread.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

enum class Kind { kWrite, kFsync, kRename };

struct Rule {
  Kind kind = Kind::kWrite;
  char pattern[512] = {};
  long nth = 1;
  bool onward = false;
  int error = EIO;
  bool cut = false;  // "short": the call writes half, the next one fails
  std::atomic<long> seen{0};
  std::atomic<bool> cut_pending{false};
};

// What a call is to do.
struct Decision {
  int error = 0;     // fail with this errno
  bool cut = false;  // write half of the bytes and return that count
};

constexpr int kMaxRules = 8;
Rule rules[kMaxRules];
int rule_count = 0;
char report_path[1024] = {};
char arm_path[1024] = {};
std::atomic<bool> active{false};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kWrite:
      return "write";
    case Kind::kFsync:
      return "fsync";
    case Kind::kRename:
      return "rename";
  }
  return "?";
}

int ErrorNumber(const char* text) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EDQUOT", EDQUOT},
                {"EROFS", EROFS},   {"EACCES", EACCES}, {"EPERM", EPERM}};
  for (const auto& n : kNames) {
    if (strcmp(text, n.name) == 0) return n.value;
  }
  const int value = atoi(text);
  return value > 0 ? value : EIO;
}

// kind:pattern:count:error; the pattern is everything between the first and
// the last but one colon, so it may hold colons itself.
bool ParseRule(char* text, Rule* rule) {
  char* first = strchr(text, ':');
  char* last = strrchr(text, ':');
  if (first == nullptr || last == first) return false;
  *last = '\0';
  char* count = strrchr(first + 1, ':');
  if (count == nullptr) return false;
  *first = '\0';
  *count = '\0';
  if (strcmp(text, "write") == 0) {
    rule->kind = Kind::kWrite;
  } else if (strcmp(text, "fsync") == 0) {
    rule->kind = Kind::kFsync;
  } else if (strcmp(text, "rename") == 0) {
    rule->kind = Kind::kRename;
  } else {
    return false;
  }
  if (strlen(first + 1) >= sizeof rule->pattern) return false;
  strcpy(rule->pattern, first + 1);
  rule->nth = atol(count + 1);
  if (rule->nth < 1) rule->nth = 1;
  rule->onward = count[strlen(count + 1)] == '+' && count[1] != '\0';
  rule->cut = strcmp(last + 1, "short") == 0;
  rule->error = rule->cut ? ENOSPC : ErrorNumber(last + 1);
  return true;
}

__attribute__((constructor)) void ReadRules() {
  const char* rules_text = getenv("QELMO_FAULT");
  const char* report = getenv("QELMO_FAULT_REPORT");
  if (report != nullptr && strlen(report) < sizeof report_path) strcpy(report_path, report);
  const char* arm = getenv("QELMO_FAULT_ARM");
  if (arm != nullptr && strlen(arm) < sizeof arm_path) strcpy(arm_path, arm);
  if (rules_text != nullptr) {
    static char copy[4096];
    if (strlen(rules_text) < sizeof copy) {
      strcpy(copy, rules_text);
      char* save = nullptr;
      for (char* part = strtok_r(copy, ";", &save); part != nullptr && rule_count < kMaxRules;
           part = strtok_r(nullptr, ";", &save)) {
        if (ParseRule(part, &rules[rule_count])) ++rule_count;
      }
    }
  }
  // The programs the door starts inherit nothing to inject.
  unsetenv("QELMO_FAULT");
  unsetenv("QELMO_FAULT_REPORT");
  unsetenv("QELMO_FAULT_ARM");
  active.store(rule_count > 0);
}

bool Matches(const Rule& rule, const char* path) {
  const char* subject = path;
  if (strchr(rule.pattern, '/') == nullptr) {
    const char* slash = strrchr(path, '/');
    if (slash != nullptr) subject = slash + 1;
  }
  return fnmatch(rule.pattern, subject, FNM_CASEFOLD) == 0;
}

void Report(Kind kind, const char* path, int error, bool cut) {
  if (report_path[0] == '\0') return;
  char line[2048];
  const int n = cut ? snprintf(line, sizeof line, "%s %s short\n", KindName(kind), path)
                    : snprintf(line, sizeof line, "%s %s %d\n", KindName(kind), path, error);
  if (n <= 0) return;
  const int fd = open(report_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The raw call: this library's own write must not be judged.
  [[maybe_unused]] const long written = syscall(SYS_write, fd, line, static_cast<size_t>(n));
  close(fd);
}

bool Armed() { return arm_path[0] == '\0' || access(arm_path, F_OK) == 0; }

// What the call on `path` (or `other`) is to do.
Decision Decide(Kind kind, const char* path, const char* other = nullptr) {
  if (!Armed()) return {};
  for (int i = 0; i < rule_count; ++i) {
    Rule& rule = rules[i];
    if (rule.kind != kind) continue;
    const char* hit = Matches(rule, path) ? path : (other != nullptr && Matches(rule, other) ? other : nullptr);
    if (hit == nullptr) continue;
    if (rule.cut_pending.exchange(false)) {
      Report(kind, hit, rule.error, false);
      return {rule.error, false};
    }
    const long n = rule.seen.fetch_add(1) + 1;
    if (n == rule.nth || (rule.onward && n > rule.nth)) {
      Report(kind, hit, rule.error, rule.cut);
      if (rule.cut) rule.cut_pending.store(true);
      return {rule.cut ? 0 : rule.error, rule.cut};
    }
  }
  return {};
}

Decision DecideFd(Kind kind, int fd) {
  if (!active.load(std::memory_order_relaxed)) return {};
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return {};
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  return Decide(kind, path);
}

// The errno a call that cannot be cut is to fail with, or 0 (a cut becomes
// the failure of a full disk).
int FailureOf(const Decision& decision) { return decision.cut ? ENOSPC : decision.error; }

int DecidePaths(const char* from, const char* to) {
  if (!active.load(std::memory_order_relaxed) || from == nullptr || to == nullptr) return 0;
  return FailureOf(Decide(Kind::kRename, to, from));
}

// Half of `size`, at least one byte: what a cut write writes.
size_t Half(size_t size) { return size > 1 ? size / 2 : size; }

template <typename F>
F Next(const char* name, std::atomic<void*>& slot) {
  void* p = slot.load(std::memory_order_acquire);
  if (p == nullptr) {
    p = dlsym(RTLD_NEXT, name);
    slot.store(p, std::memory_order_release);
  }
  return reinterpret_cast<F>(p);
}

#define QELMO_NEXT(name) Next<decltype(&::name)>(#name, name##_slot)

std::atomic<void*> write_slot, pwrite_slot, pwrite64_slot, writev_slot, pwritev_slot, pwritev64_slot, pwritev2_slot,
    pwritev64v2_slot, fsync_slot, fdatasync_slot, rename_slot, renameat_slot, renameat2_slot, ioctl_slot;

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
  const Decision decision = DecideFd(Kind::kWrite, fd);
  if (decision.error != 0) return errno = decision.error, -1;
  return QELMO_NEXT(write)(fd, buffer, decision.cut ? Half(size) : size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  const Decision decision = DecideFd(Kind::kWrite, fd);
  if (decision.error != 0) return errno = decision.error, -1;
  return QELMO_NEXT(pwrite)(fd, buffer, decision.cut ? Half(size) : size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  const Decision decision = DecideFd(Kind::kWrite, fd);
  if (decision.error != 0) return errno = decision.error, -1;
  return QELMO_NEXT(pwrite64)(fd, buffer, decision.cut ? Half(size) : size, offset);
}

ssize_t writev(int fd, const struct iovec* vec, int count) {
  if (const int e = FailureOf(DecideFd(Kind::kWrite, fd))) return errno = e, -1;
  return QELMO_NEXT(writev)(fd, vec, count);
}

ssize_t pwritev(int fd, const struct iovec* vec, int count, off_t offset) {
  if (const int e = FailureOf(DecideFd(Kind::kWrite, fd))) return errno = e, -1;
  return QELMO_NEXT(pwritev)(fd, vec, count, offset);
}

ssize_t pwritev64(int fd, const struct iovec* vec, int count, off64_t offset) {
  if (const int e = FailureOf(DecideFd(Kind::kWrite, fd))) return errno = e, -1;
  return QELMO_NEXT(pwritev64)(fd, vec, count, offset);
}

ssize_t pwritev2(int fd, const struct iovec* vec, int count, off_t offset, int flags) {
  if (const int e = FailureOf(DecideFd(Kind::kWrite, fd))) return errno = e, -1;
  return QELMO_NEXT(pwritev2)(fd, vec, count, offset, flags);
}

ssize_t pwritev64v2(int fd, const struct iovec* vec, int count, off64_t offset, int flags) {
  if (const int e = FailureOf(DecideFd(Kind::kWrite, fd))) return errno = e, -1;
  return QELMO_NEXT(pwritev64v2)(fd, vec, count, offset, flags);
}

int fsync(int fd) {
  if (const int e = FailureOf(DecideFd(Kind::kFsync, fd))) return errno = e, -1;
  return QELMO_NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (const int e = FailureOf(DecideFd(Kind::kFsync, fd))) return errno = e, -1;
  return QELMO_NEXT(fdatasync)(fd);
}

int rename(const char* from, const char* to) noexcept {
  if (const int e = DecidePaths(from, to)) return errno = e, -1;
  return QELMO_NEXT(rename)(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  if (const int e = DecidePaths(from, to)) return errno = e, -1;
  return QELMO_NEXT(renameat)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
  if (const int e = DecidePaths(from, to)) return errno = e, -1;
  return QELMO_NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}

// A clone shares the source's blocks instead of writing them: a write all
// the same as far as the disk is concerned.
int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (request == FICLONE) {
    if (const int e = FailureOf(DecideFd(Kind::kWrite, fd))) return errno = e, -1;
  }
  return QELMO_NEXT(ioctl)(fd, request, argument);
}

}  // extern "C"
