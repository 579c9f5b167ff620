// The SKK dictionary: looked up by exact reading in its section without okurigana, its
// annotations and (concat) forms, a file that is not sorted, and one that is not there.
#include "catalog/search/romaji_dictionary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalog/text/utf8.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;

const std::string kOffice = std::string(QUORVEL_SEARCH_DATA_DIR) + "office.skk";

std::vector<std::string> Utf8(const std::vector<std::u16string>& words) {
  std::vector<std::string> out;
  for (const std::u16string& word : words) out.push_back(ToUtf8(word));
  return out;
}

RomajiDictionary Open(const std::string& path) {
  std::string problem;
  std::optional<RomajiDictionary> dictionary = RomajiDictionary::Open(path, problem);
  EXPECT_TRUE(dictionary) << problem;
  return std::move(*dictionary);
}

TEST(RomajiDictionary, WordsOfAnExactReading) {
  const RomajiDictionary dictionary = Open(kOffice);
  EXPECT_EQ(Utf8(dictionary.Words(u"ぎじろく")), (std::vector<std::string>{"議事録"}));
  // The annotation after ';' is the dictionary's, not the word's.
  EXPECT_EQ(Utf8(dictionary.Words(u"きゅうか")), (std::vector<std::string>{"休暇", "旧家"}));
  EXPECT_EQ(Utf8(dictionary.Words(u"えーびー")), (std::vector<std::string>{"A/B案"}));
  EXPECT_TRUE(dictionary.Words(u"ぎじろ").empty());
  EXPECT_TRUE(dictionary.Words(u"かいs").empty()) << "the entries with okurigana are not read";
  EXPECT_TRUE(dictionary.Words(u"かいぎ😀").empty());
}

TEST(RomajiDictionary, ReadingsThatBeginWithAPrefix) {
  const RomajiDictionary dictionary = Open(kOffice);
  EXPECT_TRUE(dictionary.HasReadingStartingWith(u"ぎじ"));
  EXPECT_TRUE(dictionary.HasReadingStartingWith(u"ぎじろく"));
  EXPECT_TRUE(dictionary.HasReadingStartingWith(u"かいぎし"));
  EXPECT_FALSE(dictionary.HasReadingStartingWith(u"ぎじろくx"));
  EXPECT_FALSE(dictionary.HasReadingStartingWith(u"ぬ"));
}

TEST(RomajiDictionary, AFileNotInOrderIsLookedUpAllTheSame) {
  TempFolder folder;
  // EUC-JP: ぎじろく /議事録/, then あんない /案内/ after it, then a line that is no entry.
  const std::string path =
      folder.Write("unsorted.skk",
                   ";; okuri-nasi entries.\n"
                   "\xA4\xAE\xA4\xB8\xA4\xED\xA4\xAF /\xB5\xC4\xBB\xF6\xCF\xBF/\n"
                   "\xA4\xA2\xA4\xF3\xA4\xCA\xA4\xA4 /\xB0\xC6\xC6\xE2/\n"
                   "nospace\n");
  const RomajiDictionary dictionary = Open(path);
  EXPECT_EQ(dictionary.size(), 2u);
  EXPECT_EQ(Utf8(dictionary.Words(u"ぎじろく")), (std::vector<std::string>{"議事録"}));
  EXPECT_EQ(Utf8(dictionary.Words(u"あんない")), (std::vector<std::string>{"案内"}));
}

TEST(RomajiDictionary, BrokenBytesAndEmptyFilesLoseNothingElse) {
  TempFolder folder;
  const RomajiDictionary empty = Open(folder.Write("empty.skk", ""));
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.Words(u"ぎじろく").empty());
  EXPECT_FALSE(empty.HasReadingStartingWith(u"ぎ"));
  // A word with bytes EUC-JP does not have is left out, the others stay.
  const RomajiDictionary broken = Open(folder.Write(
      "broken.skk",
      "\xA4\xAE\xA4\xB8\xA4\xED\xA4\xAF /\xFF\xFE/\xB5\xC4\xBB\xF6\xCF\xBF/(concat/\n"));
  EXPECT_EQ(Utf8(broken.Words(u"ぎじろく")), (std::vector<std::string>{"議事録"}));
}

TEST(RomajiDictionary, AMissingFileIsToldInOneLine) {
  TempFolder folder;
  std::string problem;
  EXPECT_FALSE(RomajiDictionary::Open(folder.path() + "none.skk", problem));
  EXPECT_NE(problem.find(folder.path() + "none.skk"), std::string::npos) << problem;
  EXPECT_NE(problem.find("skkdic"), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  EXPECT_FALSE(RomajiDictionary::Open(folder.path(), problem)) << "a folder";
  // A named pipe is told at once, not waited on for a writer.
  ASSERT_EQ(mkfifo((folder.path() + "pipe.skk").c_str(), 0600), 0);
  EXPECT_FALSE(RomajiDictionary::Open(folder.path() + "pipe.skk", problem));
  EXPECT_NE(problem.find("ファイルではありません"), std::string::npos) << problem;
}

TEST(RomajiDictionary, PathFromTheEnvironmentOrSkkdic) {
  EXPECT_EQ(RomajiDictionaryPath(nullptr), "/usr/share/skk/SKK-JISYO.L");
  EXPECT_EQ(RomajiDictionaryPath(""), "/usr/share/skk/SKK-JISYO.L");
  EXPECT_EQ(RomajiDictionaryPath("/tmp/my.skk"), "/tmp/my.skk");
}

}  // namespace
}  // namespace quorvel
