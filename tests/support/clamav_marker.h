// A private ClamAV signature database for tests: one MD5 signature (the
// .hdb form "MD5:size:name") for a file whose whole content is a marker
// text, and if asked a body signature for a marker's bytes, so the real
// scanner can be shown a "virus" the test wrote, and no downloaded
// definitions are ever needed.
#ifndef QELMO_TESTS_SUPPORT_CLAMAV_MARKER_H_
#define QELMO_TESTS_SUPPORT_CLAMAV_MARKER_H_

#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace qelmo {

// Writes `dir`/`db`/test.hdb with the signature `name` for `marker` (its MD5
// from the system's md5sum) and returns the database directory's path, for
// QELMO_CLAMAV_DB or clamscan -d. On failure the running test fails and ""
// is returned.
std::string WriteMarkerDatabase(const TempDir& dir, std::string_view db, std::string_view marker,
                                std::string_view name);

// Writes `dir`/`db`/body.ndb with the body signature `name` for the bytes of
// `marker` wherever they stand in a file (the .ndb form
// "name:0:*:hex"), beside any signature already there, and returns the
// database directory's path. A hash signature finds only a file that is the
// marker whole; this one also finds the marker inside other data, as a
// scanner's body signatures find a virus in what a decompressor wrote.
std::string WriteMarkerBodyDatabase(const TempDir& dir, std::string_view db, std::string_view marker,
                                    std::string_view name);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_CLAMAV_MARKER_H_
