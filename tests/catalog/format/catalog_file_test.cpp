// Which catalogs without a byte order mark are read as UTF-8: only those valid UTF-8 to the
// last byte that hold something beyond ASCII.
#include "catalog/format/catalog_file.h"

#include <gtest/gtest.h>

#include "catalog/format/catalog_reader.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;

struct DetectCase : test::NamedCase<DetectCase> {
  std::string bytes;  // the catalog: one record
  bool utf8;
  std::u16string title;  // the title as read
};

class Detection : public testing::TestWithParam<DetectCase> {};

TEST_P(Detection, ReadsTheRecordInTheRightEncoding) {
  const DetectCase& c = GetParam();
  TempFolder folder;
  CatalogReader reader(folder.Write("c.csv", c.bytes));
  RawRecord raw;
  ASSERT_TRUE(reader.NextRaw(raw));
  EXPECT_EQ(raw.utf8, c.utf8);
  CatalogRecord record;
  DecodeRecord(raw, record);
  EXPECT_EQ(record.Title, c.title);
  EXPECT_EQ(IsUtf8Text(c.bytes), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Detection,
    testing::Values(
        DetectCase{"Utf8WithoutByteOrderMark", "1A,a.txt,休暇の申請,備考\n", true, u"休暇の申請"},
        DetectCase{"Utf8FourByteCharacter", "1A,a.txt,\xF0\xA0\xAE\xB7野家,r\n", true, u"𠮷野家"},
        // ﾃｽ is C3 BD in CP932, a valid UTF-8 pair (ý); the kanji after it are not UTF-8.
        DetectCase{"Cp932PartlyValidUtf8", "1A,a.txt,\xC3\xBD\xC4 \x8a\xbf\x8e\x9a,r\n", false,
                   u"ﾃｽﾄ 漢字"},
        DetectCase{"Cp932OnlyAsValidUtf8Start", "1A,a.txt,\xC3\xBD,\x8a\xbf\r\n", false, u"ﾃｽ"},
        DetectCase{"PureAscii", "1A,a.txt,plain title,r\r\n", false, u"plain title"},
        // U+6687 cut after its first two bytes at the very end.
        DetectCase{"Utf8WithInvalidLastByte", "1A,a.txt,\xE4\xBC\x91,r\xE6\x9A", false,
                   u"\u83A8\uFFFD"},  // CP932: the pair E4 BC, and 91 a lead byte alone
        DetectCase{"OverlongSlash", "1A,a.txt,\xC0\xAF,\xE4\xBC\x91\n", false, u"ﾀｯ"},
        DetectCase{"Surrogate", "1A,a.txt,\xED\xA0\x80,\xE4\xBC\x91\n", false, u"\u605D\uFFFD"},
        // Regression: half-width katakana alone whose pairs are valid UTF-8 (ﾍｱ is CD B1, ͱ)
        // was read as UTF-8.
        DetectCase{"Cp932KatakanaPairsOnly", "1A,a.txt,\xCD\xB1\xCF\xBD\xD2\xB0,r\n", false,
                   u"ﾍｱﾏｽﾒｰ"},
        DetectCase{"KatakanaPairsAndOneUtf8Kanji", "1A,a.txt,\xCD\xB1,\xE4\xBC\x91\n", true,
                   u"\u0371"},
        // A pair that CP932 cannot read as two katakana is UTF-8's alone (ß, C3 9F); café's
        // é (C3 A9) is ﾃｩ to CP932, and tells nothing.
        DetectCase{"TwoByteUtf8BeyondKatakana",
                   "1A,a.txt,stra\xC3\x9F"
                   "e,r\n",
                   true, u"stra\u00DFe"},
        DetectCase{"LatinPairsThatAreKatakana", "1A,a.txt,caf\xC3\xA9,r\n", false, u"cafﾃｩ"}),
    test::CaseName());

// A character may be cut by the chunks the file is read in; it is whole in the file.
TEST(Detection, CharacterAcrossTheReadChunks) {
  for (size_t pad : {262140u, 262141u, 262142u, 262143u, 262144u}) {
    const std::string bytes = "1A,a.txt," + std::string(pad - 9, 'x') + "休,r\n";
    TempFolder folder;
    CatalogReader reader(folder.Write("c.csv", bytes));
    RawRecord raw;
    ASSERT_TRUE(reader.NextRaw(raw));
    EXPECT_TRUE(raw.utf8) << pad;
  }
}

}  // namespace
}  // namespace quorvel
