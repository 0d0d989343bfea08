// A scoped temporary directory for tests: created empty under $TMPDIR (or
// /tmp), removed with everything in it when the object goes away. Files are
// written byte for byte (no line-end translation), so a test states exactly
// what the door reads.
//
// ScopedChdir changes the current directory for its lifetime and restores the
// previous one afterwards (the door reads its drop file and tables from the
// current directory).
#ifndef QELMO_TESTS_SUPPORT_TEMP_DIR_H_
#define QELMO_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>
#include <string_view>

namespace qelmo {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Path(std::string_view name) const;
  // Writes `contents` to path()/name, creating directories on the way.
  // Returns the full path.
  std::string Write(std::string_view name, std::string_view contents) const;
  // Contents of path()/name; "" when it cannot be read.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // Creates path()/name (and parents). Returns the full path.
  std::string MakeDir(std::string_view name) const;

 private:
  std::string path_;
};

class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

// Sets a file's access and modification times to noon (local time) of the
// given day, as listings and new-files tests need.
void SetNoonDate(const std::string& path, int year, int month, int day);

// Waits (up to 2 s) until the last change of each file lies a tick of the
// file systems' clock in the past, so that hashing them now gives settled
// stamps (platform/file_digest.h). False when one never settled.
bool WaitUntilSettled(const std::vector<std::string>& paths);

// Reads a whole host file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The names in a directory, sorted, without the shared lock file.
std::vector<std::string> DirectoryEntries(const std::string& dir);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_TEMP_DIR_H_
