// The receiver of list lines: the catalog list and the search hand their lines to it one at a
// time, in catalog order, so that nothing but the caller's list ever holds them all.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

using LineSink = std::function<void(std::u16string line)>;

// The same lines as UTF-8, each followed by a line feed, many at a time: for output that needs
// only their bytes.
using TextSink = std::function<void(std::string_view lines)>;

// Whether a TextSink's lines keep their control characters or get a space for each: the command
// line prints a control character as the space the window draws for it, so that a catalog can
// neither move a terminal's cursor nor break a line in two.
enum class Controls { kKept, kSpaces };

}  // namespace quorvel
