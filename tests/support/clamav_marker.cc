/*
 * Writes one-line signature files into a directory under the caller's, hashing the marker with the
 * system tool for one kind and spelling its bytes in hex for the other.
 */
#include "tests/support/clamav_marker.h"

#include <gtest/gtest.h>

#include "tests/support/program_run.h"

namespace qelmo {

std::string WriteMarkerDatabase(const TempDir& dir, std::string_view db, std::string_view marker,
                                std::string_view name) {
  // The marker is summed in a scratch directory of its own, so nothing but
  // the database is added to `dir`.
  TempDir scratch;
  scratch.Write("marker", marker);
  const ProgramRun md5 = RunIn(scratch.path(), {"/usr/bin/md5sum", "marker"});
  // The digest is the first 32 characters of the output, so shorter output is refused before
  // `substr` takes them.
  if (md5.code != 0 || md5.out.size() < 32) {
    ADD_FAILURE() << "md5sum: " << md5.code << " " << md5.err;
    return "";
  }
  const std::string base(db);
  dir.Write(base + "/test.hdb",
            md5.out.substr(0, 32) + ":" + std::to_string(marker.size()) + ":" + std::string(name) + "\n");
  return dir.Path(base);
}

std::string WriteMarkerBodyDatabase(const TempDir& dir, std::string_view db, std::string_view marker,
                                    std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // `unsigned char` keeps both indexes within 0 to 15: byte 0xE9 gives "e9".
  for (unsigned char c : marker) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  const std::string base(db);
  dir.Write(base + "/body.ndb", std::string(name) + ":0:*:" + hex + "\n");
  return dir.Path(base);
}

}  // namespace qelmo
