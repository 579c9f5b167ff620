// The catalog list.
#include "catalog/catalog_list.h"

#include "catalog/app_folder.h"
#include "catalog/columns.h"
#include "catalog/text.h"

namespace quorvel {

std::u16string CatalogLine(const CatalogRecord& record) {
  return FitColumns(record.Title, kTitleColumns) + FitColumns(RelativePath(record), kPathColumns);
}

void ListCatalog(const std::string& path, const LineSink& sink) {
  std::u16string previous;
  ReadCatalog(path, [&](const CatalogRecord& record) {
    std::u16string key = TrimSpaces(record.GroupCode);
    if (!TextEqual(key, previous)) sink(CatalogLine(record));
    previous = std::move(key);
  });
}

void LoadCatalogList(const LineSink& sink) { ListCatalog(CatalogFile(), sink); }

}  // namespace quorvel
