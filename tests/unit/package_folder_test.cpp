#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "app/PackageFolder.h"

namespace krw {
namespace {

// An installed player finds its package below its own prefix; one run from a build folder
// anywhere finds the folder the build was configured with.
TEST(PackageFolder, BelowThePrefixElseTheConfiguredFolder) {
  TempDir top;
  const std::filesystem::path root = top.path();
  std::filesystem::create_directories(root / "usr/share/kerrowan/assets/app");
  std::filesystem::create_directories(root / "src/assets/app");
  std::filesystem::create_directories(root / "elsewhere/build");
  EXPECT_EQ(packageFolderFor(root / "usr/bin/kerrowan", root / "src"), (root / "usr/share/kerrowan").string())
      << "installed";
  EXPECT_EQ(packageFolderFor(root / "elsewhere/build/kerrowan", root / "src"), (root / "src").string())
      << "an out-of-tree build";
  EXPECT_EQ(packageFolderFor(root / "elsewhere/build/kerrowan", root / "nothing"), "");
  EXPECT_EQ(packageFolderFor("", ""), "");
}

TEST(PackageFolder, ThisBuildFindsThePackagedLogo) {
  EXPECT_TRUE(std::filesystem::is_regular_file(configuredPackageFolder() / "assets/app/logo-mini.png"))
      << configuredPackageFolder();
}

}  // namespace
}  // namespace krw
