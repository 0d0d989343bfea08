/*
 * Tells whether an upload's content is on the board already, using a database index of file
 * contents. CompareWithBoard hashes the upload, gathers the directories that count as the board
 * and asks the index for a copy among them. It keeps two views: all areas decide whether there is
 * a copy, while only those open to the caller decide whether its place may be named. ForgetUpload
 * takes the upload's record out of the index.
 */
#include "door/library/uploads/upload_duplicates.h"

#include <map>
#include <optional>
#include <set>

#include "common/text_util.h"
#include "door/core/door_database.h"
#include "door/library/catalogue/content_index.h"
#include "platform/file_digest.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

// The host directory of an indexed file.
std::string DirectoryOf(const IndexedFile& file) {
  // Cuts the name and the separator before it: "/up/A.ZIP" with "A.ZIP" gives 9 - 6 = 3, hence
  // "/up". The min keeps a path shorter than that from wrapping below zero and yields "".
  const size_t cut = file.host_path.size() - std::min(file.host_path.size(), file.name.size() + 1);
  return file.host_path.substr(0, cut);
}

// The host directory of `area`; nullopt when it cannot be reached.
std::optional<std::string> HostDirOf(const std::string& area) {
  Result<AreaDirectory> where = ResolveArea(area);
  if (!where.ok()) return std::nullopt;
  return where->host_dir;
}

}  // namespace

Result<SqliteDb> OpenUploadDatabase(const DoorConfig& config) {
  const SchemaModule modules[] = {kContentIndexSchema};
  return OpenDoorDatabase(config, DatabaseDurability::kRebuildable, modules);
}

BoardComparison CompareWithBoard(SqliteDb& db, const std::string& upload_path, const AreaTable& areas,
                                 const std::string& name) {
  BoardComparison outcome;
  Result<AreaDirectory> upload = ResolveArea(upload_path);
  if (!upload.ok()) {
    // On each failure only the reason is filled in, and `match` keeps its initial value.
    outcome.reason = upload.status().reason();
    return outcome;
  }
  FileHasher hasher;
  Result<HashedFile> hashed = hasher.Hash(JoinHost(upload->host_dir, name));
  if (!hashed.ok()) {
    outcome.reason = hashed.status().reason();
    return outcome;
  }

  // The board: every area, whatever the caller's access, and the upload
  // directory. The names the caller may see: the areas the caller may list.
  std::set<std::string> board = {upload->host_dir};
  for (const std::string& path : areas.all_paths) {
    // An area that cannot be reached is skipped and does not fail the comparison.
    if (std::optional<std::string> dir = HostDirOf(path)) board.insert(*dir);
  }
  std::map<std::string, std::string> visible;  // host directory -> area name
  for (const Area& area : areas.accessible) {
    // emplace keeps the first name when two areas share a directory.
    if (std::optional<std::string> dir = HostDirOf(area.path)) visible.emplace(*dir, Trim(area.name));
  }
  CopyQuery query;
  // Indexed files outside the board's directories do not count as copies.
  query.counts = [&](const IndexedFile& file) { return board.count(DirectoryOf(file)) != 0; };

  Result<std::optional<IndexedFile>> copy = RecordUnlessCopy(db, hasher, *upload, name, *hashed, query);
  if (!copy.ok()) {
    outcome.reason = copy.status().reason();
    return outcome;
  }
  if (!copy->has_value()) {
    outcome.match = BoardMatch::kNew;
    return outcome;
  }
  const IndexedFile& found = **copy;
  outcome.match = BoardMatch::kCopy;
  outcome.copy_path = found.area;
  // "D:\UP" and "A.ZIP" become "D:\UP\A.ZIP"; a path already ending in either slash gets no second
  // one.
  if (!outcome.copy_path.empty() && outcome.copy_path.back() != '\\' && outcome.copy_path.back() != '/') {
    outcome.copy_path += '\\';
  }
  outcome.copy_path += found.name;
  auto area = visible.find(DirectoryOf(found));
  // Otherwise `shown` is left as it was, so a copy in an area closed to the caller is not named.
  if (area != visible.end() && !area->second.empty()) outcome.shown = area->second + "/" + found.name;
  return outcome;
}

Status ForgetUpload(SqliteDb& db, const std::string& upload_path, const std::string& name) {
  Result<AreaDirectory> upload = ResolveArea(upload_path);
  if (!upload.ok()) return upload.status();
  return ForgetFile(db, *upload, name);
}

}  // namespace qelmo
