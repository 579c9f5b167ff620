// Text services: the CP932 codec against ICU itself, widths, trimming, substrings, narrowing
// and caseless comparison.
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <optional>
#include <vector>

#include "catalog/text/char_facts.h"
#include "tests/support/named_case.h"
#include "tests/support/random_text.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::IcuDecodeCp932;
using test::U;

TEST(Cp932, MicrosoftTableForWaveDashAndBackslash) {
  EXPECT_EQ(DecodeCp932("\x81\x60"), u"\uFF5E");
  EXPECT_EQ(DecodeCp932("\x5C"), u"\\");
  // 0x5C as the second byte of a pair is part of the character, not a backslash.
  EXPECT_EQ(DecodeCp932("\x95\x5C\x83\x5C"), U("表ソ"));
  // ICU swaps these three control bytes; Microsoft's table maps each to itself.
  EXPECT_EQ(DecodeCp932("\x1A\x1C\x7F"), u"\x1A\x1C\x7F");
  EXPECT_EQ(test::Cp932("\x1A\x1C\x7F"), "\x1A\x1C\x7F");
}

// The decoding table is built from ICU once; it must agree with ICU on every byte and pair,
// also when a pair is followed by more text.
TEST(Cp932, TableAgreesWithIcuOnEveryByteAndPair) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    ASSERT_EQ(DecodeCp932(one + "A"), IcuDecodeCp932(one + "A")) << "byte " << b;
    ASSERT_EQ(DecodeCp932(one), IcuDecodeCp932(one)) << "byte " << b;
    for (int t = 0; t < 256; ++t) {
      std::string two = one + static_cast<char>(t) + "z";
      ASSERT_EQ(DecodeCp932(two), IcuDecodeCp932(two)) << "bytes " << b << " " << t;
    }
  }
}

// The tables are made from facts that ICU gave when the program was built; the ICU the program
// runs with must say the same, down to the last entry (a build against another ICU, or a fault
// in writing the facts out, would change the mapping unseen).
TEST(CharFacts, BuiltInFactsAreWhatIcuSaysNow) {
  const CharFacts built = BuiltInCharFacts();
  const CharFacts icu = AskIcu();
  EXPECT_EQ(built.lead, icu.lead);
  EXPECT_EQ(built.single, icu.single);
  EXPECT_EQ(built.pairs, icu.pairs);
  EXPECT_EQ(built.encoded, icu.encoded);
  EXPECT_EQ(built.dropped, icu.dropped);
  EXPECT_EQ(built.wide, icu.wide);
  EXPECT_EQ(built.narrow, icu.narrow);
  EXPECT_EQ(built.folds, icu.folds);
  // Facts that hold whatever ICU's version: what the tables are indexed by.
  EXPECT_EQ(built.pairs.size(), 256 * std::count(built.lead.begin(), built.lead.end(), true));
  EXPECT_GT(built.encoded.size(), 7000u);
}

struct DecodeCase : test::NamedCase<DecodeCase> {
  std::string bytes;
  std::u16string expected;
};

class Cp932Invalid : public testing::TestWithParam<DecodeCase> {};

TEST_P(Cp932Invalid, EachBadByteBecomesOneReplacement) {
  EXPECT_EQ(DecodeCp932(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp932Invalid,
    testing::Values(DecodeCase{"LeadAtEnd", "AB\x82", u"AB\uFFFD"},
                    DecodeCase{"LeadBeforeNonTrail", "\x82\x20x", u"\uFFFD x"},
                    DecodeCase{"LeadBeforeBadTrail", "\x82\xFF\x82\xA0", u"\uFFFD\uFFFD\u3042"},
                    DecodeCase{"Byte80", "a\x80z", u"a\uFFFDz"},
                    DecodeCase{"ByteA0", "a\xA0z", u"a\uFFFDz"},
                    DecodeCase{"BytesFDtoFF", "\xFD\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"Nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    test::CaseName());

size_t Replacements(std::u16string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), u'\uFFFD'));
}

// The check of a catalog names the bytes the window shows as U+FFFD: exactly those, on every
// byte and pair.
TEST(Cp932, InvalidBytesAreTheOnesTheDecoderReplaces) {
  for (int b = 0; b < 256; ++b) {
    for (int t = 0; t < 256; ++t) {
      const std::string bytes = {static_cast<char>(b), static_cast<char>(t), 'z'};
      ASSERT_EQ(InvalidCp932Bytes(bytes).size(), Replacements(DecodeCp932(bytes)))
          << "bytes " << b << " " << t;
    }
  }
  EXPECT_EQ(InvalidCp932Bytes("AB\x82"), (std::vector<size_t>{2}));
  EXPECT_EQ(InvalidCp932Bytes("\x82\xFF\x82\xA0"), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(InvalidCp932Bytes("a\x80\x95\x5C\xFD"), (std::vector<size_t>{1, 4}));
  EXPECT_EQ(InvalidCp932Bytes("\x82\xA0,\x81,"), (std::vector<size_t>{3}));
}

TEST(Utf8, InvalidBytesAreTheOnesTheDecoderReplaces) {
  for (const std::string bytes :
       {"a\xFF"
        "b",
        "\xE3\x81", "\xED\xA0\x80", "\xC0\xAF", "\xF0\x9F\x98\x80\x80", "ok 案内"}) {
    EXPECT_EQ(InvalidUtf8Bytes(bytes).size(), Replacements(DecodeUtf8(bytes))) << bytes;
  }
  EXPECT_EQ(InvalidUtf8Bytes("a\xFF"
                             "b\xE3\x81"),
            (std::vector<size_t>{1, 3}));
  EXPECT_TRUE(InvalidUtf8Bytes("校内図😀").empty());
}

// Bytes cut where the whole prefix ends, piece after piece, find the same bad bytes as the whole:
// what the check relies on to read a line of any length in pieces.
TEST(WholePrefix, PiecesDecodeAsTheWholeDoes) {
  std::mt19937 rng(20261220);
  std::vector<std::string> pieces = test::Cp932EdgePieces();
  for (const char* utf8 : {"\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE3\x81",
                           "\xED\xA0\x80", "\xC0\xAF", "\x80", "\xFF"}) {
    pieces.push_back(utf8);
  }
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = test::RandomPieces(rng, pieces, 40);
    for (const bool utf8 : {false, true}) {
      auto invalid = [utf8](std::string_view b) {
        return utf8 ? InvalidUtf8Bytes(b) : InvalidCp932Bytes(b);
      };
      std::vector<size_t> found;
      std::string held;
      size_t checked = 0;
      std::uniform_int_distribution<size_t> step(1, 7);
      for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(step(rng), bytes.size() - at);
        held.append(bytes, at, n);
        at += n;
        const size_t piece = utf8 ? WholeUtf8Prefix(held) : WholeCp932Prefix(held);
        for (size_t bad : invalid(std::string_view(held).substr(0, piece))) {
          found.push_back(checked + bad);
        }
        checked += piece;
        held.erase(0, piece);
      }
      for (size_t bad : invalid(held)) found.push_back(checked + bad);
      ASSERT_EQ(found, invalid(bytes)) << (utf8 ? "UTF-8" : "CP932") << " round " << round;
    }
  }
}

// What --make-catalog writes in CP932 must read back as the very name of the file.
TEST(Cp932, EncodeRoundTripsEveryCharacterItHolds) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    const std::u16string one(1, static_cast<char16_t>(c));
    const std::optional<std::string> bytes = EncodeCp932(one);
    ASSERT_EQ(bytes.has_value(), InCp932(c)) << std::hex << static_cast<uint32_t>(c);
    if (bytes) {
      ASSERT_EQ(DecodeCp932(*bytes), one) << std::hex << static_cast<uint32_t>(c);
    }
  }
  // Every character a valid byte or pair decodes to is held.
  for (int b = 0; b < 256; ++b) {
    for (int t = 0; t < 256; ++t) {
      const std::u16string text =
          DecodeCp932(std::string{static_cast<char>(b), static_cast<char>(t)});
      for (char16_t c : text) {
        if (c != u'\uFFFD') {
          ASSERT_TRUE(InCp932(c)) << std::hex << static_cast<uint32_t>(c);
        }
      }
    }
  }
  EXPECT_EQ(EncodeCp932(U("表～\\ｱ")), "\x95\x5C\x81\x60\x5C\xB1");
  EXPECT_EQ(EncodeCp932(U("〜")), std::nullopt);  // U+301C: CP932's wave dash is U+FF5E
  EXPECT_EQ(EncodeCp932(U("a😀")), std::nullopt);
  EXPECT_EQ(CharsNotInCp932(U("a〜b😀〜～")), U("〜😀"));
  EXPECT_FALSE(InCp932(U'é'));
  EXPECT_FALSE(InCp932(0x1F600));
}

TEST(CharWidth, DoubleByteCharactersAreTwo) {
  struct {
    char32_t ch;
    int width;
  } cases[] = {
      {U'A', 1},
      {U'~', 1},
      {U'\\', 1},
      {0xFF71, 1} /* ｱ */,
      {0xFF9E, 1} /* ﾞ */,
      {0x6F22, 2} /* 漢 */,
      {0x3042, 2} /* あ */,
      {0x30A2, 2} /* ア */,
      {0xFF21, 2} /* Ａ */,
      {0xFF10, 2} /* ０ */,
      {0x3000, 2},
      {0xFF5E, 2} /* ～ */,
      // Characters CP932 cannot represent count one column, or two where they are East Asian
      // Wide or Fullwidth.
      {0x00E9, 1} /* é */,
      {0x00A5, 1} /* ¥ */,
      {0xFFFD, 1},
      {0x0301, 1} /* combining acute */,
      {0xFF64, 1} /* ､ is in CP932 */,
      {0x1F600, 2} /* emoji */,
      {0x20BB7, 2} /* 𠮷 */,
      {0xD55C, 2} /* 한 */,
      {0x301C, 2} /* 〜 */,
      {0x3094, 2} /* ゔ */,
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharWidth(c.ch), c.width) << std::hex << static_cast<uint32_t>(c.ch);
}

// A CP932 catalog's lines keep their widths: every character CP932 decodes to counts its bytes.
TEST(CharWidth, EveryCp932CharacterCountsItsBytes) {
  for (int b = 0; b < 256; ++b) {
    for (int t = -1; t < 256; ++t) {
      std::string bytes(1, static_cast<char>(b));
      if (t >= 0) bytes += static_cast<char>(t);
      const std::u16string text = DecodeCp932(bytes);
      if (text.size() != 1 || text[0] == 0xFFFD) continue;
      ASSERT_EQ(CharWidth(text[0]), static_cast<int>(bytes.size())) << b << " " << t;
    }
  }
}

TEST(AnsiWidth, CountsCp932Bytes) {
  EXPECT_EQ(AnsiWidth(u""), 0);
  EXPECT_EQ(AnsiWidth(U("ABC漢字ｱｲｳ")), 3 + 4 + 3);
  EXPECT_EQ(AnsiWidth(U("é😀")), 3);  // characters CP932 lacks by their East Asian Width
  EXPECT_EQ(AnsiWidth(DecodeCp932("\x88\xc4\x93\xe0\\a")), 6);
}

TEST(TrimSpaces, OnlyOrdinarySpacesAtTheEnds) {
  EXPECT_EQ(TrimSpaces(u"  a b  "), u"a b");
  EXPECT_EQ(TrimSpaces(u"   "), u"");
  EXPECT_EQ(TrimSpaces(u""), u"");
  EXPECT_EQ(TrimSpaces(u"\u3000a\t"), u"\u3000a\t");
}

TEST(MidChars, CountsCharactersFromOne) {
  EXPECT_EQ(MidChars(u"A", 2, 10), u"");
  EXPECT_EQ(MidChars(u"*ABCDEFGHIJKLM", 2, 10), u"ABCDEFGHIJ");
  EXPECT_EQ(MidChars(u"1Guide", 2, 10), u"Guide");
  EXPECT_EQ(MidChars(U("1案内"), 2, 10), U("案内"));
  EXPECT_EQ(MidChars(u"", 2, 10), u"");
  // A supplementary character is one character.
  EXPECT_EQ(MidChars(U("x😀yz"), 2, 2), U("😀y"));
  EXPECT_EQ(CharCount(U("x😀yz")), 4);
  EXPECT_EQ(CharCount(U("Minutes2024")), 11);
}

struct NarrowCase : test::NamedCase<NarrowCase> {
  const char* text;
  const char* expected;
};

class NarrowTest : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowTest, FullWidthBecomesHalfWidth) {
  EXPECT_EQ(ToUtf8(Narrow(U(GetParam().text))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NarrowTest,
    testing::Values(NarrowCase{"Latin", "ＡＢＣａｂｃ０１９", "ABCabc019"},
                    NarrowCase{"Symbols", "！＃＄％＆（）＝～＼", "!#$%&()=~\\"},
                    NarrowCase{"IdeographicSpace", "Ａ　Ｂ", "A B"},
                    NarrowCase{"Katakana", "アイウエオァッー", "ｱｲｳｴｵｧｯｰ"},
                    NarrowCase{"VoicedSplit", "ガパヴ", "ｶﾞﾊﾟｳﾞ"},
                    NarrowCase{"Punctuation", "。「」、・゛゜", "｡｢｣､･ﾞﾟ"},
                    NarrowCase{"OthersStay", "漢字ひらがなｱabc", "漢字ひらがなｱabc"}),
    test::CaseName());

TEST(TextCompare, IgnoresLetterCase) {
  EXPECT_TRUE(TextEqual(u"ab", u"AB"));
  EXPECT_TRUE(TextEqual(U("Ｇｕｉｄｅ"), U("ＧＵＩＤＥ")));
  EXPECT_FALSE(TextEqual(u"ab", u"abc"));
  EXPECT_FALSE(TextEqual(u"ab", u"a b"));
  EXPECT_EQ(FindText(u"LIST", u"ist"), 2);
  EXPECT_EQ(FindText(u"LIST", u"LIST"), 1);
  EXPECT_EQ(FindText(u"LIST", u"isx"), 0);
  EXPECT_EQ(FindText(U("ÄÖÜ"), U("öü")), 2);
}

// A text cut into pieces anywhere, down to one byte and up to many, each checked alone with the
// three bytes after it, tells whether the whole is UTF-8 as the whole does: a sequence across an
// edge is joined, a continuation byte that no sequence takes or a sequence cut at the end is not.
TEST(Utf8Pieces, PiecesTellWhatTheWholeTells) {
  std::mt19937 rng(17);
  std::vector<std::string> pieces = test::Utf8EdgePieces();
  // Texts that are UTF-8 throughout, too, and texts of half-width katakana pairs alone.
  std::erase_if(pieces, [](const std::string& p) { return !IsUtf8Text(p + "漢"); });
  size_t utf8 = 0, ill_formed = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::vector<std::string>& from = i % 3 == 0 ? test::Utf8EdgePieces()
                                           : i % 3 == 1
                                               ? pieces
                                               : std::vector<std::string>{"a", "\xCD\xB1", " "};
    std::string text = test::RandomPieces(rng, from, i % 2 ? 12 : 60);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    Utf8Pieces joined;
    bool ill_formed_before = false;
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min(text.size() - at, std::uniform_int_distribution<size_t>(1, 6)(rng));
      const size_t after = std::min<size_t>(3, text.size() - at - n);
      joined.Add(CheckUtf8Piece(p + at, n, n + after));
      // Once ill-formed, ill-formed for good.
      EXPECT_TRUE(!ill_formed_before || joined.ill_formed());
      ill_formed_before = joined.ill_formed();
      at += n;
    }
    ASSERT_EQ(joined.IsUtf8(), IsUtf8Text(text)) << testing::PrintToString(text);
    ASSERT_EQ(joined.ascii(), std::all_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
              }));
    utf8 += joined.IsUtf8();
    ill_formed += joined.ill_formed();
  }
  // Both answers come often, so that both are compared.
  EXPECT_GT(utf8, 500u);
  EXPECT_GT(ill_formed, 500u);
}

}  // namespace
}  // namespace quorvel
