// The words of a romaji keyword. The readings are walked step by step through the ways the
// keyword's letters read (KanaSteps), and a way is followed only while some reading of the
// dictionary begins with the kana so far, so that the many spellings of a long word cost a few
// binary searches instead of one lookup for each of them.
#include "catalog/search/romaji_words.h"

#include <algorithm>

#include "catalog/search/keyword_match.h"
#include "catalog/search/romaji_kana.h"
#include "catalog/text/chars.h"

namespace quorvel {
namespace {

// Ways tried at most, for the longest keywords with many vowels to lengthen.
constexpr size_t kMaxSteps = 4096;

bool IsSmallKana(char16_t c) {
  return c == u'ぁ' || c == u'ぃ' || c == u'ぅ' || c == u'ぇ' || c == u'ぉ' || c == u'ゃ' ||
         c == u'ゅ' || c == u'ょ' || c == u'ゎ';
}

// Kana of either kind, or a kanji (with 々 and the ideographs beyond the basic plane).
bool HasKanaOrKanji(std::u16string_view text) {
  for (const char16_t c : text) {
    if ((c >= u'\u3040' && c <= u'\u30FF') || (c >= u'\uFF66' && c <= u'\uFF9F') ||
        (c >= u'\u3400' && c <= u'\u9FFF') || (c >= u'\uF900' && c <= u'\uFAFF') || c == u'々' ||
        (c >= 0xD840 && c <= 0xD8BF)) {
      return true;
    }
  }
  return false;
}

struct Walk {
  std::string_view letters;
  const RomajiDictionary& dictionary;
  std::vector<std::u16string> readings;
  size_t steps = 0;

  void From(KanaPlace place, const std::u16string& kana) {
    if (place.at == letters.size()) {
      if (readings.size() < kMaxRomajiReadings &&
          std::find(readings.begin(), readings.end(), kana) == readings.end() &&
          !dictionary.Words(kana).empty()) {
        readings.push_back(kana);
      }
    }
    for (const KanaStep& step : KanaSteps(letters, place)) {
      if (readings.size() >= kMaxRomajiReadings || ++steps > kMaxSteps) return;
      const std::u16string next = kana + step.kana;
      if (dictionary.HasReadingStartingWith(next)) From(After(letters, place, step), next);
    }
  }
};

}  // namespace

std::optional<std::u16string> RomajiReading(std::u16string_view keyword) {
  std::optional<std::u16string> kana = RomajiToHiragana(TrimSpacesView(keyword));
  if (!kana) return std::nullopt;
  const auto syllables =
      std::count_if(kana->begin(), kana->end(), [](char16_t c) { return !IsSmallKana(c); });
  if (syllables < 2) return std::nullopt;
  return kana;
}

RomajiWords FindRomajiWords(std::u16string_view keyword, const RomajiDictionary* dictionary) {
  RomajiWords words;
  words.reading = RomajiReading(keyword);
  words.alternatives.emplace_back(keyword);
  if (!words.reading) return words;

  std::vector<std::u16string> found{*words.reading, Katakana(*words.reading)};
  if (dictionary) {
    const std::string letters = *RomajiLetters(TrimSpacesView(keyword));
    Walk walk{letters, *dictionary, {}, 0};
    // The reading the input method makes comes first, whatever the walk finds before it.
    if (!dictionary->Words(*words.reading).empty()) walk.readings.push_back(*words.reading);
    walk.From({}, u"");
    for (const std::u16string& reading : walk.readings) {
      found.push_back(reading);
      for (std::u16string& word : dictionary->Words(reading)) found.push_back(std::move(word));
    }
  }
  // The keyword finds its own lines; another word must be Japanese, and more than one kanji.
  std::vector<std::u16string> candidates;
  std::vector<SearchKey> keys;
  for (std::u16string& word : found) {
    if (!HasKanaOrKanji(word) || CharCount(word) < 2) continue;
    if (std::find(candidates.begin(), candidates.end(), word) != candidates.end()) continue;
    keys.push_back(MakeSearchKey(word));
    candidates.push_back(std::move(word));
  }
  const SearchKey typed = MakeSearchKey(keyword);
  // A word that holds another word, or the keyword, finds no line that one does not find.
  for (size_t i = 0; i < candidates.size(); ++i) {
    bool redundant = FindKeyword(keys[i].form, typed) != std::string::npos;
    for (size_t j = 0; j < candidates.size() && !redundant; ++j) {
      if (j == i) continue;
      // Of two with the same form, the first stays.
      if (keys[j].form == keys[i].form ? j < i
                                       : FindKeyword(keys[i].form, keys[j]) != std::string::npos) {
        redundant = true;
      }
    }
    if (!redundant && words.alternatives.size() < kMaxRomajiAlternatives) {
      words.alternatives.push_back(std::move(candidates[i]));
    }
  }
  return words;
}

}  // namespace quorvel
