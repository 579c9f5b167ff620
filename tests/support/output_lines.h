// A program's output split into lines, for the tests that compare it line by line.
#pragma once

#include <string>
#include <vector>

namespace quorvel::test {

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The UTF-8 output split into lines, as UTF-16.
std::vector<std::u16string> OutputLines(const std::string& utf8);

}  // namespace quorvel::test
