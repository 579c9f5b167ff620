// The spoken form of a list line.
#include "window/spoken_line.h"

#include <string>

#include "catalog/lines/open_entry.h"
#include "catalog/text/chars.h"
#include "catalog/text/columns.h"
#include "window/line_list.h"

namespace quorvel {

namespace {
// The title column of both kinds of line.
constexpr int kTitleColumns = 60;
}  // namespace

QString SpokenLine(const QString& line) {
  const std::u16string text = ToU16(line);
  const std::u16string path = PathColumn(text);
  const std::u16string_view before_path =
      std::u16string_view(text).substr(0, text.size() - path.size());
  // Every piece of a line is fitted to its columns, so the title is exactly the characters that
  // fill its 60 columns and the rest, on a result line, is the remarks.
  const size_t title_size =
      std::min(FitColumns(before_path, kTitleColumns).size(), before_path.size());
  QStringList parts;
  for (std::u16string_view part : {before_path.substr(0, title_size),
                                   before_path.substr(title_size), std::u16string_view(path)}) {
    const std::u16string_view trimmed = TrimSpacesView(part);
    if (!trimmed.empty()) parts << ToQString(trimmed);
  }
  return parts.join(QStringLiteral("、"));
}

}  // namespace quorvel
