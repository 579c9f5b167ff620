// The line-shape pass of the catalog check.
#pragma once

#include <cstdint>

#include "catalog/format/catalog_file.h"
#include "catalog/tools/check_report.h"

namespace quorvel {

// Scans the raw lines of the file: adds a finding for every line that holds other than four
// items and for the bytes of a line that do not decode. Returns the line where the shift of
// the items that lasts to the end of the file began, or 0 when the last line ends a record.
int64_t ScanLines(const CatalogFile& file, Findings& findings);

}  // namespace quorvel
