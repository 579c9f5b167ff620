// The lines of the two lists, built in one place: a catalog line (title, path) and a result line
// (title, remarks, path), each piece fitted to its columns; as UTF-16 from a decoded record, or
// as UTF-8 straight from the items of a CP932 or a UTF-8 record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog/format/catalog_reader.h"
#include "catalog/lines/held_lines.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932_utf8.h"
#include "catalog/text/utf8_fitting.h"

namespace quorvel {

inline constexpr int kTitleColumns = 60;
inline constexpr int kRemarksColumns = 74;
inline constexpr int kPathColumns = 31;
inline constexpr int kCatalogLineColumns = kTitleColumns + kPathColumns;
inline constexpr int kResultLineColumns = kTitleColumns + kRemarksColumns + kPathColumns;

// Title in 60 columns, then the relative path in 31.
std::u16string CatalogLine(const CatalogRecord& record);

// Title in 60 columns, remarks in 74, relative path in 31.
std::u16string ResultLine(const CatalogRecord& record);

// Adds a record's relative path (RelativePath) from its CP932 group code and file name.
void AddRelativePath(Cp932Fitter& fitter, std::string_view group_code, std::string_view file_name);

// Adds a record's relative path from its UTF-8 group code and file name.
void AddRelativePath(Utf8Fitter& fitter, std::string_view group_code, std::string_view file_name);

// The catalog line and the result line of a record's items (GroupCode, FileName, Title,
// Remarks), as the file holds them in UTF-8 or CP932, written straight from the bytes in the
// form the sink asks for (`text` is LineSink::text()) and added to `lines`: text with its rule on
// control characters, or a line of a block with them kept, which is CatalogLine and ResultLine
// of the decoded record.
void AddCatalogLine(const std::string_view (&items)[4], bool utf8, std::optional<Controls> text,
                    HeldLines& lines);
void AddResultLine(const std::string_view (&items)[4], bool utf8, std::optional<Controls> text,
                   HeldLines& lines);

}  // namespace quorvel
