// FILES.BBS, the list of files of one area (its lines, the entries the door
// writes and the locking: doc/files-bbs.md): the rules for one line, and a
// reader that takes a list a line at a time, so memory does not grow with
// the list. A line longer than kMaxListLineLength keeps its first
// kMaxListLineLength bytes; the rest of it is skipped.
#ifndef QELMO_DOOR_LIBRARY_CATALOGUE_FILES_BBS_H_
#define QELMO_DOOR_LIBRARY_CATALOGUE_FILES_BBS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/area_table.h"
#include "common/status.h"

namespace qelmo {

struct Door;

inline constexpr size_t kMaxListLineLength = 4096;
// The DOS names the door gives a list and its copy when it creates them; an
// existing list is found under any spelling.
inline constexpr char kListFileName[] = "FILES.BBS";
inline constexpr char kListBackupFileName[] = "FILES.BAK";

enum class ListLine { kEmpty, kComment, kSelfEntry, kFileEntry };

// The kind of `line`; self entries are recognised in exact upper case, as
// the listing and the new-files list do.
ListLine ClassifyListLine(std::string_view line);

// True when the upper-cased line begins with "FILES.BBS" or "FILES.BAK"
// (the keyword search stops its area there).
bool IsSelfEntryAnyCase(std::string_view line);

struct SplitResult {
  std::string name;         // before the first blank (the whole line without one)
  std::string description;  // after it, blanks trimmed at both ends
};
SplitResult SplitEntry(std::string_view line);

// A description shorter than 5 characters gets "-No Description-" after it.
std::string WithNoDescriptionMark(std::string description);

// An entry as the door writes it: name padded to 13 columns, "[" count "]",
// a blank when `blank_after_counter`, then the description.
std::string FormatEntry(std::string_view name, int32_t count, std::string_view description,
                        bool blank_after_counter);

// One list opened for reading, line by line. Open() resolves the DOS path
// (names matched without regard to case); only a regular file is opened
// (never a FIFO or a device, which could block the door).
class FilesBbsReader {
 public:
  FilesBbsReader() = default;
  ~FilesBbsReader();
  FilesBbsReader(const FilesBbsReader&) = delete;
  FilesBbsReader& operator=(const FilesBbsReader&) = delete;

  // Ok, or the error (DOS code 2 for a missing list or one that is no
  // regular file, 5 no permission, ...).
  Status Open(std::string_view dos_path);
  // For a list that may be missing (an area without one is passed over):
  // ListExists and Open in one, the name resolved once and opened by what
  // it resolved to. *exists false (nothing opened, Ok) when ListExists
  // would say the list is missing; else Open's result.
  Status OpenIfPresent(std::string_view dos_path, bool* exists);
  // The next line into *line; false at the end of the list. A read error
  // throws DoorError with its run-time code (door_error.h).
  bool Next(std::string* line);
  // For scans of whole blocks (the keyword search): the complete lines held
  // from the read position on, reading more first when none is held (a CR at
  // the end of the buffer waits for what follows it), or the rest of the list
  // at its end. Not capped. Empty at the end of the list, or when the next
  // line does not fit the buffer (Next() then takes it). Consume(n) moves on
  // by n bytes, n being the end of one of the view's lines. Next() may be
  // mixed with these.
  std::string_view HeldLines();
  void Consume(size_t n);
  void Close();

 private:
  bool Fill();
  // Opens the resolved `host` path; `open_errno` is what open() said.
  Status OpenHost(const std::string& host, int* open_errno);
  int fd_ = -1;
  // Read into without being cleared first (a list's 64 KB per open would
  // otherwise be zeroed for nothing).
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

// The list of `area_path` (ends in "\"): area_path + "files.bbs".
std::string ListPathOf(std::string_view area_path);

// Whether the list of an area exists (its name resolves to something).
bool ListExists(std::string_view area_path);

// The free-file lookup: 1 when a list of a ratio-free area has a line whose
// first 12 characters, upper-cased and without trailing blanks, equal `name`
// upper-cased without trailing blanks; else 0. Missing lists are skipped;
// a read error throws DoorError.
int IsFreeFile(const AreaTable& areas, std::string_view name);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_FILES_BBS_H_
