// Records: decoding and the relative path.
#include "catalog/format/record.h"

#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"

namespace quorvel {

// Turns a record's raw bytes into UTF-16, with one flag per record choosing the decoder for all
// four items, and builds the entry's relative path from the decoded group code and file name.
void DecodeItem(std::string_view bytes, bool utf8, std::u16string& out) {
  if (utf8) {
    out = DecodeUtf8(bytes);
  } else {
    DecodeCp932Into(bytes, out);
  }
}

void DecodeRecord(const RawRecord& raw, CatalogRecord& record) {
  DecodeItem(raw.GroupCode, raw.utf8, record.GroupCode);
  DecodeItem(raw.FileName, raw.utf8, record.FileName);
  DecodeItem(raw.Title, raw.utf8, record.Title);
  DecodeItem(raw.Remarks, raw.utf8, record.Remarks);
}

std::u16string RelativePath(const CatalogRecord& record) {
  // Cut first, trimmed second: spaces inside the ten characters count towards them.
  const std::u16string_view folder =
      TrimSpacesView(MidCharsView(record.GroupCode, 2, kFolderChars));
  const std::u16string_view file = TrimSpacesView(record.FileName);
  std::u16string path;
  // Room for both parts and the backslash, so the appends need no second allocation.
  path.reserve(folder.size() + 1 + file.size());
  path.append(folder).append(1, u'\\').append(file);
  return path;
}

}  // namespace quorvel
