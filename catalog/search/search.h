// The keyword search: a result line for every record whose fields, joined, contain the
// keyword, ignoring case, width, kana type and the JIS/CP932 twin characters (SearchForm).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/format/catalog_file.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/format/record.h"
#include "catalog/lines/line_sink.h"
#include "catalog/search/keyword_match.h"

namespace quorvel {

// Whether the keyword (narrowed already or not) occurs in the record's four fields joined in
// file order, ignoring what the search ignores (SearchForm). A keyword may span two fields.
// This is the plain form of the test SearchFile makes on the records' bytes.
bool RecordMatches(const CatalogRecord& record, std::u16string_view keyword);
// The same for several keys at once: whether any of them occurs.
bool RecordMatchesAny(const CatalogRecord& record, const std::vector<SearchKey>& keys);

// Reads the catalog file and hands the result line of every matching record to `sink`, in
// catalog order, on the caller's thread; the records are read and searched on every core. The
// caller makes sure the keyword is not blank; it is used untrimmed.
void SearchCatalog(const CatalogFile& file, std::u16string_view keyword, LineSink& sink,
                   const ScanOptions& options = {});

// The same for several keywords at once, in one reading: the line of every record that holds
// any of them, once, in catalog order, which is exactly the lines of their searches one by one
// taken together. None of them may be blank; no keyword, no line.
void SearchCatalogForAny(const CatalogFile& file, const std::vector<std::u16string>& keywords,
                         LineSink& sink, const ScanOptions& options = {});

}  // namespace quorvel
