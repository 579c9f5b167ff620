// The lines of the two lists.
#include "catalog/lines/list_lines.h"

#include "catalog/text/columns.h"

namespace quorvel {

std::u16string CatalogLine(const CatalogRecord& record) {
  std::u16string line;
  line.reserve(kCatalogLineColumns);
  AppendFitted(record.Title, kTitleColumns, line);
  AppendFitted(RelativePath(record), kPathColumns, line);
  return line;
}

std::u16string ResultLine(const CatalogRecord& record) {
  std::u16string line;
  line.reserve(kResultLineColumns);
  AppendFitted(record.Title, kTitleColumns, line);
  AppendFitted(record.Remarks, kRemarksColumns, line);
  AppendFitted(RelativePath(record), kPathColumns, line);
  return line;
}

void AddRelativePath(Cp932Fitter& fitter, std::string_view group_code, std::string_view file_name) {
  fitter.Add(TrimSpacesCp932(MidCp932(group_code, 2, kFolderChars)));
  fitter.Add("\\");
  fitter.Add(TrimSpacesCp932(file_name));
}

namespace {

// The relative path's column after the text columns already written up to `end`.
char* FinishWithPath(const std::string_view (&items)[4], Controls controls, char* end) {
  Cp932Fitter path(end, kPathColumns, controls);
  AddRelativePath(path, items[0], items[1]);
  return path.Finish();
}

}  // namespace

void AddCatalogText(const std::string_view (&items)[4], Controls controls, HeldLines& lines) {
  char line[FittedBytes(kCatalogLineColumns)];
  char* end = WriteFittedCp932(items[2], kTitleColumns, controls, line);
  end = FinishWithPath(items, controls, end);
  lines.AddText(std::string_view(line, static_cast<size_t>(end - line)));
}

void AddResultText(const std::string_view (&items)[4], Controls controls, HeldLines& lines) {
  char line[FittedBytes(kResultLineColumns)];
  char* end = WriteFittedCp932(items[2], kTitleColumns, controls, line);
  end = WriteFittedCp932(items[3], kRemarksColumns, controls, end);
  end = FinishWithPath(items, controls, end);
  lines.AddText(std::string_view(line, static_cast<size_t>(end - line)));
}

}  // namespace quorvel
