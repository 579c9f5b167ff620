// Romaji read as kana: Hepburn, Kunrei and the spellings input methods take, with the steps
// where a person's spelling may mean more than one reading (a long vowel written or left out,
// n before a vowel), so that the readings a dictionary knows can be found among them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The keyword as romaji letters: ASCII and full-width letters made lower-case ASCII, with '-'
// and '\''. nullopt unless it is 2 to 32 of them and nothing else.
std::optional<std::string> RomajiLetters(std::u16string_view keyword);

// One way of reading the letters at a place: the hiragana it gives and the letters it takes
// (none for a long vowel that was left out). `exact` for the one an input method would give.
struct KanaStep {
  std::u16string kana;
  size_t letters = 0;
  bool exact = false;
};

// Where a reading stands: the next letter to read, and the vowel the last kana ended in
// ('o', 'u', or 0 for another or where a long vowel was just read), which decides whether a
// long vowel may follow.
struct KanaPlace {
  size_t at = 0;
  char vowel = 0;
};

// Every way of reading `letters` (from RomajiLetters) at `place`; empty where nothing reads.
// At most one step is exact.
std::vector<KanaStep> KanaSteps(std::string_view letters, KanaPlace place);

// Where a step leads.
KanaPlace After(std::string_view letters, KanaPlace place, const KanaStep& step);

// The hiragana an input method makes of the keyword, when it is romaji (RomajiLetters) and all
// of it reads; nullopt otherwise.
std::optional<std::u16string> RomajiToHiragana(std::u16string_view keyword);

// Hiragana made katakana; other characters stay.
std::u16string Katakana(std::u16string_view hiragana);

}  // namespace quorvel
