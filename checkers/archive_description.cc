/*
 * Takes the description entry out of the first archive found in a file and writes its bytes
 * unchanged to a new output file. ExtractDescription opens the file and hands it to FromSource,
 * which locates an archive. FromArchive then either expands a compressed stream into a scratch
 * file and goes back to FromSource one level deeper, or lists the archive, chooses an entry,
 * unpacks it and writes it. A Source only borrows its descriptor, so the UniqueFd or ScratchFile
 * behind it must stay alive until the call returns.
 */
#include "checkers/archive_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "checkers/archive_kind.h"
#include "checkers/archive_locate.h"
#include "checkers/archive_unpack.h"
#include "checkers/checker_args.h"
#include "checkers/child_process.h"
#include "checkers/scratch_file.h"
#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

// As the check's own cap on a listing.
constexpr size_t kListingCap = size_t{16} << 20;

// The entry's name without "./" in front; "" when it lies in a folder.
std::string_view TopLevelName(std::string_view name) {
  while (name.size() >= 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.remove_prefix(2);
  // A separator left after the prefix is gone means a folder: "./DOCS/FILE_ID.DIZ" becomes
  // "DOCS/FILE_ID.DIZ" and then "". The empty result matches none of the wanted names, as none of
  // them is empty.
  if (name.find_first_of("/\\") != std::string_view::npos) return {};
  return name;
}

// Sets the time limits only. A caller that needs a cap on the output or a sink for it adds that to
// the returned options.
ToolRunOptions Bounds(const CheckLimits& limits) {
  ToolRunOptions options;
  options.capture_stdout = true;
  options.wall_seconds = limits.wall_seconds;
  options.cpu_seconds = limits.cpu_seconds;
  return options;
}

// Where the archive to look into is: a path the tools open and a
// descriptor to read it by (the file's own, or a scratch file's).
struct Source {
  std::string path;
  // Borrowed: nothing here closes it, and copying a Source copies just the number.
  int fd = -1;
  uint64_t size = 0;
};

// Writes the `size` bytes of `from_fd` to `out_path` as a new file; on failure nothing is left.
Status WriteNewFile(const std::string& out_path, int from_fd, uint64_t size) {
  // O_EXCL makes this fail when the path already exists, even as a link. The return below then
  // skips the unlink at the end, so a file that was there before is never removed.
  UniqueFd out(open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out) return StatusFromErrno(errno, "cannot be created");
  char buffer[8192];
  uint64_t done = 0;
  Status status;
  while (done < size && status.ok()) {
    // Reads by offset, so the result does not depend on the descriptor's current position. A file
    // of 20000 bytes takes full reads of 8192, 8192 and 3616.
    const ssize_t n = pread(from_fd, buffer, sizeof buffer, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 bytes means the file ended before `size` was reached; that sets no errno, so
      // it gets a reason of its own.
      status = n < 0 ? StatusFromErrno(errno, "the unpacked data cannot be read") : Status::Error("short data");
      break;
    }
    // write() may take only part of the buffer; the loop goes on from the first byte not yet
    // written.
    for (ssize_t written = 0; written < n && status.ok();) {
      const ssize_t w = write(out.get(), buffer + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) status = StatusFromErrno(errno, "cannot be written");
      if (w > 0) written += w;
    }
    done += static_cast<uint64_t>(n);
  }
  // Some file systems report a failed write only at close, so the close counts as part of the
  // writing.
  if (status.ok() && !out.Close()) status = StatusFromErrno(errno, "cannot be written");
  if (!status.ok()) unlink(out_path.c_str());
  return status;
}

struct Run {
  std::string_view program;
  std::string shown;
  const CheckLimits& limits;
  std::ostream& local;
  void Say(const std::string& text) const { LocalLine(local, program, shown + ": " + text); }
};

// Declared ahead because the two functions call each other; `depth` ends the recursion, as a
// stream found at depth 1 is refused.
int FromArchive(const Run& run, const Source& source, const ArchiveSpot& spot, const std::string& out_path,
                int depth);

// The first archive of `source`, cut out or expanded as the header says.
int FromSource(const Run& run, const Source& source, const std::string& out_path, int depth) {
  const Result<LocatedArchives> located = LocateArchives(source.fd, source.size, depth == 0);
  if (!located.ok()) {
    run.Say("cannot be read (" + located.status().reason() + "); no description taken");
    return kCheckFailed;
  }
  // Finding nothing gives kNoDescription, unlike the read failure above. The test for an empty
  // list also keeps front() below valid.
  if (!located->problem.empty() || located->spots.empty()) {
    run.Say(depth == 0 ? "not an archive; no description" : "no archive in the expanded data; no description");
    return kNoDescription;
  }
  return FromArchive(run, source, located->spots.front(), out_path, depth);
}

int FromArchive(const Run& run, const Source& source, const ArchiveSpot& spot, const std::string& out_path,
                int depth) {
  const std::string kind = ArchiveKindName(spot.kind);
  if (IsCompressedStream(spot.kind)) {
    // The tool is given the path of the whole file and reads it from the first byte, so only a
    // stream at offset 0 can be expanded this way.
    if (depth > 0 || spot.offset != 0) {
      run.Say(kind + " data inside another stream; no description");
      return kNoDescription;
    }
    Result<ScratchFile> expanded = MakeScratchFile();
    if (!expanded.ok()) {
      run.Say("no room to expand it (" + expanded.status().reason() + "); no description taken");
      return kCheckFailed;
    }
    Status stored;
    ToolRunOptions options = Bounds(run.limits);
    // The sink puts the data into the scratch file, so no captured copy is wanted; the bound on
    // the output follows from the compressed size.
    options.capture_limit = 0;
    options.output_bound = AllowedExpansion(run.limits, source.size);
    options.output_sink = [&](std::string_view data) {
      stored = AppendToScratch(*expanded, data);
      return stored.ok();
    };
    // For a compressed stream the test command is one that decompresses to stdout, such as "gzip
    // -dc", so it serves for expanding too.
    const Result<ToolRunResult> ran = RunChild(ArchiveTestCommand(spot.kind, source.path), options);
    if (!ran.ok() || !ran->ExitedWith(0) || !stored.ok()) {
      run.Say(kind + " data cannot be expanded; no description taken");
      return kCheckFailed;
    }
    const Source inner{expanded->path, expanded->fd.get(), expanded->size};
    return FromSource(run, inner, out_path, depth + 1);
  }

  // The tools read the file itself, or the archive cut out of it.
  ScratchFile cut;
  // `cut` is declared outside the block below because `archive` may borrow its descriptor until
  // the function returns.
  Source archive = source;
  if (!spot.whole_file) {
    Result<ScratchFile> made = MakeScratchFile();
    Status copied = made.ok() ? CopyIntoScratch(source.fd, spot.offset, spot.length, *made) : made.status();
    if (!copied.ok()) {
      run.Say(kind + " archive cannot be cut out (" + copied.reason() + "); no description taken");
      return kCheckFailed;
    }
    cut = std::move(*made);
    archive = Source{cut.path, cut.fd.get(), cut.size};
  }

  ToolRunOptions list_options = Bounds(run.limits);
  list_options.capture_limit = kListingCap;
  const std::vector<std::string> list = ArchiveListCommand(spot.kind, archive.path);
  const Result<ToolRunResult> listed = list.empty() ? Result<ToolRunResult>(Status::Error("no listing"))
                                                    : RunChild(list, list_options);
  // More bytes written than kept means the listing ran over kListingCap. Its tail is missing, so
  // it is refused rather than searched in part.
  if (!listed.ok() || !listed->ExitedWith(0) || listed->output_bytes > listed->output.size()) {
    run.Say(kind + " archive cannot be listed; no description taken");
    return kCheckFailed;
  }
  const ArchiveListing listing = ParseLsarListing(listed->output);
  if (listing.format.empty() || listing.error) {
    run.Say(kind + " archive cannot be listed; no description taken");
    return kCheckFailed;
  }
  std::vector<std::string> passed_over;
  const std::optional<ListedEntry> entry = ChooseDescriptionEntry(listing, &passed_over);
  // Said even when another entry is taken, so the user learns why the preferred one was not.
  for (const std::string& why : passed_over) run.Say(why);
  if (!entry) {
    run.Say("no description file in the " + kind + " archive");
    return kNoDescription;
  }
  Result<std::vector<UnpackedEntry>> unpacked = UnpackEntries(archive.path, {*entry}, Bounds(run.limits));
  if (!unpacked.ok() || unpacked->size() != 1) {
    run.Say(entry->name + " cannot be unpacked (" +
            (unpacked.ok() ? std::string("nothing written") : unpacked.status().reason()) + "); no description taken");
    return kCheckFailed;
  }
  const ScratchFile& data = unpacked->front().file;
  if (Status written = WriteNewFile(out_path, data.fd.get(), data.size); !written.ok()) {
    LocalLine(run.local, run.program, out_path + ": " + written.reason() + "; no description taken");
    return kCheckFailed;
  }
  run.Say("description taken from " + entry->name + " (" + std::to_string(data.size) + " bytes)");
  return 0;
}

}  // namespace

std::optional<ListedEntry> ChooseDescriptionEntry(const ArchiveListing& listing,
                                                  std::vector<std::string>* passed_over) {
  auto note = [&](const ListedEntry& entry, const std::string& why) {
    if (passed_over != nullptr) passed_over->push_back(entry.name + " " + why + "; passed over");
  };
  // The names form the outer loop, so their rank beats the listing order: a FILE_ID.DIZ listed
  // last still wins over a FILE_ID.ANS listed first. A refused entry does not end the search for
  // its name.
  for (std::string_view wanted : kDescriptionNames) {
    for (const ListedEntry& entry : listing.items) {
      if (!EqualsIgnoreCase(TopLevelName(entry.name), wanted)) continue;
      if (entry.directory || entry.link || entry.resource_fork) {
        note(entry, "is not a plain file");
      } else if (entry.encrypted) {
        note(entry, "is encrypted");
      } else if (!entry.index_known || !entry.size_known) {
        // Must come before the two size tests, which mean nothing for an unknown size; the index
        // is what the unpacking asks for.
        note(entry, "has no listed index or size");
      } else if (entry.size == 0) {
        note(entry, "is empty");
      } else if (entry.size > kMaxDescriptionBytes) {
        note(entry, "is over " + std::to_string(kMaxDescriptionBytes) + " bytes");
      } else {
        return entry;
      }
    }
  }
  return std::nullopt;
}

int ExtractDescription(const std::string& host_path, std::string_view shown_name, const std::string& out_path,
                       std::string_view program, const CheckLimits& limits, std::ostream& local) {
  const Run run{program, std::string(shown_name), limits, local};
  UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    run.Say(std::string("cannot be read (") + std::strerror(errno) + "); no description taken");
    return kCheckFailed;
  }
  return FromSource(run, Source{host_path, fd.get(), static_cast<uint64_t>(st.st_size)}, out_path, 0);
}

}  // namespace qelmo
