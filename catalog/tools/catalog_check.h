// Checking a catalog for the person who writes it: every problem that the window would meet
// or hide, one line each in the form editors jump to, "FILE:LINE: エラー|警告|注記: …", then a
// line that sums them up. The file is read twice: as raw lines for the shape of its lines and
// its bytes, then record by record, exactly as the window reads it; nothing is written.
#pragma once

#include <ostream>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_file.h"
#include "catalog/tools/check_report.h"

namespace quorvel {

// Checks the catalog of the application folder `folder`, opened as `file`, and writes its
// problems, in line order, and the summary line to `out`. Only the findings of the raw lines
// are kept; those of the records are written as they come, merged in line order, so that a
// catalog with a problem in every record costs no more memory than a sound one.
// A cause (a header row) is told before what follows from it, which is folded into the cause's
// line unless `every` (-v) asks for every finding.
CheckCounts CheckCatalog(const CatalogFile& file, const AppFolder& folder, std::ostream& out,
                         bool every = false);

}  // namespace quorvel
