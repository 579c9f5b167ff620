// The report of the catalog check: the findings in line order, one line each in the form
// editors jump to, "FILE:LINE: エラー|警告|注記: …", then a line that sums them up.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {

struct CheckCounts {
  int64_t records = 0;        // the records read
  int64_t catalog_lines = 0;  // the lines of the catalog list they make
  int64_t errors = 0;         // problems that keep an entry from opening or the file from reading
  int64_t warnings = 0;       // what the window cuts, hides or shows twice
  int64_t notes = 0;          // what only matters to the Windows version
};

enum class Kind { kError, kWarning, kNote };

// Within one line: what is wrong with the line's items first, since it explains the rest,
// then what the record shows, then its bytes.
enum class Rank { kShape, kRecord, kBytes };

struct Finding {
  int64_t line;  // 0 for none
  Rank rank;
  Kind kind;
  std::string text;
};

using Findings = std::vector<Finding>;

using FindingSink = std::function<void(const Finding&)>;
// Writes to its last argument, in line order, the findings of the raw lines before a line and a
// rank.
using LineFindings = std::function<void(int64_t line, Rank rank, const FindingSink& write)>;

// Writes the findings in line order as they come: those of the raw lines, taken from `lines` as
// far as each record's finding needs, merged with those of the records, which come in the order
// of their lines. Only the counts are kept.
class Report {
 public:
  Report(const std::string& path, LineFindings lines, std::ostream& out);

  void Add(const Finding& finding);
  // A line of its own before the findings, that counts as none: how the file was read.
  void Say(const std::string& text);
  // The records have come as far as `line`: what the raw lines found before it is written now,
  // not held to the end.
  void Reached(int64_t line) { WriteLinesBefore(line, Rank::kShape); }
  // Writes what is left, then the summary, with the counts of the findings filled in.
  void Finish(CheckCounts& counts);

 private:
  void WriteLinesBefore(int64_t line, Rank rank);
  void Write(const Finding& f);

  const std::string path_;
  LineFindings lines_;
  std::ostream& out_;
  std::string text_;  // written in large pieces
  int64_t errors_ = 0, warnings_ = 0, notes_ = 0;
};

}  // namespace quorvel
