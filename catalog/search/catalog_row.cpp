// The catalog line of a result line.
#include "catalog/search/catalog_row.h"

#include <algorithm>
#include <string>

#include "catalog/format/catalog_reader.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/list_lines.h"
#include "catalog/search/keyword_match.h"
#include "catalog/search/search.h"

namespace quorvel {

CatalogRowFound CatalogRowOf(const CatalogFile& file, const std::vector<std::u16string>& keywords,
                             std::u16string_view result_line, size_t occurrence) {
  std::vector<SearchKey> keys;
  for (const std::u16string& keyword : keywords) keys.push_back(MakeSearchKey(keyword));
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
    if (ResultLine(record) != result_line || !RecordMatchesAny(record, keys)) continue;
    if (seen++ < occurrence) continue;
    return {true, runs == 0 ? std::nullopt : std::optional<size_t>(runs - 1)};
  }
  return {};
}

}  // namespace quorvel
