// The receiver of list lines: the catalog list and the search hand their lines to it one at a
// time, in catalog order, so that nothing but the caller's list ever holds them all.
#pragma once

#include <functional>
#include <string>

namespace quorvel {

using LineSink = std::function<void(std::u16string line)>;

}  // namespace quorvel
