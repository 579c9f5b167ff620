// The catalog list: one line for each run of records with the same group key.
#pragma once

#include <functional>
#include <string>

#include "catalog/format/catalog_file.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/lines/line_sink.h"
#include "catalog/lines/list_lines.h"

namespace quorvel {

// The group key of a record, case-folded: the trimmed group codes of two records are TextEqual
// exactly when their keys are equal.
void FoldedKey(std::u16string_view group_code, std::u16string& key);

// Receives a warning, in Japanese, about a record whose file cannot be opened from its line.
using WarningSink = std::function<void(const std::string& message)>;

// Reads the catalog file and hands the line of the first record of every run to `sink`. A run
// is a sequence of neighbours whose trimmed group codes are equal, letter case ignored; the
// first run is compared against an empty key, so leading blank keys are not listed. Every
// record whose relative path is wider than the path column is reported to `warn`: its line,
// here or in the search results, can no longer open the file. The records are read on every
// core; the lines and warnings reach their sinks on the caller's thread, in order.
void LoadCatalogList(const CatalogFile& file, LineSink& sink, const WarningSink& warn = {},
                     const ScanOptions& options = {});

// The warning about the record on `line` whose relative path is too wide for its column.
std::string PathWarning(const std::string& path, int64_t line, std::u16string_view relative);

}  // namespace quorvel
