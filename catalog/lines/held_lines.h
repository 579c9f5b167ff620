// The lines of one chunk of the catalog, held from the worker thread that makes them until the
// caller's thread hands them to the sink. For a sink of UTF-8 text they are encoded on the
// worker, so that the caller's thread only passes the bytes on; otherwise they stand in one
// UTF-16 buffer, which a sink of blocks takes whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/lines/line_sink.h"

namespace quorvel {

// Where lines go: one by one to a LineSink, many at a time to a TextSink, with the rule on
// control characters for text, or many at a time to a BlockSink.
struct LineOutput {
  const LineSink* lines = nullptr;
  const TextSink* text = nullptr;
  Controls controls = Controls::kKept;
  const BlockSink* blocks = nullptr;
};

class HeldLines {
 public:
  void Clear();
  void Add(std::u16string line, const LineOutput& out);
  // A line for a text sink made as UTF-8 already, without its line feed.
  void AddText(std::string_view line);
  size_t size() const { return ends_.size(); }
  // Gives back the room the lines leave unused, on the worker that made them: lines handed on as
  // a block keep their buffer as long as the list that takes them.
  void Trim(const LineOutput& out);
  // About the memory the lines take.
  size_t Bytes() const {
    return text_.size() + lines_.size() * sizeof(char16_t) + ends_.size() * sizeof(size_t);
  }
  // Hands lines [from, to) to the output. Lines up to the last go to a BlockSink with the
  // buffer itself, which leaves none to hand on after them.
  void HandOn(size_t from, size_t to, const LineOutput& out);

 private:
  LineBlock Block(size_t from, size_t to);

  std::u16string lines_;
  std::string text_;
  std::vector<size_t> ends_;  // where each line ends: in text_, or in lines_
};

}  // namespace quorvel
