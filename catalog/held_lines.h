// The lines of one chunk of the catalog, held from the worker thread that makes them until the
// caller's thread hands them to the sink. For a sink of UTF-8 text they are encoded on the
// worker, so that the caller's thread only passes the bytes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/line_sink.h"

namespace quorvel {

// Where lines go: one by one to a LineSink, or many at a time to a TextSink, with the rule on
// control characters for text.
struct LineOutput {
  const LineSink* lines = nullptr;
  const TextSink* text = nullptr;
  Controls controls = Controls::kKept;
};

class HeldLines {
 public:
  void Clear();
  void Add(std::u16string line, const LineOutput& out);
  // A line for a text sink made as UTF-8 already, without its line feed.
  void AddText(std::string_view line);
  size_t size() const { return ends_.size(); }
  // About the memory the lines take.
  size_t Bytes() const { return text_.size() + line_bytes_; }
  // Hands lines [from, to) to the output.
  void HandOn(size_t from, size_t to, const LineOutput& out);

 private:
  std::vector<std::u16string> lines_;
  std::string text_;
  std::vector<size_t> ends_;  // where each line ends: in text_, or its index + 1 in lines_
  size_t line_bytes_ = 0;     // of lines_
};

}  // namespace quorvel
