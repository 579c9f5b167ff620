// The sinks of lines.
#include "catalog/lines/line_sink.h"

#include "catalog/text/fitted_text.h"

namespace quorvel {

// A sink is only handed the form it asked for.
void LineSink::Lines(LineBlock) {}
void LineSink::Text(std::string_view) {}

void EachLine::Lines(LineBlock lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string line;
    AppendUtf16(lines.Line(i), line);
    each_(std::move(line));
  }
}

}  // namespace quorvel
