// The words a romaji keyword is searched for: the keyword itself, its kana, and the
// dictionary's words of the readings a person may have meant by it, with the spellings of long
// vowels and of n tried against the dictionary's readings rather than blindly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search/romaji_dictionary.h"

namespace quorvel {

// The hiragana reading of the keyword (spaces around it aside), as an input method makes it;
// nullopt when it is not romaji, does not read whole, or reads as a single kana: then the
// romaji search is the plain search.
std::optional<std::u16string> RomajiReading(std::u16string_view keyword);

// The most alternatives a keyword is searched for.
inline constexpr size_t kMaxRomajiAlternatives = 256;
// The most readings of its spelling that are looked up.
inline constexpr size_t kMaxRomajiReadings = 64;

struct RomajiWords {
  std::optional<std::u16string> reading;  // RomajiReading of the keyword
  // The search texts, the keyword as typed first; it alone where the keyword has no reading.
  // None finds a line that another does not find already.
  std::vector<std::u16string> alternatives;
};

// The words of the keyword. Without a dictionary (null), its kana only.
RomajiWords FindRomajiWords(std::u16string_view keyword, const RomajiDictionary* dictionary);

}  // namespace quorvel
