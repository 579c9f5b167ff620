// The walk of a chunk's shape on one core, item by item and in the blocks of each width the
// processor has: each chunk of 256 KiB is copied into a buffer first, as the parallel scan reads
// it, and only the walk is timed. Prints each walk's speed and whether its shapes are those of the
// walk item by item for every chunk.
//
//     quorvel-shape-walk-bench FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/format/chunk_shape.h"

namespace {

using quorvel::BlockWidth;
using quorvel::Shape;

constexpr size_t kChunk = 256 * 1024;  // as the scan reads a catalog of 64 MiB or more

const char* Name(BlockWidth width) {
  switch (width) {
    case BlockWidth::kNone:
      return "item by item";
    case BlockWidth::k32:
      return "blocks, AVX2";
    case BlockWidth::k64:
      return "blocks, AVX-512";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  if (!in && !in.eof()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<Shape> by_items;
  bool same = true;
  std::string buffer;
  for (const BlockWidth width : {BlockWidth::kNone, BlockWidth::k32, BlockWidth::k64}) {
    if (width > quorvel::WidestBlocks()) continue;
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
      double seconds = 0;
      for (size_t at = 0, k = 0; at < file.size(); at += kChunk, ++k) {
        buffer.assign(file, at, kChunk);
        const auto start = std::chrono::steady_clock::now();
        const Shape shape = quorvel::ShapeOf(buffer, width);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (width == BlockWidth::kNone && round == 0) {
          by_items.push_back(shape);
        } else {
          same = same && shape == by_items[k];
        }
      }
      best = std::min(best, seconds);
    }
    std::printf("%s: %.1f ms, %.2f GB/s (best of %d rounds)\n", Name(width), best * 1e3,
                static_cast<double>(file.size()) / best / 1e9, rounds);
  }
  std::printf(same ? "same shapes for every chunk\n" : "SHAPES DIFFER\n");
  return same ? 0 : 1;
}
