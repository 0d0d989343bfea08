// Small archives of the kinds Debian can test but not create (LHA, RAR, ARC,
// Unix compress),
// built byte by byte with stored (uncompressed) entries, for the checkers'
// tests.
#ifndef QELMO_TESTS_SUPPORT_ARCHIVE_FIXTURES_H_
#define QELMO_TESTS_SUPPORT_ARCHIVE_FIXTURES_H_

#include <string>
#include <utility>
#include <vector>

namespace qelmo {

using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;  // name, contents

// An LHA archive with -lh0- entries in level-0 headers, as LHarc wrote them.
std::string MakeLzh(const ArchiveEntries& entries);

// A RAR (version 4 format) archive with stored entries; `encrypted` marks
// every entry as password-protected (the data itself stays as given).
std::string MakeRar(const ArchiveEntries& entries, bool encrypted = false);

// An ARC archive with stored (method 2) entries.
std::string MakeArc(const ArchiveEntries& entries);

// `data` as Unix compress (.Z, LZW in block mode) writes it; for up to some
// 200 bytes, which all take 9-bit codes.
std::string MakeCompress(const std::string& data);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_ARCHIVE_FIXTURES_H_
