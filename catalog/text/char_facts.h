// What ICU says about every character that the text tables are made of: the CP932 mapping both
// ways, the East Asian widths, the narrow forms and the simple case folding. Asking ICU for all of
// it takes some 65,536 converter calls and as many property look-ups, longer than the rest of a
// search on a small catalog, so the build asks once (char_facts_generator) and compiles the
// answer into the program; a test asks ICU again at run time and compares.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvel {

struct CharFacts {
  // Whether each byte leads a pair.
  std::array<bool, 256> lead{};
  // The character of each byte alone: U+FFFD for a lead byte and for a byte that names none.
  std::array<char16_t, 256> single{};
  // 256 for each lead byte, in the order of the bytes: the character of the pair with each trail
  // byte; U+FFFD where the pair has the right shape but names no character, U+FFFF where the
  // trail byte makes no pair.
  std::vector<char16_t> pairs;
  // Every BMP character the encoder takes, with its byte, or its pair as lead << 8 | trail.
  std::vector<std::pair<char16_t, uint16_t>> encoded;
  // The BMP characters the encoder takes by writing nothing (the default ignorables).
  std::vector<char16_t> dropped;
  // The runs (first, last) of BMP characters whose East Asian Width is Wide or Fullwidth.
  std::vector<std::pair<char16_t, char16_t>> wide;
  // The narrow form of every character that has one: low 16 bits its first unit, high 16 bits
  // the separate voiced mark or 0.
  std::vector<std::pair<char16_t, char32_t>> narrow;
  // The simple case folding of every BMP character that folds to another BMP character.
  std::vector<std::pair<char16_t, char16_t>> folds;

  bool operator==(const CharFacts&) const = default;
};

// The facts compiled into the program (a source the build writes).
CharFacts BuiltInCharFacts();

// The facts from ICU itself, now: what the build writes out, and what a test compares the
// compiled ones with. Throws std::runtime_error when ICU lacks the converter or its data.
CharFacts AskIcu();

}  // namespace quorvel
