#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "app/PackageFolder.h"

namespace krw {
namespace {

TEST(PackageFolder, NearestFolderWithThePackagedFiles) {
  TempDir top;
  const std::filesystem::path root = top.path();
  std::filesystem::create_directories(root / "assets/app");
  std::filesystem::create_directories(root / "build/x/tests");
  std::filesystem::create_directories(root / "a/b/c/d");
  EXPECT_EQ(packageFolderFor(root / "kerrowan"), root.string()) << "beside the executable";
  EXPECT_EQ(packageFolderFor(root / "build/x/kerrowan"), root.string()) << "a build tree";
  EXPECT_EQ(packageFolderFor(root / "a/b/c/d/kerrowan"), "") << "more than three folders up";
  EXPECT_EQ(packageFolderFor(""), "");
}

}  // namespace
}  // namespace krw
