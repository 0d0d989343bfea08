/*
 * Gives a test a directory of its own and file helpers that work inside it. TempDir holds one path
 * from construction to destruction, and its methods build on Path(), so names are relative to that
 * directory. ScopedChdir, by contrast, changes state shared by the whole process, so nested
 * objects must end in reverse order.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/file_digest.h"

namespace qelmo {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so afterwards the
  // string holds the real name.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qelmo-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view contents) const {
  std::string full = Path(name);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::Read(std::string_view name) const { return ReadWholeFile(Path(name)); }

bool TempDir::Exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(Path(name), ec);
}

std::string TempDir::MakeDir(std::string_view name) const {
  std::string full = Path(name);
  std::filesystem::create_directories(full);
  return full;
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  std::error_code ec;
  // If this fails, previous_ stays empty and the destructor changes nothing.
  previous_ = std::filesystem::current_path(ec).string();
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot chdir to " + dir);
}

ScopedChdir::~ScopedChdir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    // Nothing sensible to do in a destructor; the next test sets its own.
  }
}

// An empty file and an unreadable one both give "". Reading to the end, not to a stated size, also
// suits /proc files, which report size 0.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitUntilSettled(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st;
    // A missing file is skipped and does not make the result false.
    if (stat(path.c_str(), &st) != 0) continue;
    const int64_t ctime_ns = StampOf(st).ctime_ns;
    for (int i = 0; !ChangeSettled(ctime_ns); ++i) {
      if (i >= 2000) return false;
      timespec ms{0, 1000000};
      nanosleep(&ms, nullptr);
    }
  }
  return true;
}

void SetNoonDate(const std::string& path, int year, int month, int day) {
  struct tm t {};
  // tm counts years from 1900 and months from 0: June 1994 becomes 94 and 5. The -1 below lets
  // mktime decide on daylight saving.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  struct timeval times[2] = {{when, 0}, {when, 0}};
  utimes(path.c_str(), times);
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".qelmo.lck") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qelmo
