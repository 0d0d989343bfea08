// Where the host's files are: see drop_location.h.
#include "door/core/drop_location.h"

#include <sys/stat.h>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// stat follows symbolic links, so a link to a regular file passes, while a directory or a dangling
// link does not.
bool IsRegularFile(const std::string& host_path) {
  struct stat st {};
  return !host_path.empty() && stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status Missing(std::string_view name, std::string_view also = {}) {
  std::string reason = std::string(name) + ": " + DescribePathProblem(name, false);
  // A reason still ending in the blank after the colon got no problem text, as with a directory
  // found where a file was wanted.
  if (reason.back() == ' ') reason += "not a regular file";
  std::string host;
  // The name is resolved again to choose the code: one that resolves gives 2, even if it is a
  // directory, and one that does not gives 3. `also` is added for code 2 alone.
  const DosCode code = ResolveDosPath(name, &host).ok() ? kDosFileNotFound : kDosPathNotFound;
  if (!also.empty() && code == kDosFileNotFound) reason += " (" + std::string(also) + ")";
  return Status::DosError(code, reason);
}

}  // namespace

Result<DropLocation> LocateDropFile(const DoorConfig& config, std::string_view named) {
  DropLocation where;
  if (!named.empty()) {
    where.named = true;
    where.name = std::string(named);
    if (!ResolveDosPath(named, &where.host_path).ok() || !IsRegularFile(where.host_path)) {
      return Missing(named);
    }
    std::string contents;
    ReadWholeFile(where.host_path, &contents, nullptr, kSmallFileLimit);
    where.format = DropFormatOf(where.host_path, contents);
    if (where.format == DropFormat::kDorinfo) {
      // The user record the host may have written beside it.
      const std::string dir = where.host_path.substr(0, where.host_path.rfind('/') + 1);
      std::string record;
      // user_record_required stays false here, so an absent record leaves user_record_path empty
      // and is no failure.
      if (ResolveDosPath(dir + "EXITINFO.BBS", &record).ok() && IsRegularFile(record)) {
        where.user_record_path = record;
      }
    }
    return where;
  }

  // bbs_path is joined as it stands and so must end in a separator: "C:\BBS\" and node 3 give
  // "C:\BBS\DORINFO3.DEF".
  const std::string dorinfo = config.bbs_path + "DORINFO" + std::to_string(config.node_number) + ".DEF";
  const std::string local = config.bbs_path + "LOCAL.DEF";
  where.user_record_path = config.bbs_path + "EXITINFO.BBS";
  where.user_record_required = true;
  // DORINFO wins when both exist; format keeps its kDorinfo default for either.
  for (const std::string& name : {dorinfo, local}) {
    std::string host;
    if (ResolveDosPath(name, &host).ok() && IsRegularFile(host)) {
      where.name = name;
      where.host_path = host;
      return where;
    }
  }
  return Missing(dorinfo, "nor LOCAL.DEF there");
}

}  // namespace qelmo
