// Small host-side helpers the platform files share: joining host paths, the
// current directory, the "is this path inside that directory" test, and a
// write that hands over every byte, and the NUL test for host paths.
#ifndef QELMO_PLATFORM_HOST_FS_H_
#define QELMO_PLATFORM_HOST_FS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qelmo {

// `dir` + "/" + `name`, with no doubled slash.
std::string JoinHost(const std::string& dir, std::string_view name);

// The host current directory; "/" when it cannot be read (removed, or too
// long), which makes every later lookup fail instead of using garbage.
std::string CurrentHostDir();

// True when the absolute host path `path` is `root` or lies below it, by
// whole components ("/a/bc" is not under "/a/b"). An empty root holds
// nothing; "/" holds every absolute path.
bool IsUnderHostDir(std::string_view path, std::string_view root);

// Writes all of `data`, retrying after EINTR and short writes. A descriptor
// that is non-blocking and full is waited for up to one second at a time;
// a write that makes no progress then fails. False with errno set on error;
// *written (when given) is how much went in either way.
bool WriteAll(int fd, std::string_view data, size_t* written = nullptr);

// Writes all of `data` at file offset `offset` with pwrite (one call unless
// the host writes short), retrying after EINTR. False with errno set.
bool WriteAllAt(int fd, std::string_view data, long long offset);

// True when `path` holds a NUL byte: the host would read the name only up
// to it, so such a path names some other file and is refused instead.
bool HasNulByte(std::string_view path);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_HOST_FS_H_
