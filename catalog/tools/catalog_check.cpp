// The catalog check: the line-shape pass beside the record checks, into one report.
#include "catalog/tools/catalog_check.h"

#include "catalog/format/encoding_report.h"
#include "catalog/tools/check_lines.h"
#include "catalog/tools/check_records.h"

namespace quorvel {

CheckCounts CheckCatalog(const CatalogFile& file, const AppFolder& folder, std::ostream& out,
                         bool every) {
  const EncodingReport encoding = DescribeEncoding(file);
  // The two passes side by side, the raw lines read only as far as the records have come. A
  // UTF-8 file read as CP932 for a stray byte garbles line after line: told once, at its cause.
  LinePass lines(file, encoding.nearly_utf8);
  Report report(
      file.path,
      [&lines](int64_t line, Rank rank, const FindingSink& write) {
        lines.WriteBefore(line, rank, write);
      },
      out);
  report.Say(EncodingText(encoding));
  CheckCounts counts;
  CheckRecords(
      file, folder, [&file] { return ShiftAtEnd(file); },
      [&lines](int64_t line) { return lines.ShiftOf(line); }, report, counts, every);
  report.Reached(INT64_MAX);
  if (lines.folded() > 0) {
    report.Add({0, Rank::kBytes, Kind::kWarning,
                "シフトJIS として読めないバイトのある行がほかに " + std::to_string(lines.folded()) +
                    " 行あります。UTF-8 として読めないバイトのためシフトJIS として読んだことによる"
                    "もので、それを直すとなくなります"});
  }
  report.Finish(counts);
  return counts;
}

}  // namespace quorvel
