// The raw-byte prefilter of the search, in a CP932 or a UTF-8 catalog. A record holds the keyword
// only if it holds one of the characters whose search form contains a chosen character of the
// keyword, or the bytes of two neighbouring characters; those bytes are found by a fast scan of
// the undecoded chunk, and only the records that hold them are folded and searched. A candidate
// may start on a CP932 trail byte or across two characters: the search of the folded record
// rejects it. (A UTF-8 character begins at every byte that is no continuation byte, whatever
// stands before it.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

class Prefilter {
 public:
  // From the search form of the keyword, for a catalog in UTF-8 or in CP932. When every
  // character of the keyword stands for too many byte sequences to scan for, the prefilter lets
  // every record through.
  explicit Prefilter(std::string_view keyword_form, bool utf8 = false);

  // Whether the scan can pass over records at all.
  bool active() const { return !patterns_.empty(); }

  // Appends the offsets in `bytes` where one of the byte sequences begins, in order. A
  // sequence is looked for only where all its bytes are in `bytes`.
  void Find(std::string_view bytes, std::vector<uint32_t>& at) const;

  // The widest blocks the scan takes on this machine, and Find in blocks of at most `widest`
  // bytes: for the tests, which hold every width to the scan of each place alone.
  static size_t WidestScan();
  void Find(std::string_view bytes, std::vector<uint32_t>& at, size_t widest) const;

  // As Find, less the offsets that stand on the trail byte of a CP932 pair, where the bytes
  // before them tell so (as HoldsAt tells it): a record there cannot hold the sequence. An
  // offset whose lead bytes before it reach back to the start of `bytes` is kept.
  void FindCharacters(std::string_view bytes, std::vector<uint32_t>& at) const;

  // Where the scan is for two characters of the keyword, a match may begin at the end of one
  // item and run on into the next, and Find sees no candidate for it: whether the item ends
  // with a character that may begin such a match.
  bool MayRunOn(std::string_view item) const;

  // Whether some item in `bytes` may end with such a character: its bytes stand before a
  // comma, a double quote, CR or LF.
  bool MayRunOnIn(std::string_view bytes) const;

  // Where the keyword is one character and every sequence scanned for folds to it alone, a
  // candidate decides alone: an item holds the keyword exactly where one of the sequences
  // stands as a whole character of it, and no record needs folding (nor, unless the keyword's
  // last character is a kana that a voiced mark after it would change, a search of its form).
  // Only characters of the BMP are scanned for in UTF-8: no other character folds into one.
  bool decides() const { return decides_; }

  // Whether one of the sequences stands at `at` in the item as a whole character: `at` begins
  // a character, and the character is the sequence. For a prefilter that decides.
  bool HoldsAt(std::string_view item, size_t at) const;

  // A CP932 character is one byte or a pair; a UTF-8 one of the BMP one to three bytes.
  static constexpr size_t kLongest = 3;
  // A byte sequence the scan looks for: a whole character, of `size` bytes.
  struct Pattern {
    std::array<unsigned char, kLongest> bytes{};
    uint8_t size = 0;
    // Whether the pattern stands in p[0, n) at `at`.
    bool At(const unsigned char* p, size_t at, size_t n) const;
  };

  // The sequences scanned for, and those of the character a match may run on from (MayRunOn),
  // for a scan that looks for several keywords at once.
  const std::vector<Pattern>& patterns() const { return patterns_; }
  const std::vector<Pattern>& enders() const { return enders_; }

  // The CP932 characters whose search form contains the character `ch` (UTF-8); the BMP
  // characters whose form does, as UTF-8, for Utf8CharactersOf.
  struct Characters {
    std::vector<Pattern> all;
    bool exact = true;      // each folds to that character alone
    bool too_many = false;  // more than a scan can look for
  };
  static Characters CharactersOf(std::string_view ch);

 private:
  // Patterns as the scan compares them: a byte matches where it equals the pattern's byte
  // once the bits of the mask are set in both, so that one compare finds a letter in both cases.
  struct Masked {
    std::array<unsigned char, kLongest> bytes{}, masks{};
    uint8_t size = 0;
  };
  static Characters Utf8CharactersOf(std::string_view ch);
  static std::vector<Masked> Merged(const std::vector<Pattern>& patterns);
  static void FindAny(const std::vector<Masked>& scan, std::string_view bytes,
                      std::vector<uint32_t>& at, size_t widest = WidestScan());
  // FindAny's blocks of 32 bytes, where the machine has AVX2: where it stopped.
  // And its blocks of 64 bytes, where the machine has AVX-512.
  static size_t FindAnyWidest(const std::vector<Masked>& scan, size_t longest,
                              const unsigned char* p, size_t n, std::vector<uint32_t>& at);
  static size_t FindAnyWide(const std::vector<Masked>& scan, size_t longest, const unsigned char* p,
                            size_t n, std::vector<uint32_t>& at);

  std::vector<Pattern> patterns_;
  std::vector<Masked> scan_;        // patterns_, merged two by two where they can be
  std::vector<Pattern> enders_;     // the first character's bytes, when the scan is for two
  std::vector<Masked> ender_scan_;  // enders_, merged
  std::array<bool, 256> leads_{};   // the bytes that lead a CP932 pair
  std::array<bool, 256> trails_{};  // the bytes that end one
  bool utf8_ = false;
  bool decides_ = false;
};

}  // namespace quorvel
