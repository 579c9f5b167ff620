// A record of the catalog: its four items as the file holds them and decoded, and the relative
// path of its entry.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

struct CatalogRecord {
  std::u16string GroupCode;
  std::u16string FileName;
  std::u16string Title;
  std::u16string Remarks;
};

// A record's four items as the file holds them, before decoding: the fast paths look at these
// bytes and decode only what they show.
struct RawRecord {
  std::string GroupCode;
  std::string FileName;
  std::string Title;
  std::string Remarks;
  bool utf8 = false;  // the file is UTF-8 (a byte order mark, or IsUtf8File), not CP932
};

// The record of the raw items, decoded.
void DecodeRecord(const RawRecord& raw, CatalogRecord& record);

// Decodes one raw item of a file in the given encoding.
void DecodeItem(std::string_view bytes, bool utf8, std::u16string& out);

// The folder of an entry is characters 2 to 11 of its group code: ten at most.
inline constexpr int kFolderChars = 10;

// The folder part (characters 2 to 11 of GroupCode, trimmed), a backslash, and the trimmed
// FileName.
std::u16string RelativePath(const CatalogRecord& record);

}  // namespace quorvel
