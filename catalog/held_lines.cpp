// Held lines.
#include "catalog/held_lines.h"

#include "catalog/text.h"

namespace quorvel {

// Holds a chunk's lines in one of two forms, UTF-8 text or separate strings, chosen by the
// LineOutput, so Add and HandOn need the same kind of output.
void HeldLines::Clear() {
  lines_.clear();
  text_.clear();
  ends_.clear();
  line_bytes_ = 0;
}

void HeldLines::Add(std::u16string line, const LineOutput& out) {
  if (out.text) {
    if (out.controls == Controls::kSpaces) ControlsToSpaces(line);
    AppendUtf8(line, text_);
    text_.push_back('\n');
    ends_.push_back(text_.size());
  } else {
    // Counted before the move below, which gives the line's contents away.
    line_bytes_ += sizeof line + line.size() * sizeof(char16_t);
    lines_.push_back(std::move(line));
    ends_.push_back(lines_.size());
  }
}

void HeldLines::AddText(std::string_view line) {
  text_.append(line);
  text_.push_back('\n');
  ends_.push_back(text_.size());
}

void HeldLines::HandOn(size_t from, size_t to, const LineOutput& out) {
  if (from >= to) return;
  if (out.text) {
    const size_t begin = from == 0 ? 0 : ends_[from - 1];
    (*out.text)(std::string_view(text_).substr(begin, ends_[to - 1] - begin));
  } else {
    for (size_t i = from; i < to; ++i) (*out.lines)(std::move(lines_[i]));
  }
}

}  // namespace quorvel
