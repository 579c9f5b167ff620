// Opening an entry: the relative path read back from the end of a list line, the full path
// below the application folder, and the seam through which the file is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Opens a file with the application the desktop associates with its type.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual void Open(const std::string& full_path) = 0;
};

// The characters at the end of the line whose widths add up to 31 columns: the fitted relative
// path of a catalog or result line.
std::u16string PathColumn(std::u16string_view line);

// The application folder followed by a record's relative path, each backslash turned into
// '/', as UTF-8: the file that a line showing that path opens.
std::string EntryPath(std::u16string_view relative_path);

// The application folder followed by the trimmed path column of `line`, each backslash turned
// into '/', as UTF-8; the application folder itself when no line is given.
std::string FullPath(std::optional<std::u16string_view> line);

// Hands the full path of `line` to `owner`, the opener of the window the line was chosen in.
void OpenEntry(std::optional<std::u16string_view> line, Opener& owner);

}  // namespace quorvel
