// flsearch.qx reader, writer and the door's area lists: see area_table.h.
#include "common/area_table.h"

#include "common/door_config.h"
#include "common/record_reader.h"
#include "common/text_util.h"

namespace qelmo {
namespace {

// The path's status is returned unwrapped, while the four later items pass through WithinRecord:
// once a path has been read a record has begun, so input that ends after, say, four items is an
// error.
Status ReadAreaRecord(RecordReader& reader, AreaRecord* record) {
  Status status = ReadTextItem(reader, &record->path);
  if (!status.ok()) return status;
  if (status = WithinRecord(ReadTextItem(reader, &record->name)); !status.ok()) return status;
  if (status = WithinRecord(ReadIntegerItem(reader, &record->security)); !status.ok()) return status;
  if (status = WithinRecord(ReadTextItem(reader, &record->flag)); !status.ok()) return status;
  return WithinRecord(ReadTextItem(reader, &record->ratio_free));
}

}  // namespace

Status ReadAreaRecords(std::string_view contents, std::vector<AreaRecord>* records) {
  return ReadAllRecords(contents, records, ReadAreaRecord);
}

std::string WriteAreaRecords(const std::vector<AreaRecord>& records) {
  std::string out;
  for (const AreaRecord& r : records) {
    out += QuoteItem(TrimRight(r.path)) + ',' + QuoteItem(TrimRight(r.name)) + ',' +
           IntToText(r.security) + ',' + QuoteItem(r.flag) + ',' + QuoteItem(r.ratio_free) + "\r\n";
  }
  return out;
}

// Looks only at the second character, so "Q5" and "a1 " are valid while "A" and "A0" are not. The
// size test comes first because flag[1] must not be read on a shorter string.
bool AreaFlagValid(std::string_view flag) {
  if (UpperCased(flag) == "XX") return true;
  return flag.size() >= 2 && flag[1] >= '1' && flag[1] <= '9';
}

bool AreaAccessible(const AreaRecord& record, int32_t user_security,
                    const std::array<std::string, 4>& user_flag_strings) {
  // Upper-cased in a copy, so a stored "a1" matches a held A1 and the record keeps its own
  // spelling.
  std::string flag = UpperCased(record.flag);
  bool flag_ok = flag == "XX" || UserHoldsFlag(user_flag_strings, flag);
  return flag_ok && user_security >= record.security;
}

Status LoadAreas(std::string_view contents, int32_t user_security,
                 const std::array<std::string, 4>& user_flag_strings, bool tape_enabled,
                 const std::string& tape_directory, AreaTable* table) {
  *table = AreaTable();
  std::vector<AreaRecord> records;
  Status status = ReadAreaRecords(contents, &records);
  if (!status.ok()) return status;
  // A separate pass ahead of the list building, so a faulty flag fails the load even in a record
  // past the list limits. The index is zero-based and the reported record number starts at 1.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!AreaFlagValid(records[i].flag)) {
      return Status::Error("area flag is neither XX nor a letter and a digit 1-9",
                           static_cast<int>(i) + 1);
    }
  }
  constexpr size_t kMax = kMaxAreaEntries;
  // With tape restore on, 201 - 1 = 200 areas, leaving one entry for the tape directory that
  // ListedPaths appends.
  const size_t max_accessible = kMax - (tape_enabled ? 1 : 0);
  AreaTable t;
  // Each list has its own limit, so an area the user cannot use takes no place in the accessible
  // list though it does take one in all_paths. The loop goes on after one list is full because
  // another may still have room.
  for (const AreaRecord& r : records) {
    // Free areas: path as it stands plus "\".
    if (r.ratio_free == "Y" && t.free_paths.size() < kMax) t.free_paths.push_back(WithBackslash(r.path));
    if (AreaAccessible(r, user_security, user_flag_strings) && t.accessible.size() < max_accessible) {
      t.accessible.push_back(Area{WithBackslash(r.path), r.name});
    }
    // All areas: trailing blanks removed first (duplicate checks on uploads).
    if (t.all_paths.size() < kMax) t.all_paths.push_back(WithBackslash(TrimRight(r.path)));
  }
  if (tape_enabled) t.tape_directory = tape_directory;
  *table = std::move(t);
  return Status::Ok();
}

// The tape directory, when set, is the last element, at index accessible.size().
std::vector<std::string> ListedPaths(const AreaTable& table) {
  std::vector<std::string> paths;
  paths.reserve(table.accessible.size() + 1);
  for (const Area& area : table.accessible) paths.push_back(area.path);
  if (table.tape_directory) paths.push_back(*table.tape_directory);
  return paths;
}

}  // namespace qelmo
