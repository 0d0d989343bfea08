/*
 * Builds the command line that has an archive's description written to a file, then reads that
 * file back within a size limit, removes it and turns its bytes into lines.
 */
#include "door/library/uploads/upload_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "door/library/uploads/description_text.h"
#include "platform/command_line.h"
#include "platform/unique_fd.h"

namespace qelmo {

std::string DescriptionCommandLine(const std::string& upload_host_path, const std::string& out_host_path) {
  CommandLine line("Zzap.exe");
  line.Add(upload_host_path);
  line.Add("/D:" + out_host_path);
  return line.Text();
}

std::vector<std::string> TakeDescriptionFile(const std::string& host_path) {
  std::string raw;
  bool readable = false;
  {
    // Without O_NONBLOCK, opening a FIFO of this name would wait for a writer before fstat could
    // reject it.
    UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) <= kMaxDescriptionFileBytes) {
      // The one byte beyond the limit lets a file that grew after fstat show itself.
      raw.resize(kMaxDescriptionFileBytes + 1);
      size_t got = 0;
      readable = true;
      while (got < raw.size()) {
        const ssize_t n = read(fd.get(), raw.data() + got, raw.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readable = false;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      raw.resize(got);
      // Grown since it was looked at: not the file that was written.
      if (got > kMaxDescriptionFileBytes) readable = false;
    }
  }
  // Done whether or not the read succeeded, so a leftover cannot pass for the next upload's
  // description.
  unlink(host_path.c_str());
  if (!readable) return {};
  return DescriptionLines(raw);
}

}  // namespace qelmo
