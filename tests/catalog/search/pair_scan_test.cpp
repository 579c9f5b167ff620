// The scan for many short byte sequences finds the same places at every width it scans with:
// thirty-two bytes at a time, sixteen, and one, on random bytes drawn from few values so that
// the sequences occur, at the ends of the text too.
#include "catalog/search/pair_scan.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

TEST(PairScan, EveryWidthFindsTheSame) {
  std::mt19937 random(7);
  const unsigned char alphabet[] = {0x81, 0x82, 0x88, 0x90, 0x9F, 0xA0,
                                    0xE0, 0x40, 0x41, 'a',  'A',  ','};
  auto byte = [&] { return alphabet[random() % sizeof alphabet]; };
  for (int round = 0; round < 300; ++round) {
    std::vector<BytePattern> patterns(1 + random() % 40);
    for (BytePattern& pattern : patterns) {
      pattern.size = static_cast<unsigned char>(1 + random() % 4);
      for (size_t i = 0; i < pattern.size; ++i) pattern.bytes[i] = byte();
    }
    // Single bytes in a quarter of the rounds only: with one, nearly every place is a match.
    if (round % 4 != 0) {
      for (BytePattern& pattern : patterns) {
        if (pattern.size == 1) pattern.size = 2;
      }
    }
    std::string text(random() % 300, '\0');
    for (char& c : text) c = static_cast<char>(byte());
    const PairScan scan(patterns);
    std::vector<uint32_t> one, sixteen, widest;
    scan.Find(text, one, PairScan::Width::k1);
    scan.Find(text, sixteen, PairScan::Width::k16);
    scan.Find(text, widest, PairScan::Width::kWidest);
    ASSERT_EQ(sixteen, one) << "round " << round;
    ASSERT_EQ(widest, one) << "round " << round;
    // Each place found begins a sequence, and each place that begins one is found.
    for (size_t at = 0; at < text.size(); ++at) {
      bool begins = false;
      for (const BytePattern& p : patterns) {
        begins = begins || (at + p.size <= text.size() &&
                            std::equal(p.bytes.begin(), p.bytes.begin() + p.size,
                                       reinterpret_cast<const unsigned char*>(text.data()) + at));
      }
      ASSERT_EQ(begins, std::find(one.begin(), one.end(), at) != one.end())
          << "round " << round << " at " << at;
    }
  }
}

}  // namespace
}  // namespace quorvel
