// The SHA-256 of a file's contents, and the stamp that tells whether a file
// is still the one that was hashed.
//
// FileStamp is what stat() says of a file: size, modification and change
// times to the nanosecond, and inode. A file written, truncated, touched,
// replaced by a copy or by a rename over it, or renamed itself, gets a new
// stamp (a change of owner or mode too: harmless, it is only hashed again).
// File systems take their times from a clock that ticks every few
// milliseconds, so a file rewritten in the same tick in which it was hashed
// could keep its stamp: a file hashed within a tick of its last change gets
// a stamp whose ctime_ns is kUnsettledCtime, which matches no file, so it
// is hashed again when next seen.
//
// FileHasher reads a regular file in blocks of kDigestBlockSize through
// OpenSSL's SHA-256 (which uses the CPU's SHA instructions where there are
// any). Symbolic links are followed, as the door's listings follow them.
// The stamp it hands back is the one taken after the last block was read;
// a file whose stamp changed while it was being read (someone still
// writing it) is read again, up to kDigestTries times in all, and then
// reported as an error rather than given a digest of a state it never had.
// A FIFO, device or directory is refused without being opened for reading
// (opening is non-blocking), so a path swapped for a pipe cannot hang the
// reader. One FileHasher per thread: it owns its buffer and OpenSSL state.
//
// ListFileStamps reads one directory with one open descriptor (getdents
// and fstatat, no path built per file): the regular files in it, links
// followed; dot-files, directories, devices and dangling links left out.
#ifndef QELMO_PLATFORM_FILE_DIGEST_H_
#define QELMO_PLATFORM_FILE_DIGEST_H_

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

// 256 KB: a read costs far less than hashing its bytes, and the block still
// sits in the CPU's cache when it is hashed; larger blocks are no faster
// (bench/README.md has the figures).
inline constexpr size_t kDigestBlockSize = size_t{256} << 10;
inline constexpr int kDigestTries = 3;

struct Sha256Digest {
  std::array<uint8_t, 32> bytes{};
  bool operator==(const Sha256Digest&) const = default;
};

// 64 lower-case hex digits.
std::string DigestHex(const Sha256Digest& digest);
// The digest written as 64 hex digits (either case); false for anything else.
bool ParseDigestHex(std::string_view hex, Sha256Digest* digest);

inline constexpr int64_t kUnsettledCtime = -1;

struct FileStamp {
  int64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st);

// True when a change at `ctime_ns` lies more than one tick of the file
// systems' clock in the past, so a later change would get another time.
bool ChangeSettled(int64_t ctime_ns);

struct HashedFile {
  Sha256Digest digest;
  FileStamp stamp;
};

// Why a file has no digest: gone (it vanished, or was never there), or any
// other failure (no permission, not a regular file, kept changing, a read
// error), whose Status says which.
enum class HashFailure { kNone, kMissing, kOther };

class FileHasher {
 public:
  FileHasher();
  ~FileHasher();
  FileHasher(FileHasher&&) noexcept;
  FileHasher& operator=(FileHasher&&) noexcept;
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // The file at `host_path`. *failure (when given) says what kind of error
  // an error is.
  Result<HashedFile> Hash(const std::string& host_path, HashFailure* failure = nullptr);
  // The file `name` in the directory open as `dir_fd`; `host_path` only
  // names it in messages.
  Result<HashedFile> HashAt(int dir_fd, const char* name, const std::string& host_path,
                            HashFailure* failure = nullptr);
  // The digest of bytes in memory.
  Sha256Digest Digest(std::string_view bytes);

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

// One FileHasher's Hash, for a single file.
Result<HashedFile> HashFile(const std::string& host_path, HashFailure* failure = nullptr);

struct StampedName {
  std::string name;  // as the directory holds it
  FileStamp stamp;
};

// The regular files of `host_dir` as described above, in directory order.
// A directory that does not exist (or is no directory) is no error:
// *exists is false and *files empty.
Status ListFileStamps(const std::string& host_dir, std::vector<StampedName>* files, bool* exists);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_FILE_DIGEST_H_
