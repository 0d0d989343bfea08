// A file of any bytes gives archives that lie inside it, in order, the one
// at byte 0 first, each within the file; never a crash or a read past it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "checkers/archive_locate.h"
#include "platform/unique_fd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qelmo::UniqueFd fd(memfd_create("locate", MFD_CLOEXEC));
  if (!fd || pwrite(fd.get(), data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const qelmo::Result<qelmo::LocatedArchives> found = qelmo::LocateArchives(fd.get(), size);
  if (!found.ok()) std::abort();
  uint64_t last = 0;
  for (const qelmo::ArchiveSpot& spot : found->spots) {
    if (spot.kind == qelmo::ArchiveKind::kNone || spot.offset < last || spot.offset >= size) std::abort();
    if (spot.length > size - spot.offset) std::abort();
    last = spot.offset;
  }
  return 0;
}
