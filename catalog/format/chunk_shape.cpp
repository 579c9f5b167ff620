// Chunk shapes and their composition.
#include "catalog/format/chunk_shape.h"

namespace quorvel {

Shape ShapeOf(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  Shape shape;
  std::array<uint8_t, kStates> states = {kAfterLine, kAfterComma, kInItem, kInQuote};
  std::array<uint64_t, kStates> items{};
  auto same = [&] {
    return states[0] == states[1] && states[1] == states[2] && states[2] == states[3];
  };
  size_t i = 0;
  // Byte by byte from every state until they all stand in the same one; then one walk does.
  for (; i < n && !same(); ++i) {
    for (int s = 0; s < kStates; ++s) {
      // A closing quote with text after it, as Walk notes it.
      if (states[s] == kInQuote && p[i] == '"' && i + 1 < n &&
          !kEndsItem[static_cast<unsigned char>(p[i + 1])]) {
        shape.tails_before[s] = true;
      }
      const uint8_t step = kSteps[states[s]][static_cast<unsigned char>(p[i])];
      states[s] = step & 3;
      items[s] += step >> 2;
    }
  }
  if (same()) {
    for (int s = 0; s < kStates; ++s)
      shape.before[s] = static_cast<uint8_t>(items[s] % kItemsPerRecord);
    uint8_t state = states[0];
    uint64_t common = 0;
    Walk<false>(p, i, n, state, common, &shape.marks);
    states.fill(state);
    for (uint64_t& count : items) count += common;
  }
  for (int s = 0; s < kStates; ++s) {
    shape.from[s] = {states[s], static_cast<uint8_t>(items[s] % kItemsPerRecord)};
  }
  shape.line_ends = CountLineEnds(p, n, false);
  shape.starts_lf = n > 0 && p[0] == '\n';
  shape.ends_cr = n > 0 && p[n - 1] == '\r';
  return shape;
}

Start After(const Start& start, const Shape& shape) {
  const Transfer t = shape.from[start.state];
  Start next;
  next.state = t.state;
  next.item = static_cast<uint8_t>((start.item + t.items) % kItemsPerRecord);
  next.line = start.line + static_cast<int64_t>(shape.line_ends) -
              (shape.starts_lf && start.after_cr ? 1 : 0);
  next.after_cr = shape.ends_cr;
  return next;
}

}  // namespace quorvel
