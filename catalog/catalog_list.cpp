// The catalog list.
#include "catalog/catalog_list.h"

#include "catalog/app_folder.h"
#include "catalog/columns.h"
#include "catalog/text.h"

namespace quorvel {

std::u16string CatalogLine(const CatalogRecord& record) {
  return FitColumns(record.Title, kTitleColumns) + FitColumns(RelativePath(record), kPathColumns);
}

void ListCatalog(const std::string& path, const LineSink& sink, const WarningSink& warn) {
  std::u16string previous;
  ReadCatalog(path, [&](const CatalogRecord& record, int64_t line) {
    std::u16string key = TrimSpaces(record.GroupCode);
    if (!TextEqual(key, previous)) sink(CatalogLine(record));
    previous = std::move(key);
    if (warn) {
      const std::u16string relative = RelativePath(record);
      if (AnsiWidth(relative) > kPathColumns) {
        warn("警告: " + path + " の " + std::to_string(line) + " 行目: ファイルの場所「" +
             ToUtf8(relative) + "」が " + std::to_string(kPathColumns) +
             " 桁を超えるため、一覧の行からは開けません");
      }
    }
  });
}

void LoadCatalogList(const LineSink& sink, const WarningSink& warn) {
  ListCatalog(CatalogFile(), sink, warn);
}

}  // namespace quorvel
