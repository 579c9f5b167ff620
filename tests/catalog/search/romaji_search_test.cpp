// The romaji search over office words: what each keyword finds through the small test
// dictionary, what it must not find, the same without a dictionary, the set search against the
// union of single searches, and one run against Debian's skkdic where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/romaji_dictionary.h"
#include "catalog/search/romaji_words.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;
using test::TempFolder;
using test::U;

// One record a title, the file named after its place.
const char* const kTitles[] = {
    "議事録",   "ぎじろく", "ギジロク", "ｷﾞｼﾞﾛｸ", "休暇届",     "会議室の予約", "懐疑",
    "申請書",   "東京出張", "京都",     "信用",   "簡易",       "報告書",       "予定表",
    "書類",     "契約書",   "見積書",   "請求書", "新聞",       "切手",         "抹茶",
    "コーヒー", "社員名簿", "残業",     "提出",   "確認",       "給与明細",     "研修",
    "案内",     "資料",     "文書",     "説明会", "ファイル",   "怪奇",         "gijiroku notes",
    "PC",       "会社",     "カイロ",   "海外",   "とうきょう", "ｶｲｷﾞ",         "toukyou report",
};

std::string Name(size_t index) {
  std::string name = "f" + std::to_string(index + 1);
  return name.size() == 2 ? "f0" + name.substr(1) : name;
}

class OfficeCatalog {
 public:
  OfficeCatalog() {
    std::string text;
    for (size_t i = 0; i < std::size(kTitles); ++i) {
      text += "1Docs," + Name(i) + ".txt,\"" + kTitles[i] + "\",\"\"\r\n";
    }
    path_ = folder_.WriteCatalog(Cp932(text));
  }

  // The names of the files found, in catalog order.
  std::vector<std::string> Search(const std::vector<std::u16string>& words) const {
    std::vector<std::string> names;
    EachLine sink([&](std::u16string line) {
      const std::string path = ToUtf8(TrimSpaces(PathColumn(line)));
      names.push_back(path.substr(path.find('\\') + 1, 3));
    });
    SearchCatalogForAny(OpenCatalogFile(path_), words, sink);
    return names;
  }

  std::vector<std::string> Names(const std::vector<int>& numbers) const {
    std::vector<std::string> names;
    for (const int n : numbers) names.push_back(Name(static_cast<size_t>(n - 1)));
    return names;
  }

  const std::string& path() const { return path_; }

 private:
  TempFolder folder_;
  std::string path_;
};

const RomajiDictionary& Office() {
  static const RomajiDictionary dictionary = [] {
    std::string problem;
    std::optional<RomajiDictionary> d =
        RomajiDictionary::Open(std::string(QUORVEL_SEARCH_DATA_DIR) + "office.skk", problem);
    if (!d) ADD_FAILURE() << problem;
    return std::move(*d);
  }();
  return dictionary;
}

struct RomajiCase : test::NamedCase<RomajiCase> {
  const char* keyword;
  std::vector<int> found;  // the titles' places, from 1
};

class Romaji : public testing::TestWithParam<RomajiCase> {};

TEST_P(Romaji, FindsTheOfficeWordsOfItsReadings) {
  const OfficeCatalog catalog;
  const RomajiWords words = FindRomajiWords(U(GetParam().keyword), &Office());
  EXPECT_EQ(catalog.Search(words.alternatives), catalog.Names(GetParam().found));
}

// Every line the set search finds is one a search of one of its words finds, and none is lost.
TEST_P(Romaji, FindsTheUnionOfItsWordsSearchedOneByOne) {
  const OfficeCatalog catalog;
  const RomajiWords words = FindRomajiWords(U(GetParam().keyword), &Office());
  std::set<std::string> each;
  for (const std::u16string& word : words.alternatives) {
    for (const std::string& name : catalog.Search({word})) each.insert(name);
  }
  const std::vector<std::string> all = catalog.Search(words.alternatives);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), each);
}

INSTANTIATE_TEST_SUITE_P(
    OfficeWords, Romaji,
    testing::Values(
        RomajiCase{"Gijiroku", "gijiroku", {1, 2, 3, 4, 35}},
        RomajiCase{"UpperCase", "GIJIROKU", {1, 2, 3, 4, 35}},
        RomajiCase{"FullWidth", "ＧＩＪＩＲＯＫＵ", {1, 2, 3, 4, 35}},
        RomajiCase{"Capitalised", "Gijiroku", {1, 2, 3, 4, 35}},
        RomajiCase{"Kyuuka", "kyuuka", {5}}, RomajiCase{"KyukaLeftOut", "kyuka", {5}},
        RomajiCase{"KyuKaWithHyphen", "kyu-ka", {5}},
        // 懐疑 reads かいぎ too: a homonym is found, as a dictionary's reader expects.
        RomajiCase{"Kaigi", "kaigi", {6, 7, 41}}, RomajiCase{"KaigisituKunrei", "kaigisitu", {6}},
        RomajiCase{"KaigishitsuHepburn", "kaigishitsu", {6}}, RomajiCase{"Shinsei", "shinsei", {8}},
        RomajiCase{"SinseiKunrei", "sinsei", {8}}, RomajiCase{"Toukyou", "toukyou", {9, 40, 42}},
        RomajiCase{"TokyoLeftOut", "tokyo", {9, 40}},
        RomajiCase{"TookyooDoubled", "tookyoo", {9, 40}},
        RomajiCase{"ToKyoHyphens", "to-kyo-", {9, 40}}, RomajiCase{"TohkyohH", "tohkyoh", {9, 40}},
        RomajiCase{"KyotoIsNotTokyo", "kyoto", {10}}, RomajiCase{"Kyouto", "kyouto", {10}},
        RomajiCase{"ShinyouHepburnN", "shinyou", {11}},
        RomajiCase{"ShinnyouInputMethodN", "shinnyou", {11}},
        RomajiCase{"KanApostropheI", "kan'i", {12}}, RomajiCase{"KanniInputMethod", "kanni", {12}},
        RomajiCase{"Houkoku", "houkoku", {13}}, RomajiCase{"Hokoku", "hokoku", {13}},
        RomajiCase{"Yotei", "yotei", {14}}, RomajiCase{"Shorui", "shorui", {15}},
        RomajiCase{"Keiyakusho", "keiyakusho", {16}}, RomajiCase{"Mitsumori", "mitsumori", {17}},
        RomajiCase{"Mitumori", "mitumori", {17}}, RomajiCase{"Seikyuusho", "seikyuusho", {18}},
        RomajiCase{"Seikyusho", "seikyusho", {18}}, RomajiCase{"Shinbun", "shinbun", {19}},
        RomajiCase{"ShimbunHepburn", "shimbun", {19}}, RomajiCase{"Kitte", "kitte", {20}},
        RomajiCase{"Matcha", "matcha", {21}}, RomajiCase{"KoHiKatakana", "ko-hi-", {22}},
        RomajiCase{"Shain", "shain", {23}}, RomajiCase{"Zangyou", "zangyou", {24}},
        RomajiCase{"Teishutsu", "teishutsu", {25}}, RomajiCase{"Teisyutu", "teisyutu", {25}},
        RomajiCase{"Kakunin", "kakunin", {26}}, RomajiCase{"Kyuuyo", "kyuuyo", {27}},
        RomajiCase{"Kenshuu", "kenshuu", {28}}, RomajiCase{"Annai", "annai", {29}},
        RomajiCase{"Shiryou", "shiryou", {30}}, RomajiCase{"Bunsho", "bunsho", {31}},
        RomajiCase{"Setsumeikai", "setsumeikai", {32}}, RomajiCase{"Fairu", "fairu", {33}},
        // False friends stay out.
        RomajiCase{"KaikiIsNotKaigi", "kaiki", {34}},
        RomajiCase{"KaigaiIsNotKaigi", "kaigai", {39}},
        // かい's words are single kanji: 会社 stays out, the kana in カイロ and ｶｲｷﾞ do not.
        RomajiCase{"SingleKanjiLeftOut", "kai", {38, 41}},
        RomajiCase{"NoReadingIsAPlainSearch", "pc", {36}},
        RomajiCase{"OneKanaIsAPlainSearch", "ka", {}}, RomajiCase{"NotRomaji", "xyzzy", {}}),
    test::CaseName());

TEST(Romaji, WithoutADictionaryTheKanaAreStillSearched) {
  const OfficeCatalog catalog;
  const RomajiWords words = FindRomajiWords(u"gijiroku", nullptr);
  EXPECT_EQ(catalog.Search(words.alternatives), catalog.Names({2, 3, 4, 35}));
}

TEST(Romaji, TheWordsAreTheKeywordFirstThenKanaThenTheDictionarys) {
  const RomajiWords words = FindRomajiWords(u"kaigi", &Office());
  std::vector<std::string> utf8;
  for (const std::u16string& word : words.alternatives) utf8.push_back(ToUtf8(word));
  // カイギ folds as かいぎ does, and 会議録 holds 会議: neither finds a line more.
  EXPECT_EQ(utf8, (std::vector<std::string>{"kaigi", "かいぎ", "会議", "懐疑"}));
  ASSERT_TRUE(words.reading);
  EXPECT_EQ(ToUtf8(*words.reading), "かいぎ");
  EXPECT_FALSE(FindRomajiWords(u"ka", &Office()).reading);
  EXPECT_EQ(FindRomajiWords(u"ka", &Office()).alternatives, std::vector<std::u16string>{u"ka"});
  EXPECT_EQ(ToUtf8(*RomajiReading(u" gijiroku ")), "ぎじろく");
}

TEST(Romaji, AtMostTheAlternativesAllowed) {
  // A dictionary of one reading with more words than are searched for.
  TempFolder folder;
  std::string entry = "\xA4\xAB\xA4\xA4 /";  // かい
  for (int i = 0; i < 300; ++i) {
    // Two kanji each: 会 followed by one of 300 others from 亜 (EUC-JP 0xB0A1) on.
    const int code = 0xB0A1 + (i / 94) * 256 + (i % 94);
    entry += std::string("\xB2\xF1") + static_cast<char>(code >> 8) +
             static_cast<char>(code & 0xFF) + "/";
  }
  const std::string path = folder.Write("many.skk", entry + "\n");
  std::string problem;
  const std::optional<RomajiDictionary> many = RomajiDictionary::Open(path, problem);
  ASSERT_TRUE(many) << problem;
  EXPECT_EQ(FindRomajiWords(u"kai", &*many).alternatives.size(), kMaxRomajiAlternatives);
}

// The set search, on many records of random office words and their pieces, against each word
// searched alone: the prefilter of the set must let through every record one of them finds.
TEST(Romaji, SetSearchIsTheUnionOfSingleSearchesOnRandomText) {
  const std::vector<std::string> pieces = {
      "議", "事", "録", "ぎ",   "じ", "ろ", "く",   "ｷﾞ", "ｼﾞ",   "ﾛ",  "ｸ", "ギ", "ジ", "ロ",
      "ク", "gi", "JI", "ｇｉ", "会", "議", "かい", "ｶｲ", "\"\"", "ぐ", "ﾞ", "x",  "　"};
  std::mt19937 rng(932);
  std::string text;
  for (int r = 0; r < 3000; ++r) {
    std::string fields[2];
    for (std::string& field : fields) {
      const int n = std::uniform_int_distribution<int>(0, 6)(rng);
      for (int i = 0; i < n; ++i) field += pieces[rng() % pieces.size()];
    }
    // Items may hold a doubled quote, and a word may run from the title into the remarks.
    text += "1Docs,f" + std::to_string(r) + ".txt,\"" + fields[0] + "\",\"" + fields[1] + "\"\r\n";
  }
  TempFolder folder;
  const CatalogFile file = OpenCatalogFile(folder.WriteCatalog(Cp932(text)));
  auto search = [&](const std::vector<std::u16string>& words) {
    std::vector<std::u16string> lines;
    EachLine sink([&](std::u16string line) { lines.push_back(std::move(line)); });
    SearchCatalogForAny(file, words, sink);
    return lines;
  };
  for (const char* keyword : {"gijiroku", "kaigi", "kai", "giji"}) {
    const std::vector<std::u16string> words = FindRomajiWords(U(keyword), &Office()).alternatives;
    std::set<std::u16string> each;
    for (const std::u16string& word : words) {
      for (std::u16string& line : search({word})) each.insert(std::move(line));
    }
    const std::vector<std::u16string> all = search(words);
    EXPECT_EQ(std::set<std::u16string>(all.begin(), all.end()), each) << keyword;
    EXPECT_EQ(all.size(), each.size()) << keyword << ": a line twice";
  }
}

// An invalid byte stands for too many sequences to scan for: a word's sequences end before it.
TEST(Romaji, SetSearchOfAWordWithAnInvalidByte) {
  TempFolder folder;
  const CatalogFile file =
      OpenCatalogFile(folder.WriteCatalog("1A,\"a]\x8D\n\",T,R\r\n1A,b,T,\"]\x8D\n\"\r\n"));
  size_t lines = 0;
  EachLine sink([&](std::u16string) { ++lines; });
  SearchCatalogForAny(file, {u"ａ", u"]\uFFFD"}, sink);
  EXPECT_EQ(lines, 2u);
}

// Debian's skkdic, where it is installed: the words of the office are there, and loading it
// costs little enough to be done for every search.
TEST(Romaji, Skkdic) {
  std::string problem;
  const std::optional<RomajiDictionary> skk =
      RomajiDictionary::Open(std::string(kSkkDictionaryPath), problem);
  if (!skk) GTEST_SKIP() << problem;
  EXPECT_GT(skk->size(), 100000u);
  auto has = [&](const char16_t* keyword, const char* word) {
    const RomajiWords words = FindRomajiWords(keyword, &*skk);
    return std::find(words.alternatives.begin(), words.alternatives.end(), U(word)) !=
           words.alternatives.end();
  };
  EXPECT_TRUE(has(u"gijiroku", "議事録"));
  EXPECT_TRUE(has(u"kyuka", "休暇"));
  EXPECT_TRUE(has(u"kaigi", "会議"));
  EXPECT_TRUE(has(u"shinsei", "申請"));
  EXPECT_TRUE(has(u"tokyo", "東京"));
  EXPECT_TRUE(has(u"to-kyo-", "東京"));
  EXPECT_TRUE(has(u"shinyou", "信用"));
  EXPECT_TRUE(has(u"seikyusho", "請求書"));
  EXPECT_FALSE(has(u"kaigi", "怪奇"));
  EXPECT_LE(FindRomajiWords(u"kyuuka", &*skk).alternatives.size(), kMaxRomajiAlternatives);
}

}  // namespace
}  // namespace quorvel
