// The vector walks of the UTF-8 check of a piece against the walk a byte at a time: the same
// facts for every piece, at every alignment to the blocks of 16 and 32 bytes, cut anywhere.
#include "catalog/text/utf8_simd.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/random_text.h"

namespace quorvel {
namespace {

using Walk = Utf8Piece (*)(const unsigned char*, size_t, size_t);

struct NamedWalk {
  const char* name;
  Walk walk;
};

// The walks this processor can run, the one the program takes among them.
std::vector<NamedWalk> VectorWalks() {
  std::vector<NamedWalk> walks = {{"chosen", CheckUtf8Piece}};
#if defined(__x86_64__)
  walks.push_back({"16 bytes", CheckUtf8Piece16});
  if (HasAvx2()) walks.push_back({"32 bytes", CheckUtf8Piece32});
  if (HasAvx512()) walks.push_back({"64 bytes", CheckUtf8Piece64});
#endif
  return walks;
}

std::string Facts(const Utf8Piece& piece) {
  return "size " + std::to_string(piece.size) + (piece.valid ? " valid" : " ill-formed") +
         (piece.beyond_katakana ? " beyond katakana" : "") + (piece.ascii ? " ascii" : "") +
         " lead " + std::to_string(piece.lead) + " overrun " + std::to_string(piece.overrun);
}

// Every walk gives the bytewise walk's facts for p[from, from + n), with up to three bytes after.
void ExpectSameFacts(const std::string& text, size_t from, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + from;
  const size_t size = std::min(n + 3, text.size() - from);
  const std::string want = Facts(CheckUtf8PieceBytewise(p, n, size));
  for (const NamedWalk& walk : VectorWalks()) {
    ASSERT_EQ(Facts(walk.walk(p, n, size)), want)
        << walk.name << ", bytes " << from << " to " << from + n << " of a text of " << text.size()
        << ": " << testing::PrintToString(text.substr(from, size));
  }
}

struct EdgeCase : test::NamedCase<EdgeCase> {
  std::string bytes;
  bool valid;
  bool beyond_katakana;
};

class Utf8VectorEdges : public testing::TestWithParam<EdgeCase> {};

// Each case after 0 to 69 ASCII bytes and before none or 40, so that its sequences cross every
// edge of a block of 16 and of 32 bytes, in a full block and in the last, short one; and, after
// every ninth count of ASCII bytes, every piece of that text that begins in its first four
// bytes, so that a piece also begins after a lead and ends inside a sequence at every edge.
TEST_P(Utf8VectorEdges, SameFactsAtEveryEdge) {
  const EdgeCase& c = GetParam();
  for (size_t before = 0; before < 70; ++before) {
    for (const size_t after : {size_t{0}, size_t{40}}) {
      const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'b');
      const Utf8Piece whole = CheckUtf8PieceBytewise(
          reinterpret_cast<const unsigned char*>(text.data()), text.size(), text.size());
      ASSERT_EQ(whole.valid, c.valid) << before;
      ASSERT_EQ(whole.beyond_katakana, c.beyond_katakana) << before;
      ExpectSameFacts(text, 0, text.size());
      if (before % 9 != 0) continue;
      for (size_t from = 0; from < 4 && from <= text.size(); ++from) {
        for (size_t n = 0; from + n <= text.size(); ++n) ExpectSameFacts(text, from, n);
      }
    }
  }
}

std::string Times(const std::string& s, int k) {
  std::string out;
  for (int i = 0; i < k; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Utf8Piece, Utf8VectorEdges,
    testing::Values(EdgeCase{{"Ascii"}, "plain text, 1234", true, false},
                    EdgeCase{{"Controls"}, std::string("\0\x01\x1A\x7F", 4), true, false},
                    EdgeCase{{"KatakanaPair"}, "\xCD\xB1", true, false},  // ﾍｱ in CP932
                    EdgeCase{
                        {"PairsOfKatakana"}, "\xCD\xB1\xCF\xBD\xD2\xB0", true, false},  // ﾍｱﾏｽﾒｰ
                    EdgeCase{{"SecondByteA1"}, "\xC2\xA1", true, false},
                    EdgeCase{{"SecondByteA0"}, "\xC2\xA0", true, true},
                    EdgeCase{{"SecondByte80"}, "\xC3\x80", true, true},
                    EdgeCase{{"ManyPairs"}, Times("\xCD\xB1", 40), true, false},
                    EdgeCase{{"PairsThenLowPair"}, Times("\xCD\xB1", 40) + "\xC3\x80", true, true},
                    EdgeCase{{"PairsThenThree"}, Times("\xCD\xB1", 40) + "漢", true, true},
                    EdgeCase{{"ThreeBytes"}, "漢", true, true},
                    EdgeCase{{"ManyThree"}, Times("漢字", 20), true, true},
                    EdgeCase{{"FourBytes"}, "𠮷", true, true},
                    EdgeCase{{"ManyFour"}, Times("😀𠮷", 10), true, true},
                    EdgeCase{{"Mixed"}, "aü漢𠮷bΩ〜", true, true},
                    EdgeCase{{"ByteOrderMark"}, "\xEF\xBB\xBF", true, true},
                    EdgeCase{{"Lowest"}, "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", true, true},
                    EdgeCase{{"Highest"}, "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, true},
                    EdgeCase{{"BesideSurrogates"}, "\xED\x9F\xBF\xEE\x80\x80", true, true},
                    EdgeCase{{"Overlong2C0"}, "\xC0\xAF", false, false},
                    EdgeCase{{"Overlong2C1"}, "\xC1\xBF", false, false},
                    EdgeCase{{"Overlong3"}, "\xE0\x80\xAF", false, false},
                    EdgeCase{{"Overlong3High"}, "\xE0\x9F\xBF", false, false},
                    EdgeCase{{"Overlong4"}, "\xF0\x8F\xBF\xBF", false, false},
                    EdgeCase{{"SurrogateLow"}, "\xED\xA0\x80", false, false},
                    EdgeCase{{"SurrogateHigh"}, "\xED\xBF\xBF", false, false},
                    EdgeCase{{"AboveMaximum"}, "\xF4\x90\x80\x80", false, false},
                    EdgeCase{{"LeadF5"}, "\xF5\x80\x80\x80", false, false},
                    EdgeCase{{"LeadF8"}, "\xF8\x88\x80\x80\x80", false, false},
                    EdgeCase{{"ByteFF"}, "\xFF", false, false},
                    EdgeCase{{"ByteC0Alone"}, "\xC0", false, false},
                    EdgeCase{{"StrayContinuation"}, "a\x80z", false, false},
                    EdgeCase{{"ContinuationAfterPair"}, "\xC3\xA9\xA9", false, false},
                    EdgeCase{{"ContinuationAfterThree"}, "漢\x80", false, false},
                    EdgeCase{{"ContinuationAfterFour"}, "𠮷\x80", false, false},
                    EdgeCase{{"CutTwo"}, "\xC3", false, false},
                    EdgeCase{{"CutThree"}, "\xE6\xBC", false, false},
                    EdgeCase{{"CutFour"}, "\xF0\xA0\xAE", false, false},
                    EdgeCase{{"LeadThenAscii"}, "\xE6z\xBC", false, false},
                    EdgeCase{{"LeadThenLead"}, "\xC3\xC3\xA9", false, false},
                    EdgeCase{{"ThreeThenLead"}, "\xE6\xBC\xE6\xBC\xA2", false, false},
                    EdgeCase{{"Cp932Hiragana"}, "\x82\xA0\x82\xA2", false, false},  // あい
                    EdgeCase{{"Cp932Kanji"}, "\x8A\xBF\x8E\x9A", false, false},     // 漢字
                    EdgeCase{{"WrongLate"}, Times("漢字", 20) + "\xED\xA0\x80", false, false},
                    EdgeCase{{"WrongAfterPairs"}, Times("\xCD\xB1", 40) + "\x80", false, false}),
    test::CaseName());

// Random texts of UTF-8 pieces, some ill-formed, and of such texts with a byte changed, cut at
// random places: the same facts from every walk. Texts up to a few thousand bytes, so that the
// walks run through many full blocks.
TEST(Utf8VectorWalks, SameFactsAsBytewiseOnRandomPieces) {
  std::mt19937 rng(20261221);
  std::vector<std::string> well_formed = test::Utf8EdgePieces();
  std::erase_if(well_formed, [](const std::string& p) { return !IsUtf8Text(p + "漢"); });
  const std::vector<std::string> pairs = {"a", "\xCD\xB1", "\xC2\xA1", "\xDF\xBF", " "};
  size_t valid = 0, invalid = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::vector<std::string>& from = i % 4 == 0   ? test::Utf8EdgePieces()
                                           : i % 4 == 3 ? pairs
                                                        : well_formed;
    std::string text = test::RandomPieces(rng, from, i % 10 == 0 ? 1200 : 80);
    if (text.empty()) continue;
    if (i % 3 == 0) {
      text[std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng)] =
          static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    for (int cut = 0; cut < 8; ++cut) {
      const size_t at = std::uniform_int_distribution<size_t>(0, text.size())(rng);
      const size_t n = std::uniform_int_distribution<size_t>(0, text.size() - at)(rng);
      ExpectSameFacts(text, at, n);
      const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
      const Utf8Piece piece = CheckUtf8PieceBytewise(p, n, std::min(n + 3, text.size() - at));
      (piece.valid && !piece.ascii ? valid : invalid) += 1;
    }
    ExpectSameFacts(text, 0, text.size());
  }
  // Both answers come often, so that both are compared.
  EXPECT_GT(valid, 3000u);
  EXPECT_GT(invalid, 3000u);
}

}  // namespace
}  // namespace quorvel
