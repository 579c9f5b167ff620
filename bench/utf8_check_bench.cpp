// The UTF-8 check of a catalog's chunks on one core, walked a byte at a time, in blocks of 16
// bytes and, where the processor has AVX2 or AVX-512, of 32 and 64: each chunk of 256 KiB is copied
// into a buffer first, as the parallel scan reads it, and only the check is timed. Prints each
// walk's speed and whether its facts are those of the walk a byte at a time for every chunk.
//
//     quorvel-utf8-check-bench FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "catalog/text/utf8.h"
#include "catalog/text/utf8_simd.h"

namespace {

using quorvel::Utf8Piece;
using Walk = Utf8Piece (*)(const unsigned char*, size_t, size_t);

constexpr size_t kChunk = 256 * 1024;  // as the scan reads a catalog of 64 MiB or more

bool Same(const Utf8Piece& a, const Utf8Piece& b) {
  return a.size == b.size && a.valid == b.valid && a.beyond_katakana == b.beyond_katakana &&
         a.ascii == b.ascii && a.lead == b.lead && a.overrun == b.overrun;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), {});
  if (!in && !in.eof()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  struct Named {
    const char* name;
    Walk walk;
  };
  std::vector<Named> walks = {{"bytewise", quorvel::CheckUtf8PieceBytewise}};
#if defined(__x86_64__)
  walks.push_back({"16 bytes", quorvel::CheckUtf8Piece16});
  if (quorvel::HasAvx2()) walks.push_back({"32 bytes", quorvel::CheckUtf8Piece32});
  if (quorvel::HasAvx512()) walks.push_back({"64 bytes", quorvel::CheckUtf8Piece64});
#endif
  std::vector<unsigned char> buffer(kChunk + quorvel::kLongestUtf8Sequence - 1);
  std::vector<Utf8Piece> want;
  bool all_same = true;
  for (const Named& w : walks) {
    double best = 1e9;
    size_t valid = 0;
    for (int r = 0; r < rounds; ++r) {
      double seconds = 0;
      valid = 0;
      size_t k = 0;
      for (size_t at = 0; at < file.size(); at += kChunk, ++k) {
        const size_t n = std::min(kChunk, file.size() - at);
        const size_t size = std::min(n + quorvel::kLongestUtf8Sequence - 1, file.size() - at);
        std::memcpy(buffer.data(), file.data() + at, size);
        const auto start = std::chrono::steady_clock::now();
        const Utf8Piece piece = w.walk(buffer.data(), n, size);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        valid += piece.valid;
        if (want.size() <= k) want.push_back(piece);
        all_same = all_same && Same(piece, want[k]);
      }
      best = std::min(best, seconds);
    }
    std::printf("%s: %.1f ms, %.2f GB/s, %zu of %zu chunks valid (best of %d rounds)\n", w.name,
                best * 1e3, static_cast<double>(file.size()) / best / 1e9, valid,
                (file.size() + kChunk - 1) / kChunk, rounds);
  }
  std::printf("%s\n", all_same ? "same facts for every chunk" : "FACTS DIFFER");
  return all_same ? 0 : 1;
}
