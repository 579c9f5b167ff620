// Opening an entry: the relative path read back from the end of a list line and the full path
// below the application folder, handed to an opener.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog/format/app_folder.h"
#include "catalog/system/opener.h"

namespace quorvel {

// The characters at the end of the line whose widths add up to 31 columns: the fitted relative
// path of a catalog or result line.
std::u16string PathColumn(std::u16string_view line);

// The application folder followed by a record's relative path, each backslash turned into
// '/', as UTF-8: the file that a line showing that path opens.
std::string EntryPath(const AppFolder& folder, std::u16string_view relative_path);

// The application folder followed by the trimmed path column of `line`, each backslash turned
// into '/', as UTF-8; the application folder itself when no line is given.
std::string FullPath(const AppFolder& folder, std::optional<std::u16string_view> line);

// Hands the full path of `line` to `owner`, the opener of the window the line was chosen in.
void OpenEntry(const AppFolder& folder, std::optional<std::u16string_view> line, Opener& owner);

}  // namespace quorvel
