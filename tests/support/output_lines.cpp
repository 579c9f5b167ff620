// A program's output split into lines.
#include "tests/support/output_lines.h"

#include <sstream>

#include "catalog/text/utf8.h"

namespace quorvel::test {

// A line feed at the end adds no empty line: "a\nb\n" and "a\nb" both give two lines, "a\n\nb"
// gives three, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::u16string> OutputLines(const std::string& utf8) {
  std::vector<std::u16string> lines;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) lines.push_back(DecodeUtf8(line));
  return lines;
}

}  // namespace quorvel::test
