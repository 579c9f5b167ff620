// What an author most likely meant by a file or folder that is not there: a name in the same
// folder that differs only in width, letter case or kana type, or only in its extension, or by
// a slip of a key or two (edit distance 2 at most, two letters swapped counting one).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

// The edit distance of `a` and `b` in characters of UTF-16, with two neighbours swapped as one
// edit; `limit` + 1 once it is over `limit`.
int EditDistance(std::u16string_view a, std::u16string_view b, int limit);

// Among `names`, the one nearest to `missing` by the rules above; nullopt where none is near.
std::optional<std::u16string> NearName(std::u16string_view missing,
                                       const std::vector<std::u16string>& names);

// The entries of folders read once each, for the near names of many records.
class FolderNames {
 public:
  // The path below `root` (a folder ending in '/') that `relative` (steps joined by '\') most
  // likely meant, where `relative` does not exist and the path found does; each step that is
  // not there is replaced by its near name.
  std::optional<std::u16string> Meant(const std::string& root, std::u16string_view relative);

 private:
  const std::vector<std::u16string>& In(const std::string& folder);
  std::unordered_map<std::string, std::vector<std::u16string>> folders_;
};

}  // namespace quorvel
