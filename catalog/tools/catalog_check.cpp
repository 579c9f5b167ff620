// The catalog check: the line-shape pass beside the record checks, into one report.
#include "catalog/tools/catalog_check.h"

#include "catalog/tools/check_lines.h"
#include "catalog/tools/check_records.h"

namespace quorvel {

CheckCounts CheckCatalog(const CatalogFile& file, const AppFolder& folder, std::ostream& out) {
  // The two passes side by side, the raw lines read only as far as the records have come.
  LinePass lines(file);
  Report report(
      file.path,
      [&lines](int64_t line, Rank rank, const FindingSink& write) {
        lines.WriteBefore(line, rank, write);
      },
      out);
  CheckCounts counts;
  CheckRecords(file, folder, [&file] { return ShiftAtEnd(file); }, report, counts);
  report.Finish(counts);
  return counts;
}

}  // namespace quorvel
