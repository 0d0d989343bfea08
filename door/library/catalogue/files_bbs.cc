#include "door/library/catalogue/files_bbs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text_util.h"
#include "door/core/door_error.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"

namespace qelmo {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

// The first CR or LF in [from, end), or end: sixteen bytes at a time where
// the processor allows.
size_t FindLineEnd(const char* data, size_t from, size_t end) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= end; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // Bit n of the mask stands for byte n, so the number of trailing zeros is the offset of the
    // first line end.
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < end && data[i] != '\r' && data[i] != '\n') ++i;
  return i;
}

}  // namespace

ListLine ClassifyListLine(std::string_view line) {
  if (line.empty()) return ListLine::kEmpty;
  if (line[0] == ' ') return ListLine::kComment;
  if (line.starts_with("FILES.BBS") || line.starts_with("FILES.BAK")) return ListLine::kSelfEntry;
  return ListLine::kFileEntry;
}

bool IsSelfEntryAnyCase(std::string_view line) {
  const std::string head = UpperCased(line.substr(0, 9));
  return head == "FILES.BBS" || head == "FILES.BAK";
}

SplitResult SplitEntry(std::string_view line) {
  SplitResult r;
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    r.name = std::string(line);
    return r;
  }
  r.name = std::string(line.substr(0, blank));
  r.description = Trim(line.substr(blank + 1));
  return r;
}

std::string WithNoDescriptionMark(std::string description) {
  // Short text stays in front of the mark: "abc" becomes "abc-No Description-".
  if (description.size() < 5) description += "-No Description-";
  return description;
}

std::string FormatEntry(std::string_view name, int32_t count, std::string_view description,
                        bool blank_after_counter) {
  std::string line(name);
  // Puts the counter in column 14: GAME.ZIP is padded with 5 blanks. A longer name is not cut and
  // pushes the counter to the right.
  if (line.size() < 13) line.resize(13, ' ');
  line += "[" + IntToText(count) + "]";
  if (blank_after_counter) line += ' ';
  line.append(description);
  return line;
}

FilesBbsReader::~FilesBbsReader() { Close(); }

void FilesBbsReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.reset();
  buffer_size_ = 0;
  begin_ = end_ = 0;
  eof_ = false;
}

Status FilesBbsReader::Open(std::string_view dos_path) {
  Close();
  std::string host;
  if (Status resolved = ResolveDosPath(dos_path, &host); !resolved.ok()) return resolved;
  int open_errno = 0;
  return OpenHost(host, &open_errno);
}

Status FilesBbsReader::OpenIfPresent(std::string_view dos_path, bool* exists) {
  Close();
  *exists = false;
  std::string host;
  if (dos_path.empty() || !ResolveDosPath(dos_path, &host).ok()) return Status::Ok();
  int open_errno = 0;
  Status result = OpenHost(host, &open_errno);
  // A name that cannot be opened is missing only when it cannot be stat'ed
  // either (a dangling link, nothing there): then the area has no list, as
  // PathMissing tells. Anything else (no permission, a FIFO) is an error of
  // an existing list, as before.
  struct stat st;
  if (!result.ok() && open_errno != 0 && stat(host.c_str(), &st) != 0) return Status::Ok();
  *exists = true;
  return result;
}

Status FilesBbsReader::OpenHost(const std::string& host, int* open_errno) {
  // O_NONBLOCK keeps a FIFO in the sysop's tree from blocking the open; only
  // a regular file is read.
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *open_errno = errno;
    return StatusFromErrno(*open_errno, host);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Status::DosError(kDosFileNotFound, host + " is no regular file");
  }
  fd_ = fd;
  buffer_ = std::make_unique_for_overwrite<char[]>(kReadChunk);
  buffer_size_ = kReadChunk;
  return Status::Ok();
}

bool FilesBbsReader::Fill() {
  if (eof_ || fd_ < 0) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_size_) return true;  // full; the caller takes a capped line
  ssize_t got;
  do {
    got = read(fd_, buffer_.get() + end_, buffer_size_ - end_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) ThrowIfFailed(StatusFromErrno(errno), "list read failed");
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

bool FilesBbsReader::Next(std::string* line) {
  line->clear();
  bool skipping = false;  // past the cap: drop the rest of this line
  for (;;) {
    const char* data = buffer_.get();
    const size_t i = FindLineEnd(data, begin_, end_);
    const size_t take = std::min(i - begin_, skipping ? 0 : kMaxListLineLength - line->size());
    line->append(data + begin_, take);
    if (line->size() >= kMaxListLineLength) skipping = true;
    if (i < end_) {
      // A line end: CR LF, LF, or a lone CR. A CR at the end of the buffer
      // may have its LF in the next read.
      begin_ = i + 1;
      if (data[i] == '\r') {
        if (begin_ == end_) Fill();
        if (begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
      }
      return true;
    }
    const bool had_bytes = !line->empty() || skipping || begin_ != end_;
    begin_ = end_;
    if (!Fill()) return had_bytes;
  }
}

std::string_view FilesBbsReader::HeldLines() {
  for (;;) {
    const char* data = buffer_.get();
    size_t last = end_;
    // A CR as the last byte held may have its LF in the next read.
    if (!eof_ && last > begin_ && data[last - 1] == '\r') --last;
    while (last > begin_ && data[last - 1] != '\r' && data[last - 1] != '\n') --last;
    if (last > begin_) return std::string_view(data + begin_, last - begin_);
    if (eof_) return std::string_view(data + begin_, end_ - begin_);
    if (fd_ < 0 || end_ - begin_ == buffer_size_) return {};
    Fill();
  }
}

void FilesBbsReader::Consume(size_t n) { begin_ = std::min(begin_ + n, end_); }

std::string ListPathOf(std::string_view area_path) { return std::string(area_path) + kListFileName; }

bool ListExists(std::string_view area_path) { return !PathMissing(ListPathOf(area_path)); }

int IsFreeFile(const AreaTable& areas, std::string_view name) {
  const std::string wanted = UpperCased(TrimRight(name));
  for (const std::string& path : areas.free_paths) {
    FilesBbsReader list;
    bool exists = false;
    ThrowIfFailed(list.OpenIfPresent(ListPathOf(path), &exists), "free list open failed");
    if (!exists) continue;
    std::string line;
    while (list.Next(&line)) {
      if (UpperCased(TrimRight(std::string_view(line).substr(0, 12))) == wanted) return 1;
    }
  }
  return 0;
}

}  // namespace qelmo
