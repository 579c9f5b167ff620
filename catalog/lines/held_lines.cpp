// Held lines.
#include "catalog/lines/held_lines.h"

#include "catalog/text/fitted_text.h"

namespace quorvel {

void HeldLines::Clear() {
  lines_.clear();
  text_.clear();
  ends_.clear();
}

void HeldLines::Add(std::string_view line, bool text) {
  if (text) {
    text_.append(line);
    text_.push_back('\n');
    ends_.push_back(text_.size());
  } else {
    AppendUtf16(line, lines_);
    ends_.push_back(lines_.size());
  }
}

void HeldLines::Trim() { lines_.shrink_to_fit(); }

void HeldLines::HandOn(size_t from, size_t to, LineSink& sink) {
  if (from >= to) return;
  if (!text_.empty()) {
    const size_t begin = from == 0 ? 0 : ends_[from - 1];
    sink.Text(std::string_view(text_).substr(begin, ends_[to - 1] - begin));
  } else {
    sink.Lines(Block(from, to));
  }
}

LineBlock HeldLines::Block(size_t from, size_t to) {
  LineBlock block;
  const size_t begin = from == 0 ? 0 : ends_[from - 1];
  // The last lines take the buffer along; lines before a warning take a copy of their own.
  size_t base = 0;
  if (to == ends_.size()) {
    block.text = std::move(lines_);
    block.begin = begin;
  } else {
    base = begin;
    block.text.assign(lines_, begin, ends_[to - 1] - begin);
  }
  block.ends.reserve(to - from);
  for (size_t i = from; i < to; ++i) block.ends.push_back(ends_[i] - base);
  return block;
}

}  // namespace quorvel
