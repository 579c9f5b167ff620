// The fast search and list, which work on the records' bytes through tables, against the plain
// path done character by character with ICU, line for line, on generated catalogs.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "tests/support/random_text.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;
using test::IcuDecodeCp932;
using test::TempFolder;

// Characters a catalog holds, as CP932 bytes: every width and case, kana of both kinds, plain,
// voiced and small, the voiced marks alone, the ideographic space, the CP932 halves of the
// twin characters, and bytes that are no CP932 at all.
const std::vector<std::string> kPieces = [] {
  std::vector<std::string> pieces;
  for (const char* text :
       {"a",  "B",  "z",  "Q",  "0",  " ",  "-",  "\\", "ａ", "Ｂ", "ｚ", "Ｑ", "０",
        "　", "ア", "ガ", "パ", "ヴ", "ｱ",  "ｶ",  "ﾞ",  "ﾟ",  "ー", "あ", "が", "か",
        "ぁ", "ァ", "ｧ",  "ゝ", "ヽ", "゛", "漢", "字", "表", "ソ", "Ａ", "ｂ", "Ω",
        "ω",  "Ж",  "ж",  "～", "∥",  "－", "―",  "￠", "￡", "￢", "￥", "~",  "〜"}) {
    try {
      pieces.push_back(Cp932(text));
    } catch (const std::exception&) {
      // Not in CP932 (〜): left out.
    }
  }
  for (const char* bad : {"\x80", "\xA0", "\xFD", "\x82\xFF", "\x85\x40", "\xFF", "\x81"}) {
    pieces.push_back(bad);
  }
  return pieces;
}();

// The same characters in UTF-8, with the JIS twins CP932 lacks, letters that others fold to
// (the kelvin sign, the long s, the capital sharp s), characters beyond the BMP without a case,
// and sequences that are no UTF-8: cut, overlong, a surrogate, a continuation byte alone.
const std::vector<std::string> kUtf8Pieces = [] {
  std::vector<std::string> pieces;
  for (const char* text :
       {"a",  "B",  "z",  "Q",  "0",  " ",  "-",  "\\", "ａ", "Ｂ", "ｚ", "Ｑ", "０",
        "　", "ア", "ガ", "パ", "ヴ", "ｱ",  "ｶ",  "ﾞ",  "ﾟ",  "ー", "あ", "が", "か",
        "ぁ", "ァ", "ｧ",  "ゝ", "ヽ", "゛", "漢", "字", "表", "ソ", "Ａ", "ｂ", "Ω",
        "ω",  "Ж",  "ж",  "～", "∥",  "－", "―",  "￠", "￡", "￢", "￥", "~",  "〜",
        "‖",  "−",  "—",  "¥",  "¢",  "K",  "ſ",  "ẞ",  "ß",  "𠮷", "😀"}) {
    pieces.push_back(text);
  }
  for (const char* bad :
       {"\x80", "\xBF", "\xC0\xAF", "\xE6\xBC", "\xED\xA0\x80", "\xF0\x9F", "\xFF"}) {
    pieces.push_back(bad);
  }
  return pieces;
}();

// A catalog's text in one encoding: its pieces, and how it spells a text of its characters.
struct Encoding {
  const std::vector<std::string>& pieces;
  std::string (*spell)(const char* text);
  const char* start;  // a byte order mark, or nothing
};

const Encoding kCp932{kPieces, [](const char* text) { return Cp932(text); }, ""};
const Encoding kUtf8{kUtf8Pieces, [](const char* text) { return std::string(text); },
                     "\xEF\xBB\xBF"};

std::string RandomText(std::mt19937& rng, int max_pieces, const Encoding& encoding = kCp932) {
  return test::RandomPieces(rng, encoding.pieces, max_pieces);
}

// A catalog of `count` records, one to a line, every item quoted; group codes come in runs and
// differ in case and spaces now and then. A lone lead byte may end an item: it must not take
// the closing quote with it, since the quote is no trail byte.
std::string RandomCatalog(std::mt19937& rng, int count, const Encoding& encoding = kCp932) {
  std::string catalog = encoding.start;
  std::string group = "1A";
  for (int i = 0; i < count; ++i) {
    const int roll = std::uniform_int_distribution<int>(0, 9)(rng);
    if (roll < 3) group = "1" + RandomText(rng, 4, encoding);
    if (roll == 3) group = " " + group + " ";
    if (roll == 4) group = encoding.spell("１ＡＢ");
    if (roll == 5) group = encoding.spell("１ａｂ");
    catalog += "\"" + group + "\",\"" + RandomText(rng, 4, encoding) + ".txt\",\"" +
               RandomText(rng, 12, encoding) + "\",\"" + RandomText(rng, 20, encoding) + "\"\r\n";
  }
  return catalog;
}

// The katakana of a hiragana, and the spacing voiced mark of a combining one, by ICU's names.
char16_t KatakanaByName(char16_t c) {
  char name[100];
  UErrorCode err = U_ZERO_ERROR;
  u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &err);
  std::string other = name;
  if (other.rfind("HIRAGANA ", 0) == 0) {
    other.replace(0, 8, "KATAKANA");
  } else if (other.rfind("COMBINING KATAKANA-HIRAGANA", 0) == 0) {
    other.erase(0, 10);
  } else {
    return c;
  }
  const UChar32 found = u_charFromName(U_UNICODE_CHAR_NAME, other.c_str(), &err);
  return U_SUCCESS(err) ? static_cast<char16_t>(found) : c;
}

char16_t PlainKatakana(char16_t c) {
  // ICU looks a name up slowly; each character is looked up once.
  static std::map<char16_t, char16_t> known;
  auto [at, added] = known.try_emplace(c, c);
  if (added) at->second = KatakanaByName(c);
  return at->second;
}

// The JIS halves of the twin characters and their CP932 halves.
char16_t PlainTwin(char16_t c) {
  static const std::pair<char16_t, char16_t> kTwins[] = {
      {u'〜', u'～'}, {u'‖', u'∥'}, {u'−', u'－'}, {u'—', u'―'}, {u'¥', u'\\'}};
  for (const auto& [jis, cp932] : kTwins) {
    if (c == jis) return cp932;
  }
  return c;
}

// The plain path: ICU decodes each record and folds each character.
std::u16string PlainFold(std::u16string_view text) {
  std::u16string kana;
  for (char16_t unit : text) kana.push_back(PlainKatakana(PlainTwin(unit)));
  std::u16string folded;
  for (char16_t unit : Narrow(kana)) {
    folded.push_back(static_cast<char16_t>(u_foldCase(PlainTwin(unit), U_FOLD_CASE_DEFAULT)));
  }
  return folded;
}

// Whether the folded keyword stands in the folded text other than just before a voiced mark
// when it ends in a kana.
bool PlainContains(const std::u16string& text, const std::u16string& key) {
  UErrorCode err = U_ZERO_ERROR;
  const bool kana = !key.empty() && uscript_getScript(key.back(), &err) == USCRIPT_KATAKANA;
  for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + 1)) {
    const size_t after = at + key.size();
    if (!kana || after == text.size() || (text[after] != u'ﾞ' && text[after] != u'ﾟ')) {
      return true;
    }
  }
  return false;
}

// ICU's decoder, of the file's encoding.
std::u16string IcuDecode(const RawRecord& raw, const std::string& item) {
  return raw.utf8 ? DecodeUtf8(item) : IcuDecodeCp932(item);
}

std::vector<CatalogRecord> PlainRecords(const std::string& path) {
  std::vector<CatalogRecord> records;
  CatalogReader reader(path);
  RawRecord raw;
  while (reader.NextRaw(raw)) {
    records.push_back({IcuDecode(raw, raw.GroupCode), IcuDecode(raw, raw.FileName),
                       IcuDecode(raw, raw.Title), IcuDecode(raw, raw.Remarks)});
  }
  return records;
}

std::vector<std::u16string> IcuSearch(const std::vector<CatalogRecord>& records,
                                      std::u16string_view keyword) {
  const std::u16string key = PlainFold(keyword);
  std::vector<std::u16string> lines;
  for (const CatalogRecord& r : records) {
    if (PlainContains(PlainFold(r.GroupCode + r.FileName + r.Title + r.Remarks), key)) {
      lines.push_back(ResultLine(r));
    }
  }
  return lines;
}

// The runs of the list compare group codes ignoring letter case alone, unlike the search.
std::u16string PlainCaseFold(std::u16string_view text) {
  std::u16string folded;
  for (char16_t unit : text) {
    folded.push_back(static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT)));
  }
  return folded;
}

std::vector<std::u16string> IcuList(const std::vector<CatalogRecord>& records) {
  std::vector<std::u16string> lines;
  std::u16string previous;
  for (const CatalogRecord& r : records) {
    const std::u16string key = PlainCaseFold(TrimSpaces(r.GroupCode));
    if (key != previous) lines.push_back(CatalogLine(r));
    previous = key;
  }
  return lines;
}

// The list, and the search for many keywords, of the fast path and the plain one, on the
// catalog of 400 records at `path`.
void ExpectSameLines(std::mt19937& rng, const std::string& path) {
  const std::vector<CatalogRecord> records = PlainRecords(path);
  ASSERT_EQ(records.size(), 400u);

  std::vector<std::u16string> listed;
  EachLine list([&](std::u16string line) { listed.push_back(line); });
  LoadCatalogList(OpenCatalogFile(path), list);
  EXPECT_EQ(listed, IcuList(records));

  // Keywords cut from the records themselves, in another case or width, and a few of each kind.
  std::vector<std::u16string> keywords = {
      u"a",      u"\uFF41", u"\u30AC",   u"\uFF76\uFF9E", u" ",  u"\u3000",
      u"\uFFFD", u"\u03C9", u"zz\u6F22", u"か",           u"が", u"ぁ",
      u"ｶ",      u"ゝ",     u"ゔ",       u"〜",           u"‖",  u"−",
      u"—",      u"¥",      u"¢"};
  for (int i = 0; i < 30; ++i) {
    const CatalogRecord& r = records[std::uniform_int_distribution<size_t>(0, 399)(rng)];
    const std::u16string joined = r.Title + r.Remarks;
    if (joined.empty()) continue;
    const size_t at = std::uniform_int_distribution<size_t>(0, joined.size() - 1)(rng);
    std::u16string keyword = joined.substr(at, 1 + i % 4);
    // Whole characters, as typed: no half of a surrogate pair at either end.
    if (U16_IS_LEAD(keyword.back())) keyword.pop_back();
    if (!keyword.empty() && U16_IS_TRAIL(keyword.front())) keyword.erase(0, 1);
    if (keyword.empty()) continue;
    if (i % 3 == 1) {
      for (char16_t& unit : keyword) unit = static_cast<char16_t>(u_toupper(unit));
    }
    if (i % 3 == 2) keyword = Narrow(keyword);
    keywords.push_back(keyword);
  }
  size_t with_hits = 0;
  for (const std::u16string& keyword : keywords) {
    std::vector<std::u16string> found;
    EachLine search([&](std::u16string line) { found.push_back(line); });
    SearchCatalog(OpenCatalogFile(path), keyword, search);
    EXPECT_EQ(found, IcuSearch(records, keyword)) << ToUtf8(keyword);
    with_hits += !found.empty();
  }
  // Most keywords find something, so the comparison is of lines and not of empty lists.
  EXPECT_GT(with_hits, keywords.size() / 2);
  EXPECT_GT(listed.size(), 50u);
}

class FastPath : public testing::TestWithParam<int> {};

TEST_P(FastPath, SameLinesAsThePlainPath) {
  std::mt19937 rng(GetParam());
  TempFolder folder;
  ExpectSameLines(rng, folder.Write("c.csv", RandomCatalog(rng, 400)));
}

INSTANTIATE_TEST_SUITE_P(Catalogs, FastPath, testing::Range(1, 9));

// The same in UTF-8, with a byte order mark; and without one where every sequence is UTF-8, so
// that the file is told UTF-8 by its bytes.
TEST_P(FastPath, SameLinesAsThePlainPathInUtf8) {
  std::mt19937 rng(GetParam());
  TempFolder folder;
  const bool marked = GetParam() % 2 == 1;
  std::vector<std::string> pieces = kUtf8Pieces;
  if (!marked) std::erase_if(pieces, [](const std::string& p) { return !IsUtf8Text(p + "漢"); });
  const Encoding encoding{pieces, kUtf8.spell, marked ? kUtf8.start : ""};
  const std::string path = folder.Write("c.csv", RandomCatalog(rng, 400, encoding));
  ASSERT_TRUE(OpenCatalogFile(path).utf8);
  ExpectSameLines(rng, path);
}

// The search forms the fast path takes from its byte tables are the forms of the decoded text,
// for every CP932 byte and pair, alone and after a character.
TEST(FastPath, ByteFormsAreTheFormsOfTheDecodedText) {
  for (int b = 0; b < 256; ++b) {
    for (int t = -1; t < 256; ++t) {
      std::string bytes(1, static_cast<char>(b));
      if (t >= 0) bytes += static_cast<char>(t);
      std::string fast;
      AppendSearchForm(bytes, fast);
      ASSERT_EQ(fast, SearchForm(DecodeCp932(bytes))) << "bytes " << b << " " << t;
    }
  }
}

// The UTF-8 search forms are those of the decoded text for every character of the BMP.
TEST(FastPath, Utf8FormsAreTheFormsOfTheDecodedText) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string bytes = ToUtf8(std::u16string(1, static_cast<char16_t>(c)));
    std::string fast(SearchFormRoom(bytes.size()), '\0');
    fast.resize(static_cast<size_t>(WriteSearchFormUtf8(bytes, fast.data()) - fast.data()));
    ASSERT_EQ(fast, SearchForm(DecodeUtf8(bytes))) << "U+" << std::hex << static_cast<uint32_t>(c);
    // The plain fold of the test agrees, so that the table test above compares like with like.
    ASSERT_EQ(DecodeUtf8(fast), PlainFold(DecodeUtf8(bytes)))
        << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

// The search works in batches of records; the lines of the records before a cut end of file
// still come out before the failure, also when the cut falls in a later batch.
TEST(FastPath, LinesBeforeACutEndAcrossBatches) {
  std::string catalog;
  for (int i = 0; i < 1500; ++i) catalog += "1A,f.txt,hit,r\r\n";
  catalog += "2B,f.txt,hit\r\n";
  TempFolder folder;
  const std::string path = folder.Write("c.csv", catalog);
  size_t lines = 0;
  EachLine count([&](std::u16string) { ++lines; });
  EXPECT_THROW(SearchCatalog(OpenCatalogFile(path), u"hit", count), CatalogError);
  EXPECT_EQ(lines, 1500u);
}

}  // namespace
}  // namespace quorvel
