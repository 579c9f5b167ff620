// The application folder: a trailing slash exactly once, the program's own folder by default.
#include "catalog/format/app_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

TEST(AppFolder, EndsInOneSlash) {
  EXPECT_EQ(WithTrailingSlash("/opt/tools"), "/opt/tools/");
  EXPECT_EQ(WithTrailingSlash("/opt/tools/"), "/opt/tools/");
  // The root is already its own trailing slash and must not become "//".
  EXPECT_EQ(WithTrailingSlash("/"), "/");
}

TEST(AppFolder, IsAbsoluteWithTheCatalogInIt) {
  // The expected value comes from the link Linux keeps to the running executable, here the test
  // program. parent_path leaves no slash at the end, so one is added.
  EXPECT_EQ(ProgramFolder(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
  const AppFolder cd("/media/cdrom");
  EXPECT_EQ(cd.path(), "/media/cdrom/");
  EXPECT_EQ(cd.CatalogPath(), "/media/cdrom/quorvelitiran.csv");
  // Both spellings of a folder must compare equal, which holds because the slash is settled when
  // the AppFolder is made.
  EXPECT_EQ(AppFolder("/media/cdrom/"), cd);
  // A relative folder is taken from the current folder, so it still holds if that changes.
  EXPECT_EQ(AppFolder("examples/demo").path(),
            std::filesystem::current_path().string() + "/examples/demo/");
}

// Which of the two places hold a catalog, and which one must be chosen. The choice is a word and
// not a path, since the temporary folders exist only once the test body runs.
struct LookCase : test::NamedCase<LookCase> {
  bool beside_program;
  bool in_current;
  const char* found;  // "program", "current" or ""
};

class FindCatalog : public testing::TestWithParam<LookCase> {};

TEST_P(FindCatalog, BesideTheProgramFirstThenTheCurrentFolder) {
  test::TempFolder program, current;
  if (GetParam().beside_program) program.Write(kCatalogFileName, "1A,a,T,R\r\n");
  if (GetParam().in_current) current.Write(kCatalogFileName, "1A,a,T,R\r\n");
  // Both folders exist in every case, so what decides is whether the catalog file is in them, not
  // whether the folder is there.
  const std::optional<std::string> found = FindCatalogFolder(program.path(), current.path());
  const std::string expected = GetParam().found;
  if (expected.empty()) {
    EXPECT_EQ(found, std::nullopt);
  } else {
    EXPECT_EQ(found, expected == "program" ? program.path() : current.path());
  }
}

// With the prefix the suite is named Places/FindCatalog, which keeps it apart from the plain
// FindCatalog test below.
INSTANTIATE_TEST_SUITE_P(Places, FindCatalog,
                         testing::Values(LookCase{"BesideProgram", true, false, "program"},
                                         LookCase{"InCurrent", false, true, "current"},
                                         LookCase{"BothPrefersProgram", true, true, "program"},
                                         LookCase{"Neither", false, false, ""}),
                         test::CaseName());

TEST(FindCatalog, MessageNamesThePlacesLookedIn) {
  EXPECT_EQ(NoCatalogMessage("/usr/bin", "/home/u/"),
            "カタログが見つかりません: /usr/bin/quorvelitiran.csv も "
            "/home/u/quorvelitiran.csv もありません");
  // The two arguments are one folder spelled with and without its slash, so the message names it
  // once and its ending changes from "も" twice to a single "が".
  EXPECT_EQ(NoCatalogMessage("/media/cd/", "/media/cd"),
            "カタログが見つかりません: /media/cd/quorvelitiran.csv がありません");
}

TEST(CatalogName, TheExactNameOrOneInAnotherLetterCase) {
  for (const char* name : {"quorvelitiran.csv", "QUORVELITIRAN.CSV", "Quorvelitiran.Csv"}) {
    EXPECT_TRUE(IsCatalogFileName(name)) << name;
  }
  // Letter case of ASCII alone: a full-width letter or another name is another file.
  for (const char* name :
       {"quorvelitiran.csv.bak", "quorvelitiran.txt", "ｑuorvelitiran.csv", ""}) {
    EXPECT_FALSE(IsCatalogFileName(name)) << name;
  }
  test::TempFolder cd;
  cd.Write("QUORVELITIRAN.CSV", "1A,a,T,R\r\n");
  cd.Write("README.TXT", "x");
  // The path must carry the name as it stands in the folder: where letter case counts, the
  // lower-case name would not open this file.
  EXPECT_EQ(AppFolder(cd.path()).CatalogPath(), cd.path() + "QUORVELITIRAN.CSV");
  EXPECT_EQ(FindCatalogFolder(cd.path(), ""), cd.path());
  // An argument that names the catalog file itself stands for its folder, returned without the
  // slash that cd.path() has.
  EXPECT_EQ(FolderOfArgument(cd.path() + "QUORVELITIRAN.CSV") + "/", cd.path());
  // The exact name wins where both are there.
  cd.Write("quorvelitiran.csv", "1A,a,T,R\r\n");
  EXPECT_EQ(AppFolder(cd.path()).CatalogPath(), cd.path() + "quorvelitiran.csv");
  // Without either, the exact name, which the error names.
  test::TempFolder empty;
  EXPECT_EQ(AppFolder(empty.path()).CatalogPath(), empty.path() + "quorvelitiran.csv");
  // The fallback name above serves the error message alone; a search for the folder still reports
  // that nothing was found.
  EXPECT_EQ(FindCatalogFolder(empty.path(), ""), std::nullopt);
}

}  // namespace
}  // namespace quorvel
