// The one output of the catalog list and the search: their lines go to a LineSink in catalog
// order, many at a time, so that nothing but the caller's list ever holds them all. The lines
// are made on the worker threads as UTF-8, in the form the sink asks for: blocks that a list
// keeps, or text for output that needs only bytes, so that the caller's thread only passes them
// on.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text/chars.h"

namespace quorvel {

// Many lines in one buffer, as a list takes them: moving a chunk's lines as one block costs
// the caller's thread nothing per line, where a string per line costs an allocation, a copy and
// a free on it. The lines are well-formed UTF-8 that keeps their control characters, a byte
// smaller than UTF-16 for most of them: a list makes a line UTF-16 (AppendUtf16) only to show
// it.
struct LineBlock {
  std::string text;
  size_t begin = 0;          // where the first line begins in `text`
  std::vector<size_t> ends;  // where each line ends in `text`; the next begins there

  size_t size() const { return ends.size(); }
  std::string_view Line(size_t i) const {
    const size_t from = i == 0 ? begin : ends[i - 1];
    return std::string_view(text).substr(from, ends[i] - from);
  }
};

class LineSink {
 public:
  virtual ~LineSink() = default;
  // The form of the lines, asked once before the first: nullopt for blocks (Lines), or text
  // (Text) that keeps the control characters or has a space for each: the command line prints
  // a control character as the space the window draws for it, so that a catalog can neither
  // move a terminal's cursor nor break a line in two.
  virtual std::optional<Controls> text() const { return std::nullopt; }
  // Lines many in one block.
  virtual void Lines(LineBlock lines);
  // Lines as UTF-8 text, each followed by a line feed, many at a time.
  virtual void Text(std::string_view lines);
};

// Hands the lines on one by one, as UTF-16, to a function that adds each to a list.
class EachLine : public LineSink {
 public:
  explicit EachLine(std::function<void(std::u16string line)> each) : each_(std::move(each)) {}
  void Lines(LineBlock lines) override;

 private:
  std::function<void(std::u16string line)> each_;
};

// Hands the lines on as UTF-8 text to a function that writes them out.
class TextLines : public LineSink {
 public:
  TextLines(std::function<void(std::string_view lines)> write, Controls controls)
      : write_(std::move(write)), controls_(controls) {}
  std::optional<Controls> text() const override { return controls_; }
  void Text(std::string_view lines) override { write_(lines); }

 private:
  std::function<void(std::string_view lines)> write_;
  Controls controls_;
};

}  // namespace quorvel
