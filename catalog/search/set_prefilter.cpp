// The prefilter of a keyword set. Its sequences are the single prefilters' (Prefilter), so that
// it finds what each of them finds, and those of their characters a match runs on from.
#include "catalog/search/set_prefilter.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "catalog/search/prefilter.h"

namespace quorvel {
namespace {

constexpr unsigned char kItemEnds[] = {',', '"', '\r', '\n'};

// Beyond this many sequences for one place of a keyword, another place is taken.
constexpr size_t kMaxSequences = 256;

// Appends to `out` the sequences that begin with `prefix` and go on with the bytes of the
// characters from `at`, up to `length` bytes: every way of writing each character, and after a
// character that folds to one of the keyword's alone, the bytes an item may end at.
void Extend(const std::vector<Prefilter::Characters>& chars, size_t at, BytePattern prefix,
            size_t length, std::vector<BytePattern>& out) {
  if (out.size() > kMaxSequences) return;
  // A character that stands for too many sequences (the replacement character, for every
  // invalid byte) ends the sequence before it.
  if (prefix.size == length || at == chars.size() || chars[at].too_many || chars[at].all.empty()) {
    out.push_back(prefix);
    return;
  }
  for (const Prefilter::Pattern& c : chars[at].all) {
    BytePattern p = prefix;
    // The character's bytes, as many as the sequence has room for.
    size_t taken = 0;
    while (taken < c.size && (taken == 0 || p.size < length)) p.bytes[p.size++] = c.bytes[taken++];
    const bool whole = taken == c.size;
    // Past a character that may fold to more than the keyword's, the text may go on otherwise.
    if (!whole || !chars[at].exact || at + 1 == chars.size() || p.size == length) {
      out.push_back(p);
      continue;
    }
    Extend(chars, at + 1, p, length, out);
    for (const unsigned char end : kItemEnds) {
      BytePattern ended = p;
      ended.bytes[ended.size++] = end;
      out.push_back(ended);
    }
  }
}

// The sequences of one keyword: those that begin at one of its characters and go on for three
// bytes where the characters fold to the keyword's alone (three bytes of CP932 are far more
// seldom in a text than any one character), at the place whose sequences a text holds least
// often by their lengths. None where no place has few enough.
std::vector<BytePattern> SequencesOf(const std::string& form) {
  std::vector<Prefilter::Characters> chars;
  for (size_t i = 0; i < form.size();) {
    const auto lead = static_cast<unsigned char>(form[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    chars.push_back(Prefilter::CharactersOf(form.substr(i, length)));
    i += length;
  }
  std::vector<BytePattern> best;
  size_t best_cost = SIZE_MAX;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].too_many || chars[i].all.empty()) continue;
    for (size_t length = 4; length >= 1; --length) {
      std::vector<BytePattern> patterns;
      Extend(chars, i, {}, length, patterns);
      if (patterns.size() > kMaxSequences) continue;
      size_t cost = 0;
      for (const BytePattern& p : patterns) {
        // Each further byte finds a twentieth or so of what one fewer find; ASCII is common in
        // any text.
        cost += p.size == 4   ? 1
                : p.size == 3 ? 4
                : p.size == 2 ? (p.bytes[0] < 0x80 ? 40 : 20)
                              : 400;
      }
      if (cost < best_cost) {
        best_cost = cost;
        best = std::move(patterns);
      }
    }
  }
  return best;
}

}  // namespace

std::vector<BytePattern> SetSequences(const std::vector<std::string>& keyword_forms) {
  std::vector<BytePattern> all;
  for (const std::string& form : keyword_forms) {
    const std::vector<BytePattern> one = SequencesOf(form);
    if (one.empty()) return {};
    all.insert(all.end(), one.begin(), one.end());
  }
  // Each once: keywords that share a place share its sequences.
  const auto key = [](const BytePattern& p) { return std::tie(p.size, p.bytes); };
  std::sort(all.begin(), all.end(),
            [&](const BytePattern& a, const BytePattern& b) { return key(a) < key(b); });
  all.erase(
      std::unique(all.begin(), all.end(),
                  [&](const BytePattern& a, const BytePattern& b) { return key(a) == key(b); }),
      all.end());
  return all;
}

SetPrefilter::SetPrefilter(const std::vector<std::string>& keyword_forms)
    : scan_(SetSequences(keyword_forms)) {}

}  // namespace quorvel
