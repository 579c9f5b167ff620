// The receiver of list lines: the catalog list and the search hand their lines to it one at a
// time, in catalog order, so that nothing but the caller's list ever holds them all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text/chars.h"

namespace quorvel {

using LineSink = std::function<void(std::u16string line)>;

// The same lines as UTF-8, each followed by a line feed, many at a time: for output that needs
// only their bytes.
using TextSink = std::function<void(std::string_view lines)>;

// Many lines in one buffer, as the window takes them: moving a chunk's lines as one block costs
// the caller's thread nothing per line, where a string per line costs an allocation, a copy and
// a free on it.
struct LineBlock {
  std::u16string text;
  size_t begin = 0;          // where the first line begins in `text`
  std::vector<size_t> ends;  // where each line ends in `text`; the next begins there

  size_t size() const { return ends.size(); }
  std::u16string_view Line(size_t i) const {
    const size_t from = i == 0 ? begin : ends[i - 1];
    return std::u16string_view(text).substr(from, ends[i] - from);
  }
};

using BlockSink = std::function<void(LineBlock lines)>;


}  // namespace quorvel
