// Random texts.
#include "tests/support/random_text.h"

#include "tests/support/test_files.h"

namespace quorvel::test {

// The count runs from 0 to `max_pieces`, both included, so the text may be empty. `pieces` must
// not be: size() - 1 would wrap round to the largest size_t.
std::string RandomPieces(std::mt19937& rng, const std::vector<std::string>& pieces,
                         int max_pieces) {
  std::string text;
  for (int n = std::uniform_int_distribution<int>(0, max_pieces)(rng); n > 0; --n) {
    text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
  }
  return text;
}

const std::vector<std::string>& Cp932EdgePieces() {
  // A lone \x82 can pair with the first byte of the next piece, as with "a", so joining makes
  // characters that no piece holds.
  static const std::vector<std::string> pieces = {
      "a",        "Z",         " ",    "\\",       Cp932("漢"), Cp932("ａ"), Cp932("ｶ"),
      Cp932("ﾞ"), Cp932("　"), "\x82", "\x82\xFF", "\x85\x40",  "\x80",      "\xA0",
      "\xFD",     "\t",        "\x01", "\x7F",     "\x1A"};
  return pieces;
}

const std::vector<std::string>& Utf8EdgePieces() {
  static const std::vector<std::string> pieces = [] {
    std::vector<std::string> all = {"a",        "Z",  "\\",   " ",    "　",   "漢",          "ａ",
                                    "ｶ",        "ﾞ",  "ü",    "Ω",    "〜",   "𠮷",          "😀",
                                    "\xC2\x80", "\t", "\x01", "\x7F", "\x1A", "\xE2\x80\xA8"};
    // Sequences that are no UTF-8.
    for (const char* bad : {"\x80", "\xBF", "\xC0\xAF", "\xE6\xBC", "\xED\xA0\x80", "\xF0\x9F",
                            "\xF4\x90\x80\x80", "\xFF", "\xC2"}) {
      // Joining can also complete a cut sequence: \xE6\xBC followed by \x80 is one valid
      // character.
      all.push_back(bad);
    }
    return all;
  }();
  return pieces;
}

}  // namespace quorvel::test
