/*
 * Checks the version and release strings the build really carries, so a version without exactly
 * two dots fails here.
 */
#include "common/program_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qelmo {
namespace {

TEST(ProgramOptionsTest, TheReleaseIsTheVersionWithoutItsPatchLevel) {
  const std::string version(QelmoVersion());
  const std::string release(QelmoRelease());
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(std::count(release.begin(), release.end(), '.'), 1) << release;
  // rfind from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(version.rfind(release + ".", 0), 0u) << version << " / " << release;
}

}  // namespace
}  // namespace qelmo
