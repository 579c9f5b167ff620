// The catalog check: the line-shape pass, then the record checks, into one report.
#include "catalog/tools/catalog_check.h"

#include "catalog/tools/check_lines.h"
#include "catalog/tools/check_records.h"

namespace quorvel {

CheckCounts CheckCatalog(const CatalogFile& file, const AppFolder& folder, std::ostream& out) {
  Findings lines;
  const int64_t shifted = ScanLines(file, lines);
  Report report(file.path, std::move(lines), out);
  CheckCounts counts;
  CheckRecords(file, folder, shifted, report, counts);
  report.Finish(counts);
  return counts;
}

}  // namespace quorvel
