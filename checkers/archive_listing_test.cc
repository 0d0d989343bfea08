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

// The entries one by one, from the objects of "lsarContents" only (lsar's
// own layout: nested objects are parts of an entry, not entries).
TEST(ParseLsarListingTest, EntriesOneByOneWithTheirNamesAndKinds) {
  const std::string json =
      "{\n"
      "  \"lsarFormatVersion\": 2,\n"
      "  \"lsarContents\": [\n"
      "    {\n"
      "      \"XADFileName\": \"d\",\n"
      "      \"XADIsDirectory\": 1,\n"
      "      \"XADFileSize\": 0,\n"
      "      \"XADIndex\": 0\n"
      "    },\n"
      "    {\n"
      "      \"XADSolidObject\": [\n"
      "        {\n"
      "          \"Parts\": [\n"
      "            {\n"
      "              \"InputLength\": 25,\n"
      "              \"XADIndex\": 99\n"
      "            }\n"
      "          ],\n"
      "          \"XADFileSize\": 999\n"
      "        }\n"
      "      ],\n"
      "      \"XADFileName\": \"d/caf\\u00e9 \\\"{q}\\\" \\u001b[2J.txt\",\n"
      "      \"XADFileSize\": 25,\n"
      "      \"XADIndex\": 1,\n"
      "    },\n"
      "    {\n"
      "      \"XADIsLink\": 1,\n"
      "      \"XADIndex\": 2,\n"
      "      \"XADFileSize\": 5,\n"
      "      \"XADFileName\": \"lnk\"\n"
      "    }\n"
      "  ],\n"
      "  \"lsarFormatName\": \"Zip\",\n"
      "  \"lsarProperties\": {\n"
      "    \"lsarError\": 7,\n"
      "    \"XADArchiveName\": \"a.zip\"\n"
      "  }\n"
      "}\n";
  const ArchiveListing listing = ParseLsarListing(json);
  ASSERT_EQ(listing.items.size(), 3u);
  EXPECT_TRUE(listing.items[0].directory);
  EXPECT_EQ(listing.items[1].index, 1u);
  EXPECT_EQ(listing.items[1].size, 25u);  // the entry's own size, not its part's
  EXPECT_TRUE(listing.items[1].size_known);
  EXPECT_EQ(listing.items[1].name, "d/caf\xc3\xa9 \"{q}\" \x1b[2J.txt");
  EXPECT_TRUE(listing.items[2].link);
  EXPECT_EQ(listing.format, "Zip");
  EXPECT_FALSE(listing.error);  // "lsarError" counts at the top only
  EXPECT_FALSE(ParseLsarListing("{\n  \"lsarError\": 0,\n}\n").error);
  EXPECT_TRUE(ParseLsarListing("{\n  \"lsarError\": 6,\n}\n").error);
  // lsar did not recognise the file: no format, no entries.
  EXPECT_EQ(ParseLsarListing("{\n  \"lsarFormatVersion\": 2,\n  \"lsarError\": 0\n}\n").format, "");
  // An entry without a size or index is kept, and known to be without.
  const ArchiveListing partial =
      ParseLsarListing("{\n\"lsarContents\": [\n{\n\"XADFileName\": \"x\",\n\"XADFileSize\": \"big\"\n}\n]\n}\n");
  ASSERT_EQ(partial.items.size(), 1u);
  EXPECT_FALSE(partial.items[0].size_known);
  EXPECT_FALSE(partial.items[0].index_known);
}

}  // namespace
}  // namespace qelmo
