// The raw-byte prefilter never drops a record the plain search finds: on a catalog with a
// record for every CP932 character, the search with the prefilter hands on exactly the lines
// of the plain test, for keywords in every form a character takes (case, width, kana, the
// twin characters, duplicates in the extension rows) and for keyword bytes that also stand as
// trail bytes.
#include "catalog/search/prefilter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/search/search.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "tests/support/plain_scan.h"
#include "tests/support/random_text.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::IcuDecodeCp932;
using test::TempFolder;
using test::U;

bool OneCharacter(std::string_view bytes) {
  const std::u16string text = IcuDecodeCp932(bytes);
  return text.size() == 1 && text[0] != u'\uFFFD';
}

// A record for each character CP932 has, alone in its title, and a few texts of several
// characters. The other items hold nothing a keyword below looks for, so that a record the
// prefilter drops cannot be found through them. The quote and the line ends, which would
// change the record, are left out.
std::string EveryCharacter() {
  std::vector<std::string> characters;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    if (b == '"' || b == '\r' || b == '\n' || !OneCharacter(one)) continue;
    characters.push_back(one);
  }
  for (int lead = 0x81; lead < 0x100; ++lead) {
    if (OneCharacter(std::string(1, static_cast<char>(lead)))) continue;
    for (int trail = 0x40; trail < 0x100; ++trail) {
      const std::string two = {static_cast<char>(lead), static_cast<char>(trail)};
      if (OneCharacter(two)) characters.push_back(two);
    }
  }
  for (const char* text : {"ｶﾞ", "ｶﾞｲ", "ガイ", "がい", "ａb", "Ａｂ", "aＢ", "xy", "漢字", "表\\",
                           "ab", "file", "ＦｉＬｅ"}) {
    characters.push_back(test::Cp932(text));
  }
  std::string catalog;
  for (const std::string& ch : characters) catalog += "9,_,\"" + ch + "\",\r\n";
  // Keywords that run from the title on into the remarks.
  for (const char* title_and_remarks :
       {"\"xa\",b", "\"x\x82\x81\",B", "a,\x82\x82", "\"fi\",le", "f,\"  ile\"", "\"表\",\\"}) {
    catalog += std::string("9,_,") + title_and_remarks + "\r\n";
  }
  return catalog;
}

class PrefilterTable : public testing::TestWithParam<const char*> {};

// The parallel search of the catalog at `path`, with its prefilter, finds what the reader's
// plain search finds, in chunks of every size and of a hundred bytes.
void ExpectTheReaderSearch(const std::string& path, const std::u16string& keyword) {
  const test::Events plain = test::ReaderSearch(path, keyword);
  for (size_t chunk : {0, 100}) {
    ScanOptions options;
    options.threads = 4;
    options.chunk_bytes = chunk;
    EXPECT_EQ(test::ParallelSearch(path, keyword, options), plain) << "chunk " << chunk;
  }
}

TEST_P(PrefilterTable, DropsNoRecordTheReaderSearchFinds) {
  static TempFolder folder;
  static const std::string path = folder.Write("c.csv", EveryCharacter());
  ExpectTheReaderSearch(path, U(GetParam()));
}

// The same in UTF-8: a record for every character of the BMP, and a few beyond it, alone in its
// title, with a byte order mark; sequences that are no UTF-8 stand for U+FFFD.
std::string EveryUtf8Character() {
  std::string catalog = "\xEF\xBB\xBF";
  auto add = [&](std::string_view title) { catalog += "9,_,\"" + std::string(title) + "\",\r\n"; };
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c == '"' || c == '\r' || c == '\n' || (c >= 0xD800 && c < 0xE000)) continue;
    add(ToUtf8(std::u16string(1, static_cast<char16_t>(c))));
  }
  for (const char* text :
       {"𠮷", "😀", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xFF", "\xC0\xAF", "\xE6\xBC",
        "\xED\xA0\x80", "ｶﾞｲ", "ガイ", "ａb", "Ａｂ", "aＢ", "漢字", "file", "ＦｉＬｅ"}) {
    add(text);
  }
  for (const char* title_and_remarks :
       {"\"xa\",b", "\"xａ\",B", "a,ｂ", "\"fi\",le", "f,\"  ile\"", "\"表\",\\"}) {
    catalog += std::string("9,_,") + title_and_remarks + "\r\n";
  }
  return catalog;
}

TEST_P(PrefilterTable, DropsNoRecordTheReaderSearchFindsInUtf8) {
  static TempFolder folder;
  static const std::string path = folder.Write("u.csv", EveryUtf8Character());
  ExpectTheReaderSearch(path, U(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, PrefilterTable,
    testing::Values(
        // letters in both cases and widths
        "a", "A", "\uFF41", "\uFF21", "ab", "\uFF41B", "x\uFF41", "Ω", "ω", "Ж",
        // kana in both widths, voiced and not, and the voiced mark alone
        "ア", "ｱ", "あ", "ガ", "ｶﾞ", "ｶ", "が", "ﾞ", "゛", "ヴ", "ゔ", "ァ", "ー", "ｰ",
        // the twin characters and their CP932 forms
        "〜", "～", "‖", "∥", "−", "－", "—", "―", "¢", "￠", "£", "￡", "¬", "￢", "¥",
        // keyword bytes that are also trail bytes: the backslash in 表 and ソ, @ and `
        "\\", "@", "`", "表", "ソ", "~", "|",
        // characters with a duplicate in the extension rows, kanji, spaces, digits
        "ⅰ", "∵", "髙", "纊", "鬱", " ", "　", "0", "０", "xy", "漢字", "\uFFFD", ",", "ｶﾞｲ",
        "がい", "表\\",
        // two neighbours scanned for together, in both widths and across two items
        "file", "ＦＩＬＥ", "fi", "le", "ab", "aB", "ａｂ", "Ａb", "xa", "a b",
        // letters that other characters fold to, and characters CP932 lacks
        "k", "s", "ß", "ⱥ", "ü", "𠮷", "\U00010428"));

// The common keywords are the ones worth filtering: the table above must see the filter at
// work, not a filter that lets everything through.
TEST(Prefilter, ScansForCommonKeywords) {
  for (const char* keyword : {"a", "ア", "表", "\\", "file", "～"}) {
    EXPECT_TRUE(Prefilter(SearchForm(U(keyword))).active()) << keyword;
  }
  // A keyword of letters is scanned for two at a time; a match may then run on from one item
  // into the next.
  EXPECT_TRUE(Prefilter(SearchForm(u"file")).MayRunOn("xf"));
  EXPECT_FALSE(Prefilter(SearchForm(u"file")).MayRunOn("xe"));
  // The voiced mark is in every voiced kana: too many sequences to scan for.
  EXPECT_FALSE(Prefilter(SearchForm(U("ﾞ"))).active());
  // And in UTF-8, where the kelvin sign folds to k too.
  for (const char* keyword : {"a", "k", "ア", "表", "\\", "file", "～", "存在"}) {
    EXPECT_TRUE(Prefilter(SearchForm(U(keyword)), true).active()) << keyword;
  }
  EXPECT_TRUE(Prefilter(SearchForm(u"file"), true).MayRunOn("x\xEF\xBD\x86"));
  EXPECT_FALSE(Prefilter(SearchForm(U("ﾞ")), true).active());
}

// In UTF-8 the scan looks for whole characters of up to three bytes: every case and width of
// "fi" and of 表, and nothing else, also past the first 16 bytes.
TEST(Prefilter, FindsUtf8CharactersOfThreeBytes) {
  const std::string bytes = "fi Fi fI f\xEF\xBD\x89 ｆ Ｆ fx 表 \xE8\xA1 表";
  std::vector<uint32_t> at;
  Prefilter(SearchForm(u"file"), true).Find(bytes, at);
  std::vector<uint32_t> expected;
  for (const char* found : {"fi ", "Fi ", "fI ", "f\xEF", "ｆ", "Ｆ"}) {
    const size_t from = expected.empty() ? 0 : expected.back() + 1;
    expected.push_back(static_cast<uint32_t>(bytes.find(found, from)));
  }
  EXPECT_EQ(at, expected);
  at.clear();
  Prefilter(SearchForm(U("表")), true).Find(bytes, at);
  EXPECT_EQ(at, (std::vector<uint32_t>{static_cast<uint32_t>(bytes.find("表")),
                                       static_cast<uint32_t>(bytes.rfind("表"))}));
}

// A candidate is a place to look, not a match: the backslash is found inside 表 too, where
// the search of the folded record must reject it.
TEST(Prefilter, FindsBytesOnTrailBytesToo) {
  std::vector<uint32_t> at;
  Prefilter(SearchForm(u"\\")).Find("\x95\x5C\\", at);
  EXPECT_EQ(at, (std::vector<uint32_t>{1, 2}));
}

// Where a record is to be looked at, an offset on a pair's trail byte is no place: the lead
// bytes before it pair up two by two, so the backslash in 表, and 存's bytes after the lead byte
// of 芋, are dropped, while 存 after two lead bytes stays. Where the lead bytes reach back to
// the start, the bytes before may pair them otherwise, and the offset stays too.
TEST(Prefilter, FindsCharactersNotTrailBytes) {
  struct Case {
    const char16_t* keyword;
    std::string bytes;
    std::vector<uint32_t> at;
  };
  const std::string son = test::Cp932("存");
  const Case cases[] = {
      {u"\\", "x\x95\x5C\\", {3}},      {u"\\", "a\x95\x5C", {}},        {u"\\", "\x95\x5C", {1}},
      {u"存", "x\x88" + son, {}},       {u"存", "x\x88\x88" + son, {3}}, {u"存", "\x88" + son, {1}},
      {u"存", son + "," + son, {0, 3}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<uint32_t> at;
    Prefilter(SearchForm(c.keyword)).FindCharacters(c.bytes, at);
    EXPECT_EQ(at, c.at) << "case " << i;
    // In UTF-8 every sequence found begins a character.
    std::vector<uint32_t> all, characters;
    const Prefilter utf8(SearchForm(c.keyword), true);
    utf8.Find(c.bytes, all);
    utf8.FindCharacters(c.bytes, characters);
    EXPECT_EQ(characters, all);
  }
  // Runs of lead bytes, each byte of which may be an offset: each offset is judged by the whole
  // run before it, counted back byte by byte here.
  const Prefilter equals(SearchForm(u"＝"));  // "\x81\x81", and "=" alone
  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = test::RandomPieces(rng, {"\x81", "\x81\x81", "\x88", "a", "="}, 40);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<uint32_t> all, want, got;
    equals.Find(text, all);
    for (const uint32_t at : all) {
      size_t leads = 0;
      while (leads < at && (p[at - 1 - leads] == 0x81 || p[at - 1 - leads] == 0x88)) ++leads;
      // "=" is no trail byte: it stands alone after any lead byte.
      if (leads == at || leads % 2 == 0 || p[at] == '=') want.push_back(at);
    }
    equals.FindCharacters(text, got);
    ASSERT_EQ(got, want) << text;
  }
}

// The scan compares a letter in both cases at once: it still finds every case and width of
// both letters of "fi" (the second one's full-width forms by their lead byte), and nothing
// else, also past the first 16 bytes.
TEST(Prefilter, FindsLettersInBothCasesAtOnce) {
  const std::string bytes =
      "fi Fi fI FI f\x82\x89 F\x82\x68 fx Gi fj \x82\x86 \x82\x65 \x82\x66 fi";
  std::vector<uint32_t> at;
  Prefilter(SearchForm(u"file")).Find(bytes, at);
  std::vector<uint32_t> expected;
  for (const char* found :
       {"fi ", "Fi ", "fI ", "FI ", "f\x82\x89 ", "F\x82\x68 ", "\x82\x86 ", "\x82\x65 ", "fi"}) {
    const size_t from = expected.empty() ? 0 : expected.back() + 1;
    expected.push_back(static_cast<uint32_t>(bytes.find(found, from)));
  }
  EXPECT_EQ(at, expected);
}

// The scan of long texts, in each width of blocks the machine has, finds what the scan of each
// place alone finds: a candidate at each place where a pattern's bytes begin, in order, in CP932
// and in UTF-8, with patterns of one, two and three bytes, across every block edge.
TEST(Prefilter, LongTextsFindWhatEachPlaceFinds) {
  std::mt19937 rng(3);
  const std::vector<std::string> pieces = {
      "a",  "A",  "f",  "i",    "I",  "x",    "\x82\x81", "\x82\x89",          "ａ",
      "ｆ", "Ｉ", "表", "\x95", "\\", "存在", "\xEF",     test::Cp932("存在"), test::Cp932("表")};
  std::string bytes;
  while (bytes.size() < 5000) {
    bytes += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
  }
  for (bool utf8 : {false, true}) {
    for (const char* keyword : {"a", "file", "表", "存在", "\\"}) {
      const Prefilter prefilter(SearchForm(U(keyword)), utf8);
      ASSERT_TRUE(prefilter.active()) << keyword;
      for (size_t start : {0, 1, 7, 31}) {
        const std::string_view text = std::string_view(bytes).substr(start);
        std::vector<uint32_t> expected, one;
        for (size_t i = 0; i < text.size(); ++i) {
          one.clear();
          prefilter.Find(text.substr(i, 3), one);
          if (!one.empty() && one[0] == 0) expected.push_back(static_cast<uint32_t>(i));
        }
        for (size_t widest = 16; widest <= Prefilter::WidestScan(); widest *= 2) {
          std::vector<uint32_t> at;
          prefilter.Find(text, at, widest);
          EXPECT_EQ(at, expected) << keyword << (utf8 ? " in UTF-8" : " in CP932") << ", from "
                                  << start << " in blocks of " << widest;
          EXPECT_GT(at.size(), 20u) << keyword << (utf8 ? " in UTF-8" : " in CP932");
        }
      }
    }
  }
}

// Which keywords a candidate decides alone: one character, every form of which is one whole
// character of CP932. The table test above runs both kinds; the next test the ones that decide.
TEST(Prefilter, DecidesAloneForOneCharacter) {
  for (const char* keyword : {"a", "Ａ", "0", "\\", "@", "鬱", "表"}) {
    EXPECT_TRUE(Prefilter(SearchForm(U(keyword))).decides()) << keyword;
  }
  // Two characters, or a character that stands in the form of another one (ｶ in ガ's ｶﾞ).
  for (const char* keyword : {"ab", "file", "ｶ", "ﾞ"}) {
    EXPECT_FALSE(Prefilter(SearchForm(U(keyword))).decides()) << keyword;
  }
  // In UTF-8 alike; every UTF-8 character is whole wherever it begins.
  for (const char* keyword : {"a", "Ａ", "k", "\\", "鬱", "表"}) {
    EXPECT_TRUE(Prefilter(SearchForm(U(keyword)), true).decides()) << keyword;
  }
  for (const char* keyword : {"ab", "file", "ｶ", "ﾞ", "\uFFFD", "𠮷"}) {
    EXPECT_FALSE(Prefilter(SearchForm(U(keyword)), true).decides()) << keyword;
  }
}

// Where a candidate decides alone, whether it begins a character is told from the lead bytes
// before it, which pair up two by two: a keyword byte after an odd number of them is a trail
// byte, after an even number a character of its own; a lead byte before a byte that ends no
// pair, or at the end of an item, stands alone. Items of such bytes, against the plain search,
// with chunks that cut records so that some are not looked for in the chunk's bytes.
TEST(Prefilter, DecidesAloneAfterRunsOfLeadBytes) {
  const std::vector<std::string> pieces = {
      "a",    "A",    "@",    "\\",       "0",        "\x81",     "\x88",
      "\x9F", "\xE0", "\xFC", "\x82\x81", "\x82\x60", "\x88\x9F", "\x9F\x61",
      "\xFF", "\xA0", "\x80", "\xFD",     "\xB1",     "\x85\x40", " "};
  std::mt19937 rng(5);
  auto text = [&] {
    std::string t;
    for (int n = std::uniform_int_distribution<int>(0, 7)(rng); n > 0; --n) {
      t += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
    }
    return t;
  };
  std::string catalog;
  for (int i = 0; i < 300; ++i) {
    catalog += "\"1" + text() + "\",\"" + text() + "\",\"" + text() + "\",\"" + text() + "\"\r\n";
  }
  TempFolder folder;
  const std::string path = folder.Write("c.csv", catalog);
  for (const char* keyword : {"a", "ａ", "@", "\\", "0", "亜"}) {
    const test::Events plain = test::ReaderSearch(path, U(keyword));
    EXPECT_GT(plain.size(), 10u) << keyword;
    for (size_t chunk : {0, 7, 100}) {
      ScanOptions options;
      options.threads = 3;
      options.chunk_bytes = chunk;
      EXPECT_EQ(test::ParallelSearch(path, U(keyword), options), plain)
          << keyword << ", chunk " << chunk;
      EXPECT_EQ(test::ParallelSearch(path, U(keyword), options, test::Output::kText),
                test::AsText(plain))
          << keyword << ", chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace quorvel
