// A descriptor that closes itself: one owner, moved never copied. -1 is
// "none". Closing on the way out reports no error (nothing can be done about
// it at that point); a writer that must hear of a write lost at close calls
// Close itself.
#ifndef QELMO_PLATFORM_UNIQUE_FD_H_
#define QELMO_PLATFORM_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace qelmo {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now; false (errno set) when close reported an error. Holds none
  // afterwards either way.
  bool Close() { return fd_ < 0 || ::close(release()) == 0; }
  // Closes the held descriptor and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Both ends of a pipe, O_CLOEXEC. False (errno kept) when none could be made.
struct PipeFds {
  UniqueFd read_end;
  UniqueFd write_end;
};
bool MakePipe(PipeFds* pipe_fds);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_UNIQUE_FD_H_
