// The catalog line a result line belongs to: the line of the run of records its record stands
// in. A result line does not tell its group, so the catalog is read again to find its record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/format/catalog_file.h"

namespace quorvel {

struct CatalogRowFound {
  bool record = false;  // the record is in the file
  // The row in the catalog list of the run it stands in; none where it stands in the leading
  // run of blank group codes, which the catalog list leaves out.
  std::optional<size_t> row;
};

// Finds the record behind `result_line`: the `occurrence`-th (from 0) record that matches one
// of the `keywords` and has that result line, as the search for them found it. Throws
// CatalogError as a search does.
CatalogRowFound CatalogRowOf(const CatalogFile& file, const std::vector<std::u16string>& keywords,
                             std::u16string_view result_line, size_t occurrence);

}  // namespace quorvel
