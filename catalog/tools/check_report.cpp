// The report of the catalog check.
#include "catalog/tools/check_report.h"

#include <utility>

#include "catalog/text/chars.h"

namespace quorvel {

// Control characters leave the path once, here, so the other methods append `path_` as it stands.
Report::Report(const std::string& path, LineFindings lines, std::ostream& out)
    : path_(ControlsToSpaces(path)), lines_(std::move(lines)), out_(out) {}

void Report::Add(const Finding& finding) {
  WriteLinesBefore(finding.line, finding.rank);
  Write(finding);
}

void Report::Say(const std::string& text) { text_ += path_ + ": " + ControlsToSpaces(text) + "\n"; }

void Report::Finish(CheckCounts& counts) {
  // Must precede the copying of the counts, since Write raises them for each raw-line finding
  // still to come.
  WriteLinesBefore(INT64_MAX, Rank::kBytes);
  counts.errors = errors_;
  counts.warnings = warnings_;
  counts.notes = notes_;
  // `records` and `catalog_lines` are the caller's to fill in beforehand.
  text_ += path_ + ": レコード " + std::to_string(counts.records) + " 件、一覧の行 " +
           std::to_string(counts.catalog_lines) + " 行、エラー " + std::to_string(errors_) +
           " 件、警告 " + std::to_string(warnings_) + " 件、注記 " + std::to_string(notes_) +
           " 件\n";
  out_ << text_;
  text_.clear();
}

void Report::WriteLinesBefore(int64_t line, Rank rank) {
  lines_(line, rank, [this](const Finding& f) { Write(f); });
}

void Report::Write(const Finding& f) {
  text_ += path_;
  if (f.line > 0) (text_ += ':') += std::to_string(f.line);
  text_ += ": ";
  switch (f.kind) {
    case Kind::kError:
      ++errors_;
      text_ += "エラー";
      break;
    case Kind::kWarning:
      ++warnings_;
      text_ += "警告";
      break;
    case Kind::kNote:
      ++notes_;
      text_ += "注記";
      break;
  }
  // The findings quote the catalog, which must not reach a terminal's controls.
  text_ += ": " + ControlsToSpaces(f.text) + "\n";
  // Tested only after a whole finding, so a piece over 65536 bytes still ends at a line's end;
  // Finish writes the remainder.
  if (text_.size() > (1 << 16)) {
    out_ << text_;
    text_.clear();
  }
}

}  // namespace quorvel
