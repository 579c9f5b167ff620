// The record checks of the catalog check.
#pragma once

#include <cstdint>
#include <functional>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_file.h"
#include "catalog/format/record.h"
#include "catalog/tools/check_report.h"

namespace quorvel {

// Reads the records of the file and adds to the report what the window would meet or hide in
// each, and the reading's failure, if any: told with the line where the shift of the items
// began when that explains it (`shift_at_end` gives it, 0 for none; asked only on a failure).
// Counts in `counts` the records and the lines of the catalog list they make. A cause told
// first folds what follows from it into its own line, unless `every`: a header row, and a
// shift of the items (`shift_of` tells where the shift a line is read in began, 0 for none),
// whose records are then told in one line where the shift ends.
void CheckRecords(const CatalogFile& file, const AppFolder& folder,
                  const std::function<int64_t()>& shift_at_end,
                  const std::function<int64_t(int64_t)>& shift_of, Report& report,
                  CheckCounts& counts, bool every = false);

// Whether the record is a spreadsheet's header row: three of its four items name their column.
bool LooksLikeHeaderRow(const CatalogRecord& record);

}  // namespace quorvel
