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

// The names of a folder, in order, with their search forms and those of their stems.
struct Listing {
  std::vector<std::u16string> names;
  std::vector<std::string> folded, folded_stems;
};

Listing ListingOf(std::vector<std::u16string> names);

// Among the names of `listing`, the one nearest to `missing` by the rules above; nullopt where
// none is near. Each name weighed by its edit distance takes one of `comparisons`; none is,
// once they are used up.
std::optional<std::u16string> NearName(std::u16string_view missing, const Listing& listing,
                                       size_t& comparisons);

// The entries of folders read once each, for the near names of many records.
class FolderNames {
 public:
  // The path below `root` (a folder ending in '/') that `relative` (steps joined by '\') most
  // likely meant, where `relative` does not exist and the path found does; each step that is
  // not there is replaced by its near name.
  std::optional<std::u16string> Meant(const std::string& root, std::u16string_view relative);

 private:
  const Listing& In(const std::string& folder);
  std::unordered_map<std::string, Listing> folders_;
  // What a step in a folder was taken for: the records of a group share their folder's.
  std::unordered_map<std::string, std::optional<std::u16string>> meant_;
  // A catalog of many missing files in large folders is checked in seconds, not hours: past
  // this, only the names that differ in width, case or extension are suggested.
  size_t comparisons_ = 4'000'000;
};

}  // namespace quorvel
