#include "door/library/uploads/received_files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/text_util.h"
#include "door/console/console_output.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/library/uploads/upload_names.h"
#include "door/library/uploads/upload_processing.h"
#include "door/library/uploads/upload_rules.h"
#include "platform/dos_path.h"
#include "platform/find_file.h"

namespace qelmo {
namespace {

std::string RealHostDir(const std::string& dos_or_host) {
  std::string host;
  char buffer[PATH_MAX];
  if (!ResolveDosPath(dos_or_host, &host).ok() || realpath(host.c_str(), buffer) == nullptr) return {};
  return buffer;
}

// Where a received line's file is, when the line names the upload directory.
enum class ReceivedPlace {
  kElsewhere,  // not the upload directory: upload processing refuses it
  kFound,      // the one entry of that name in any case, a regular file
  kNone,       // no such entry, or several spellings of the name
};

// The file in the upload directory that `dos_directory` + `name` stands
// for. Names match in any case (a driver may log them upper-cased), so it
// is only taken when no other spelling is there: the door must check the
// very file that came, never an older twin (CLEAN.TXT for a new clean.txt).
// The adapter stores a batch under a name no other entry has in any case.
ReceivedPlace LocateReceived(const Door& d, const std::string& dos_directory, const std::string& name,
                             std::string* host_path) {
  const std::string upload = RealHostDir(d.config.upload_path);
  if (upload.empty() || RealHostDir(dos_directory) != upload) return ReceivedPlace::kElsewhere;
  DirSearch search;
  DirEntry entry;
  std::string only;
  int count = 0;
  for (Status rc = FindFirst(search, entry, upload, name, kAttrDirectory | kAttrHidden); rc.ok();
       rc = FindNext(search, entry)) {
    const std::string found = TrimRight(entry.name);
    if (!EqualsIgnoreCase(found, name)) continue;
    ++count;
    only = found;
  }
  struct stat st {};
  if (count != 1 || lstat((upload + "/" + only).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return ReceivedPlace::kNone;
  }
  *host_path = upload + "/" + only;
  return ReceivedPlace::kFound;
}

// A received file whose name is already in an area (another file than this
// one) or in "file.lst": removed, and the caller told, as for a typed name.
bool RefusedAsDuplicate(Door& d, const std::string& host_path) {
  const std::string name = PlainUploadName(host_path);
  if (!ReceivedNameExists(d.library.areas, name, host_path)) return false;
  unlink(host_path.c_str());
  ShowLocal(d.console, "Upload refused and removed: " + name + " is in a file area or file.lst already\r\n");
  NewLines(d.console, 1);
  Print(d.console, d.session.colours.bright_white + name + d.session.colours.bright_red + ": File already Exists! Thanks anyway...");
  NewLines(d.console, 1);
  return true;
}

}  // namespace

bool AcceptsReceivedFile(Door& d, const LoggedFile& file) {
  std::string host;
  const size_t cut = file.path.rfind('\\');
  const std::string base = PlainUploadName(file.name);
  switch (LocateReceived(d, file.path.substr(0, cut + 1), base, &host)) {
    case ReceivedPlace::kElsewhere:
      return true;
    case ReceivedPlace::kNone:
      ShowLocal(d.console, "Upload not processed: no one file " + base + " in the upload directory, in any case\r\n");
      return false;
    case ReceivedPlace::kFound:
      return !RefusedAsDuplicate(d, host);
  }
  return true;
}

LoggedFileHandler UploadSide() {
  LoggedFileHandler side;
  side.take = [](Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const LoggedFile& file) {
    if (!AcceptsReceivedFile(d, file)) return false;
    ProcessUpload(d, batch, protocol, ReceivedFile{file.path, file.size_text});
    return true;
  };
  side.raises = kUploadBatchRaises;
  return side;
}

}  // namespace qelmo
