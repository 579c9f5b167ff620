// The catalog list: one line for each run of records with the same group key.
#pragma once

#include <functional>
#include <string>

#include "catalog/format/catalog_reader.h"
#include "catalog/lines/list_lines.h"
#include "catalog/lines/line_sink.h"
#include "catalog/format/parallel_scan.h"

namespace quorvel {

// The group key of a record, case-folded: the trimmed group codes of two records are TextEqual
// exactly when their keys are equal.
void FoldedKey(std::u16string_view group_code, std::u16string& key);

// Receives a warning, in Japanese, about a record whose file cannot be opened from its line.
using WarningSink = std::function<void(const std::string& message)>;

// Reads the catalog file at `path` and hands the line of the first record of every run to
// `sink`. A run is a sequence of neighbours whose trimmed group codes are equal, letter case
// ignored; the first run is compared against an empty key, so leading blank keys are not listed.
// Every record whose relative path is wider than the path column is reported to `warn`: its
// line, here or in the search results, can no longer open the file. The records are read on
// every core; the lines and warnings reach their sinks on the caller's thread, in order.
void ListCatalog(const std::string& path, const LineSink& sink, const WarningSink& warn = {},
                 const ScanOptions& options = {});

// ListCatalog with the lines as UTF-8 text, made on the worker threads: for output that needs
// only their bytes.
void ListCatalogText(const std::string& path, const TextSink& sink, const WarningSink& warn = {},
                     const ScanOptions& options = {}, Controls controls = Controls::kKept);

// ListCatalog with the lines in blocks, each of them holding the lines of many records.
void ListCatalogBlocks(const std::string& path, const BlockSink& sink, const WarningSink& warn = {},
                       const ScanOptions& options = {});

// The warning about the record on `line` whose relative path is too wide for its column.
std::string PathWarning(const std::string& path, int64_t line, std::u16string_view relative);

// ListCatalog on the catalog of the application folder.
void LoadCatalogList(const LineSink& sink, const WarningSink& warn = {});

}  // namespace quorvel
