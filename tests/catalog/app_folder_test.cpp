// The application folder: a trailing slash exactly once, the program's own folder by default.
#include "catalog/app_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace quorvel {
namespace {

TEST(AppFolder, EndsInOneSlash) {
  EXPECT_EQ(WithTrailingSlash("/opt/tools"), "/opt/tools/");
  EXPECT_EQ(WithTrailingSlash("/opt/tools/"), "/opt/tools/");
  EXPECT_EQ(WithTrailingSlash("/"), "/");
}

TEST(AppFolder, IsTheProgramsFolderUnlessSet) {
  const std::string first = AppFolder();
  EXPECT_EQ(first, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
  EXPECT_EQ(&AppFolder(), &AppFolder());  // computed once
  EXPECT_EQ(CatalogFile(), first + "quorvelitiran.csv");

  SetAppFolder("/media/cdrom");
  EXPECT_EQ(AppFolder(), "/media/cdrom/");
  // A relative folder is taken from the current folder, so it still holds if that changes.
  SetAppFolder("examples/demo");
  EXPECT_EQ(AppFolder(), std::filesystem::current_path().string() + "/examples/demo/");
}

}  // namespace
}  // namespace quorvel
