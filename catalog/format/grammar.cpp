// The failure texts of the format.
#include "catalog/format/grammar.h"

#include <cerrno>
#include <cstring>

namespace quorvel {

// Turns an errno, a limit or a count into a cause phrase without path or line, which CatalogError
// is given separately.
std::string OpenFailure(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "ファイルがありません";
    case EACCES:
    case EPERM:
      return "読み取りの権限がありません";
    case EISDIR:
      return "ファイルではなくフォルダーです";
    default:
      // The system's own wording follows the process locale, so this part need not be Japanese.
      return std::string("ファイルを開けません（") + std::strerror(err) + "）";
  }
}

std::string NotARegularFile() { return "通常のファイルではありません"; }

// The code need not come from errno: MappedChunks::Failure passes EIO itself for a damaged
// mapping.
std::string ReadFailure(int err) {
  return std::string("読み取りに失敗しました（") + std::strerror(err) + "）";
}

std::string ShortenedWhileRead() { return "読み取りの途中でファイルが短くなりました"; }

std::string UnclosedQuote() { return "引用符が閉じられないままファイルが終わっています"; }

std::string ItemTooLong(size_t max_item_bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // Only whole multiples are shown in MiB, so the limit is never rounded: 16777216 gives "16 MiB",
  // 1000 stays in bytes.
  const std::string limit = max_item_bytes % kMiB == 0
                                ? std::to_string(max_item_bytes / kMiB) + " MiB を"
                                : std::to_string(max_item_bytes) + " バイトを";
  return "項目が長すぎます（" + limit + "超えています）";
}

std::string EndsInRecord(int items) {
  return "レコードの途中でファイルが終わっています（" + std::to_string(kItemsPerRecord) +
         " 項目のうち " + std::to_string(items) + " 項目しかありません）";
}

}  // namespace quorvel
