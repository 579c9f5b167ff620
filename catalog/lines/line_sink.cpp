// The sinks of lines.
#include "catalog/lines/line_sink.h"

namespace quorvel {

// A sink is only handed the form it asked for.
void LineSink::Lines(LineBlock) {}
void LineSink::Text(std::string_view) {}

void EachLine::Lines(LineBlock lines) {
  for (size_t i = 0; i < lines.size(); ++i) each_(std::u16string(lines.Line(i)));
}

}  // namespace quorvel
