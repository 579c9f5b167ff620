// The catalog list: one line for each run of records with the same group key.
#pragma once

#include <string>

#include "catalog/catalog_reader.h"
#include "catalog/line_sink.h"

namespace quorvel {

inline constexpr int kTitleColumns = 60;
inline constexpr int kPathColumns = 31;
inline constexpr int kCatalogLineColumns = kTitleColumns + kPathColumns;

// Title in 60 columns, then the relative path in 31.
std::u16string CatalogLine(const CatalogRecord& record);

// Reads the catalog file at `path` and hands the line of the first record of every run to
// `sink`. A run is a sequence of neighbours whose trimmed group codes are equal, letter case
// ignored; the first run is compared against an empty key, so leading blank keys are not listed.
void ListCatalog(const std::string& path, const LineSink& sink);

// ListCatalog on the catalog of the application folder.
void LoadCatalogList(const LineSink& sink);

}  // namespace quorvel
