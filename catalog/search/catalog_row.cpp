// The catalog line of a result line.
#include "catalog/search/catalog_row.h"

#include <algorithm>
#include <string>

#include "catalog/format/catalog_reader.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/list_lines.h"
#include "catalog/search/search.h"

namespace quorvel {

std::optional<size_t> CatalogRowOf(const CatalogFile& file,
                                   const std::vector<std::u16string>& keywords,
                                   std::u16string_view result_line, size_t occurrence) {
  CatalogReader reader(file);
  CatalogRecord record;
  // The runs counted as the catalog list makes them: against an empty key first.
  std::u16string previous, key;
  size_t runs = 0;
  size_t seen = 0;
  while (reader.Next(record)) {
    FoldedKey(record.GroupCode, key);
    if (key != previous) ++runs;
    key.swap(previous);
    const bool matches = std::any_of(keywords.begin(), keywords.end(), [&](const auto& keyword) {
      return RecordMatches(record, keyword);
    });
    if (!matches || ResultLine(record) != result_line) continue;
    if (seen++ < occurrence) continue;
    if (runs == 0) return std::nullopt;
    return runs - 1;
  }
  return std::nullopt;
}

}  // namespace quorvel
