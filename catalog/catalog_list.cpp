// The catalog list.
#include "catalog/catalog_list.h"

#include <algorithm>

#include "catalog/app_folder.h"
#include "catalog/columns.h"
#include "catalog/text.h"

namespace quorvel {

std::u16string CatalogLine(const CatalogRecord& record) {
  std::u16string line;
  line.reserve(kCatalogLineColumns);
  AppendFitted(record.Title, kTitleColumns, line);
  AppendFitted(RelativePath(record), kPathColumns, line);
  return line;
}

void FoldedKey(std::u16string_view group_code, std::u16string& key) {
  key.assign(TrimSpacesView(group_code));
  FoldCaseInPlace(key);
}

namespace {

// No character is wider than its bytes, in CP932 or UTF-8, so a record whose group code and
// file name are short enough in bytes needs no closer look.
bool PathSurelyFits(const RawRecord& raw) {
  return std::max<size_t>(raw.GroupCode.size(), 1) + raw.FileName.size() <= kPathColumns;
}

}  // namespace

void ListCatalog(const std::string& path, const LineSink& sink, const WarningSink& warn) {
  // Only the group code of every record is decoded; the rest only where a line is made.
  CatalogReader reader(path);
  RawRecord raw;
  CatalogRecord record;
  std::u16string key, previous;
  while (reader.NextRaw(raw)) {
    DecodeItem(raw.GroupCode, raw.utf8, record.GroupCode);
    FoldedKey(record.GroupCode, key);
    const bool listed = key != previous;
    const bool check_path = warn && !PathSurelyFits(raw);
    if (listed || check_path) DecodeItem(raw.FileName, raw.utf8, record.FileName);
    if (listed) {
      DecodeItem(raw.Title, raw.utf8, record.Title);
      sink(CatalogLine(record));
    }
    key.swap(previous);
    if (check_path) {
      const std::u16string relative = RelativePath(record);
      if (AnsiWidth(relative) > kPathColumns) {
        warn("警告: " + path + " の " + std::to_string(reader.RecordLine()) +
             " 行目: ファイルの場所「" + ToUtf8(relative) + "」が " + std::to_string(kPathColumns) +
             " 桁を超えるため、一覧の行からは開けません");
      }
    }
  }
}

void LoadCatalogList(const LineSink& sink, const WarningSink& warn) {
  ListCatalog(CatalogFile(), sink, warn);
}

}  // namespace quorvel
