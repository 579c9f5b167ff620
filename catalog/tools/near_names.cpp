// Near names.
#include "catalog/tools/near_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A folder with more entries than this is not searched for names a key or two away: the check
// of a catalog of many missing files would take far longer than the check itself.
constexpr size_t kMostNamesCompared = 4000;

std::u16string_view Stem(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int EditDistance(std::u16string_view a, std::u16string_view b, int limit) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > static_cast<size_t>(limit)) return limit + 1;
  // Three rows of the table: two back for a swap.
  std::vector<int> before(m + 1), last(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    int least = row[0];
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
      least = std::min(least, row[j]);
    }
    if (least > limit) return limit + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[m], limit + 1);
}

Listing ListingOf(std::vector<std::u16string> names) {
  // The same suggestion whatever order the file system lists them in.
  std::sort(names.begin(), names.end());
  Listing listing;
  for (const std::u16string& name : names) {
    listing.folded.push_back(SearchForm(name));
    const std::u16string_view stem = Stem(name);
    // A name without an extension has no stem to share with another.
    listing.folded_stems.push_back(stem.size() < name.size() ? SearchForm(stem) : std::string());
  }
  listing.names = std::move(names);
  return listing;
}

std::optional<std::u16string> NearName(std::u16string_view missing, const Listing& listing,
                                       size_t& comparisons) {
  if (missing.empty()) return std::nullopt;
  const std::string folded = SearchForm(missing);
  const std::string folded_stem = SearchForm(Stem(missing));
  size_t best = SIZE_MAX;
  int best_rank = 4;  // 0 the same folded, 1 the same stem, 2 and 3 a key or two away
  // A slip in a short name could be any other short name: a.txt is no slip of b.txt.
  const int slips = std::min<int>(2, static_cast<int>(Stem(missing).size()) / 3);
  const bool compare =
      listing.names.size() <= kMostNamesCompared && comparisons >= listing.names.size();
  if (compare) comparisons -= listing.names.size();
  for (size_t i = 0; i < listing.names.size() && best_rank > 0; ++i) {
    int rank = 4;
    if (listing.folded[i] == folded) {
      rank = 0;
    } else if (!listing.folded_stems[i].empty() && listing.folded_stems[i] == folded_stem) {
      rank = 1;
    } else if (compare && slips > 0) {
      const int distance = EditDistance(missing, listing.names[i], slips);
      if (distance <= slips) rank = 1 + distance;
    }
    if (rank < best_rank) {
      best_rank = rank;
      best = i;
    }
  }
  if (best == SIZE_MAX) return std::nullopt;
  return listing.names[best];
}

const Listing& FolderNames::In(const std::string& folder) {
  const auto [it, fresh] = folders_.try_emplace(folder);
  if (fresh) {
    std::vector<std::u16string> names;
    std::error_code ec;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
      names.push_back(DecodeUtf8(entry->path().filename().string()));
    }
    it->second = ListingOf(std::move(names));
  }
  return it->second;
}

std::optional<std::u16string> FolderNames::Meant(const std::string& root,
                                                 std::u16string_view relative) {
  std::string folder = root;
  std::u16string meant;
  bool changed = false;
  for (size_t from = 0; from <= relative.size();) {
    size_t to = relative.find(u'\\', from);
    if (to == std::u16string_view::npos) to = relative.size();
    std::u16string step(relative.substr(from, to - from));
    // Looked up in the folder's names, read once, rather than asked of the file system again.
    const Listing& listing = In(folder);
    const bool dots = step == u"." || step == u"..";
    if (!step.empty() && !dots &&
        !std::binary_search(listing.names.begin(), listing.names.end(), step)) {
      const auto [known, fresh] = meant_.try_emplace(folder + '\0' + ToUtf8(step));
      if (fresh) known->second = NearName(step, listing, comparisons_);
      const std::optional<std::u16string>& near = known->second;
      if (!near) return std::nullopt;
      step = *near;
      changed = true;
    }
    if (from > 0) meant += u'\\';
    meant += step;
    folder += ToUtf8(step) + "/";
    from = to + 1;
  }
  return changed ? std::optional(meant) : std::nullopt;
}

}  // namespace quorvel
