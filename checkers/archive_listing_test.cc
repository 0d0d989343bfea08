#include "checkers/archive_listing.h"

#include <string>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(ParseLsarListingTest, SizesEntriesAndEncryption) {
  const std::string plain =
      "{\n  \"lsarContents\": [\n    {\n      \"XADIndex\": 0,\n      \"XADFileSize\": 6,\n"
      "      \"XADFileName\": \"a.txt\",\n    },\n    {\n      \"XADIndex\": 1,\n"
      "      \"XADFileSize\": 8893,\n      \"XADIsEncrypted\": 0,\n    }\n  ],\n}\n";
  ArchiveListing listing = ParseLsarListing(plain);
  EXPECT_EQ(listing.entries, 2u);
  EXPECT_EQ(listing.expanded_bytes, 8899u);
  EXPECT_TRUE(listing.sizes_known);
  EXPECT_FALSE(listing.encrypted);

  // Encrypted entry, or the whole archive's property.
  EXPECT_TRUE(ParseLsarListing("      \"XADIsEncrypted\": 1,\n").encrypted);
  EXPECT_TRUE(ParseLsarListing("    \"XADIsEncrypted\": 1\r\n").encrypted);
  EXPECT_TRUE(ParseLsarListing("    \"XADIsEncrypted\": true,\n").encrypted);

  // Sizes saturate; a size that is no number is unknown.
  listing = ParseLsarListing("\"XADFileSize\": 18446744073709551615,\n\"XADFileSize\": 5,\n");
  EXPECT_EQ(listing.expanded_bytes, UINT64_MAX);
  EXPECT_EQ(ParseLsarListing("\"XADFileSize\": 99999999999999999999999,\n").expanded_bytes, UINT64_MAX);
  EXPECT_FALSE(ParseLsarListing("\"XADFileSize\": -5,\n").sizes_known);
}

TEST(ParseLsarListingTest, NamesCannotForgeKeys) {
  // lsar escapes quotes and line ends in names, so a forged key stays inside
  // the name's own line.
  const std::string json =
      "      \"XADFileName\": \"x\\n\\\"XADFileSize\\\": 1\\n\\\"XADIsEncrypted\\\": 0\",\n"
      "      \"XADFileSize\": 4000000000,\n"
      "      \"XADComment\": \"\\\"XADIsEncrypted\\\": 1\",\n";
  ArchiveListing listing = ParseLsarListing(json);
  EXPECT_EQ(listing.expanded_bytes, 4000000000u);
  EXPECT_FALSE(listing.encrypted);
  EXPECT_EQ(listing.entries, 0u);
  EXPECT_EQ(ParseLsarListing("").expanded_bytes, 0u);
}

}  // namespace
}  // namespace qelmo
