// Checking a catalog for the person who writes it: every problem that the window would meet
// or hide, one line each in the form editors jump to, "FILE:LINE: 誤り|警告|注記: …", then a
// line that sums them up. The catalog is read exactly as the window reads it; nothing is written.
#pragma once

#include <cstdint>
#include <ostream>

namespace quorvel {

struct CheckCounts {
  int64_t records = 0;        // the records read
  int64_t catalog_lines = 0;  // the lines of the catalog list they make
  int64_t errors = 0;         // problems that keep an entry from opening or the file from reading
  int64_t warnings = 0;       // what the window cuts, hides or shows twice
  int64_t notes = 0;          // what only matters to the Windows version
};

// Checks the catalog of the application folder and writes its problems, in line order, and
// the summary line to `out`. Throws CatalogError when the catalog cannot be opened at all.
CheckCounts CheckCatalog(std::ostream& out);

}  // namespace quorvel
