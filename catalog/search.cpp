// The keyword search.
#include "catalog/search.h"

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/columns.h"
#include "catalog/text.h"

namespace quorvel {

std::u16string ResultLine(const CatalogRecord& record) {
  return FitColumns(record.Title, kTitleColumns) + FitColumns(record.Remarks, kRemarksColumns) +
         FitColumns(RelativePath(record), kPathColumns);
}

bool RecordMatches(const CatalogRecord& record, std::u16string_view narrowed_keyword) {
  std::u16string joined;
  joined.reserve(record.GroupCode.size() + record.FileName.size() + record.Title.size() +
                 record.Remarks.size());
  joined.append(record.GroupCode).append(record.FileName).append(record.Title);
  joined.append(record.Remarks);
  return FindText(Narrow(joined), narrowed_keyword) > 0;
}

void SearchFile(const std::string& path, std::u16string_view text, const LineSink& sink) {
  const std::u16string keyword = Narrow(text);
  ReadCatalog(path, [&](const CatalogRecord& record, int64_t) {
    if (RecordMatches(record, keyword)) sink(ResultLine(record));
  });
}

void SearchCatalog(std::u16string_view text, const LineSink& sink) {
  SearchFile(CatalogFile(), text, sink);
}

}  // namespace quorvel
