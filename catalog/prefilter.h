// The raw-byte prefilter of the search in a CP932 catalog. A record holds the keyword only if
// it holds one of the CP932 characters whose search form contains a chosen character of the
// keyword, or the bytes of two neighbouring characters; those bytes are found by a fast scan of
// the undecoded chunk, and only the records that hold them are folded and searched. A candidate may
// start on a trail byte or across two characters: the search of the folded record rejects it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

class Prefilter {
 public:
  // From the search form of the keyword. When every character of the keyword stands for too
  // many byte sequences to scan for, the prefilter lets every record through.
  explicit Prefilter(std::string_view keyword_form);

  // Whether the scan can pass over records at all.
  bool active() const { return !patterns_.empty(); }

  // Appends the offsets in `bytes` where one of the byte sequences begins, in order. A
  // sequence of two bytes is looked for only where both are in `bytes`.
  void Find(std::string_view bytes, std::vector<uint32_t>& at) const;

  // Where the scan is for two characters of the keyword, a match may begin at the end of one
  // item and run on into the next, and Find sees no candidate for it: whether the item ends
  // with a character that may begin such a match.
  bool MayRunOn(std::string_view item) const;

  // Whether some item in `bytes` may end with such a character: its bytes stand before a
  // comma, a double quote, CR or LF.
  bool MayRunOnIn(std::string_view bytes) const;

 private:
  struct Pattern {
    unsigned char first = 0;
    unsigned char second = 0;
    bool pair = false;
  };
  struct Characters;
  static Characters CharactersOf(std::string_view ch);
  static void FindAny(const std::vector<Pattern>& patterns, std::string_view bytes,
                      std::vector<uint32_t>& at);

  std::vector<Pattern> patterns_;
  std::vector<Pattern> enders_;  // the first character's bytes, when the scan is for two
};

}  // namespace quorvel
