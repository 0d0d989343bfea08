// Where an upload is: the upload directory's file, found once.
#include "door/library/uploads/upload_place.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// The same file reached directly, through a linked directory and in lower case must give one
// identical place, since later steps build their paths from it.
TEST(UploadPlaceTest, AFileOfTheUploadDirectoryIsFoundByItsRealPlace) {
  TempDir dir;
  dir.Write("UPLOAD/GAME.ZIP", "g");
  ASSERT_EQ(symlink(dir.Path("UPLOAD").c_str(), dir.Path("LINKED").c_str()), 0);
  // The upload path ends in a slash here, as the code that appends names to it expects, while the
  // resulting place has none.
  const std::string upload = dir.Path("UPLOAD") + "/";
  const std::string real = RealHostPath(dir.Path("UPLOAD"));
  for (const std::string& path : {dir.Path("UPLOAD/GAME.ZIP"), dir.Path("LINKED/GAME.ZIP"), dir.Path("upload/game.zip")}) {
    const Result<UploadPlace> place = LocateUpload(upload, path);
    ASSERT_TRUE(place.ok()) << path << ": " << place.status().reason();
    EXPECT_EQ(place->dir, real);
    // Even for "upload/game.zip" the name is the one on disk, not the one asked for.
    EXPECT_EQ(place->name, "GAME.ZIP");
    EXPECT_EQ(place->Path(), real + "/GAME.ZIP");
  }
}

// Each refusal is checked by its exact text, because the local screen shows the reason to the
// sysop.
TEST(UploadPlaceTest, AnythingElseIsRefusedWithTheReason) {
  TempDir dir;
  dir.Write("UPLOAD/GAME.ZIP", "g");
  dir.Write("OTHER/GAME.ZIP", "g");
  dir.MakeDir("UPLOAD/SUB");
  // The link's target is a regular file, so only a test that does not follow links can refuse
  // LINK.ZIP.
  ASSERT_EQ(symlink(dir.Path("OTHER/GAME.ZIP").c_str(), dir.Path("UPLOAD/LINK.ZIP").c_str()), 0);
  const std::string upload = dir.Path("UPLOAD") + "/";
  EXPECT_EQ(LocateUpload(upload, dir.Path("OTHER/GAME.ZIP")).status().reason(), "it is not in the upload directory");
  // A subdirectory of the upload directory is as foreign as any other: the parent must be equal,
  // not merely lie below it.
  EXPECT_EQ(LocateUpload(upload, dir.Path("UPLOAD/SUB/GAME.ZIP")).status().reason(),
            "it is not in the upload directory");
  for (const char* name : {"LINK.ZIP", "SUB", "MISSING.ZIP"}) {
    EXPECT_EQ(LocateUpload(upload, dir.Path("UPLOAD/") + name).status().reason(),
              "no regular file of that name is in the upload directory")
        << name;
  }
  // This expects the second message, not "the upload directory cannot be found": the missing
  // directory is noticed only when its real path is taken.
  EXPECT_EQ(LocateUpload(dir.Path("NONE") + "/", dir.Path("UPLOAD/GAME.ZIP")).status().reason(),
            "the upload directory or the file's directory cannot be found");
  // The directory alone decides whether it is the upload directory's.
  EXPECT_TRUE(UploadDirectoryPlace(upload, dir.Path("UPLOAD/MISSING.ZIP")).ok());
}

// The two twins differ only in case, so this test needs a file system that tells case apart.
TEST(UploadPlaceTest, OnlyTheOneSpellingOfANameIsTheFileThatCame) {
  TempDir dir;
  dir.Write("UPLOAD/clean.txt", "new");
  dir.Write("UPLOAD/TWIN.TXT", "old");
  dir.Write("UPLOAD/twin.txt", "new");
  const std::string real = RealHostPath(dir.Path("UPLOAD"));
  const std::optional<UploadPlace> one = OnlySpellingOf(UploadPlace{real, "CLEAN.TXT"});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->name, "clean.txt");
  // An exact spelling does not help when a twin exists: "twin.txt" is on disk, yet the answer is
  // still none.
  EXPECT_FALSE(OnlySpellingOf(UploadPlace{real, "twin.txt"}).has_value());
  EXPECT_FALSE(OnlySpellingOf(UploadPlace{real, "NONE.TXT"}).has_value());
}

TEST(UploadPlaceTest, RealDirectoriesAndTheNodesDirectory) {
  TempDir dir;
  dir.Write("FILE", "f");
  EXPECT_EQ(RealHostDirectory(dir.Path("FILE")), "");
  EXPECT_EQ(RealHostDirectory(dir.path()), RealHostPath(dir.path()));
  // The node's directory is whatever the current directory is, so the test has to move there
  // first. Both sides are resolved before comparing, as the temporary path may itself contain a
  // link.
  ScopedChdir in_dir(dir.path());
  EXPECT_EQ(RealHostPath(NodeDirectory()), RealHostPath(dir.path()));
}

}  // namespace
}  // namespace qelmo
