/*
 * Hashes files with OpenSSL and pairs each digest with a stamp of the file's state, so that a
 * caller can later compare stamps and skip reading the contents. HashAt does the work for both
 * Hash and HashFile: it stats the open file, reads it to the end, stats it again, and starts over
 * if the two disagree. ListFileStamps builds its stamps with the same StampOf, which is what makes
 * a listing comparable with an earlier hash. The digest context and the read buffer are reused
 * from call to call, so calls on one hasher must not overlap.
 */
#include "platform/file_digest.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/unique_fd.h"

namespace qelmo {

// Either pointer may be null after construction, as the constructor reports nothing; usable() must
// be asked before the context is used. The destructor needs no such test, because both OpenSSL
// free functions accept null.
struct FileHasher::Engine {
  EVP_MD* md = nullptr;
  EVP_MD_CTX* context = nullptr;
  std::vector<unsigned char> buffer;  // made at the first file

  Engine() {
    // Fetched once: the implicit fetch of EVP_sha256() costs a lookup on
    // every init, which a board of small files would feel.
    md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    context = EVP_MD_CTX_new();
  }
  ~Engine() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
  }
  bool usable() const { return md != nullptr && context != nullptr; }
};

namespace {

// The seconds are widened before the multiplication, which would overflow a 32-bit time_t. 1.5 s
// gives 1500000000.
int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the error number as an argument so that callers can save errno before a later call, such
// as close, overwrites it.
Status Errno(const std::string& host_path, const char* what, int err) {
  return Status::DosError(DosErrorFromErrno(err), host_path + ": " + what + ": " + std::strerror(err));
}

}  // namespace

std::string DigestHex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (uint8_t byte : digest.bytes) {
    // High half first: 0xba gives 11 and then 10, written "ba".
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

bool ParseDigestHex(std::string_view hex, Sha256Digest* digest) {
  if (hex.size() != 64) return false;
  // Filled in a local copy, so *digest keeps its old value when a bad digit turns up halfway.
  Sha256Digest parsed;
  for (size_t i = 0; i < 32; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed.bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  *digest = parsed;
  return true;
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
                   static_cast<uint64_t>(st.st_ino)};
}

// Uses the coarse clock because Linux file systems commonly take their times from it. With a 4 ms
// tick, a change 4 ms ago is not settled but one 8 ms ago is. A ctime in the future gives a
// negative difference and counts as unsettled, as does a clock that cannot be read; the cost is
// only another hash.
bool ChangeSettled(int64_t ctime_ns) {
  timespec now{};
  timespec tick{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) {
    return false;
  }
  return Nanoseconds(now) - ctime_ns > Nanoseconds(tick);
}

// These members are defined here because unique_ptr needs the complete Engine to destroy it. A
// moved-from hasher holds no engine and must be assigned a new one before it is used again.
FileHasher::FileHasher() : engine_(std::make_unique<Engine>()) {}
FileHasher::~FileHasher() = default;
FileHasher::FileHasher(FileHasher&&) noexcept = default;
FileHasher& FileHasher::operator=(FileHasher&&) noexcept = default;

Result<HashedFile> FileHasher::Hash(const std::string& host_path, HashFailure* failure) {
  // With AT_FDCWD a relative path starts at the current directory; an absolute one ignores the
  // descriptor.
  return HashAt(AT_FDCWD, host_path.c_str(), host_path, failure);
}

Result<HashedFile> FileHasher::HashAt(int dir_fd, const char* name, const std::string& host_path,
                                      HashFailure* failure) {
  HashFailure ignored;
  HashFailure& kind = failure != nullptr ? *failure : ignored;
  // Set before the first check, so each error return below is kOther unless it says otherwise.
  kind = HashFailure::kOther;
  if (!engine_->usable()) return Status::Error(host_path + ": OpenSSL offers no SHA-256 (check its configuration)");
  // Hash passes this string on as a C string, which would end at the NUL and open a different
  // file.
  if (HasNulByte(host_path)) return Status::DosError(kDosPathNotFound, host_path + ": a NUL byte in the name");
  if (engine_->buffer.empty()) engine_->buffer.resize(kDigestBlockSize);
  for (int attempt = 0; attempt < kDigestTries; ++attempt) {
    // Opened anew on every try, so a retry reads whatever file the name stands for by then. The
    // descriptor closes itself on each way out of the loop body, including continue.
    UniqueFd fd(openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
      const int err = errno;
      if (err == ENOENT || err == ENOTDIR) kind = HashFailure::kMissing;
      return Errno(host_path, "cannot open", err);
    }
    struct stat before;
    // Asks the descriptor and not the name, so the answer is about the very file that will be
    // read, even if the name is moved meanwhile.
    if (fstat(fd.get(), &before) != 0) return Errno(host_path, "cannot stat", errno);
    if (!S_ISREG(before.st_mode)) return Status::DosError(kDosAccessDenied, host_path + ": not a regular file");
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Also throws away what an abandoned try had already fed into the context.
    if (EVP_DigestInit_ex2(engine_->context, engine_->md, nullptr) != 1) {
      return Status::Error(host_path + ": OpenSSL cannot start a SHA-256");
    }
    int64_t total = 0;
    for (;;) {
      const ssize_t n = read(fd.get(), engine_->buffer.data(), engine_->buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno(host_path, "cannot read", errno);
      }
      if (n == 0) break;
      EVP_DigestUpdate(engine_->context, engine_->buffer.data(), static_cast<size_t>(n));
      total += n;
    }
    struct stat after;
    if (fstat(fd.get(), &after) != 0) return Errno(host_path, "cannot stat", errno);
    HashedFile hashed;
    hashed.stamp = StampOf(after);
    // The byte count catches what equal stamps cannot: a /proc file reports size 0 before and
    // after, yet yields text.
    if (!(StampOf(before) == hashed.stamp) || total != hashed.stamp.size) continue;  // still being written
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(engine_->context, hashed.digest.bytes.data(), &length) != 1 || length != 32) {
      return Status::Error(host_path + ": OpenSSL cannot finish a SHA-256");
    }
    // Must follow the comparison above, which needs the real ctime.
    if (!ChangeSettled(hashed.stamp.ctime_ns)) hashed.stamp.ctime_ns = kUnsettledCtime;
    kind = HashFailure::kNone;
    return hashed;
  }
  return Status::DosError(kDosSharingViolation, host_path + ": changed while it was being read (still being written?)");
}

// Needs no block buffer, as the bytes are already in memory. It shares the context with HashAt,
// which works because each of them starts with a fresh init.
Sha256Digest FileHasher::Digest(std::string_view bytes) {
  Sha256Digest digest;
  unsigned int length = 0;
  if (engine_->usable() && EVP_DigestInit_ex2(engine_->context, engine_->md, nullptr) == 1) {
    EVP_DigestUpdate(engine_->context, bytes.data(), bytes.size());
    EVP_DigestFinal_ex(engine_->context, digest.bytes.data(), &length);
  }
  return digest;
}

Result<HashedFile> HashFile(const std::string& host_path, HashFailure* failure) {
  // Every call fetches the algorithm and allocates a buffer again, so a loop over many files is
  // better served by one FileHasher.
  FileHasher hasher;
  return hasher.Hash(host_path, failure);
}

Status ListFileStamps(const std::string& host_dir, std::vector<StampedName>* files, bool* exists) {
  // Both outputs are reset first, so the early returns leave an empty list and false.
  files->clear();
  *exists = false;
  if (HasNulByte(host_dir)) return Status::Ok();
  // O_DIRECTORY makes a plain file fail with ENOTDIR, which the next lines treat like a missing
  // directory.
  const int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
    return Errno(host_dir, "cannot read the directory", errno);
  }
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    close(fd);
    return Errno(host_dir, "cannot read the directory", err);
  }
  *exists = true;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on every round because a failed fstatat below leaves it set.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      const int err = errno;
      closedir(dir);
      // *exists stays true here, and *files keeps the entries read before the error.
      if (err != 0) return Errno(host_dir, "cannot read the directory", err);
      return Status::Ok();
    }
    if (entry->d_name[0] == '.') continue;  // ".", "..", and the files the door keeps hidden
    struct stat st;
    // Flag 0 follows links, so a link is listed under its own name with its target's size and
    // times.
    if (fstatat(fd, entry->d_name, &st, 0) != 0) continue;  // vanished, or a dangling link
    if (!S_ISREG(st.st_mode)) continue;
    // The name is copied into the list, since the next readdir may overwrite the entry.
    files->push_back(StampedName{entry->d_name, StampOf(st)});
  }
}

}  // namespace qelmo
