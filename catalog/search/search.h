// The keyword search: a result line for every record whose fields, joined, contain the
// keyword, ignoring case, width, kana type and the JIS/CP932 twin characters (SearchForm).
#pragma once

#include <string>
#include <string_view>

#include "catalog/format/catalog_reader.h"
#include "catalog/lines/list_lines.h"
#include "catalog/lines/line_sink.h"
#include "catalog/format/parallel_scan.h"

namespace quorvel {

// Whether the keyword (narrowed already or not) occurs in the record's four fields joined in
// file order, ignoring what the search ignores (SearchForm). A keyword may span two fields.
// This is the plain form of the test SearchFile makes on the records' bytes.
bool RecordMatches(const CatalogRecord& record, std::u16string_view keyword);

// Reads the catalog file at `path` and hands the result line of every matching record to
// `sink`, in catalog order, on the caller's thread; the records are read and searched on every
// core. The caller makes sure the keyword is not blank; it is used untrimmed.
void SearchFile(const std::string& path, std::u16string_view text, const LineSink& sink,
                const ScanOptions& options = {});

// SearchFile with the lines as UTF-8 text, made on the worker threads: for output that needs
// only their bytes.
void SearchFileText(const std::string& path, std::u16string_view text, const TextSink& sink,
                    const ScanOptions& options = {}, Controls controls = Controls::kKept);

// SearchFile with the lines in blocks, each of them holding the lines of many records.
void SearchFileBlocks(const std::string& path, std::u16string_view text, const BlockSink& sink,
                      const ScanOptions& options = {});

// SearchFile on the catalog of the application folder.
void SearchCatalog(std::u16string_view text, const LineSink& sink);

}  // namespace quorvel
