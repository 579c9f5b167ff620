// The sequential reader with the catalog list's runs and the search's test on top, the plain
// path the parallel scan is checked against, and the scan's results in the same form.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/format/parallel_scan.h"
#include "catalog/text/chars.h"

namespace quorvel::test {

// What a scan hands on: lines ("L"), warnings ("W") and the failure ("E"), in order.
using Events = std::vector<std::string>;

// The list and the search record by record on CatalogReader.
Events ReaderList(const std::string& path);
Events ReaderSearch(const std::string& path, std::u16string_view keyword);

// How the lines of the parallel list and search are taken: one by one, in blocks, or as UTF-8
// text under the rule on control characters, as the program's sinks take them.
enum class Output { kEachLine, kBlocks, kText };

// The file is opened with `telling_bytes` (OpenCatalogFile): by default the opening tells UTF-8
// from CP932, with fewer the scan may have to.
Events ParallelList(const std::string& path, const ScanOptions& options,
                    Output output = Output::kEachLine, Controls controls = Controls::kKept,
                    uint64_t telling_bytes = std::numeric_limits<uint64_t>::max());
Events ParallelSearch(const std::string& path, std::u16string_view keyword,
                      const ScanOptions& options, Output output = Output::kEachLine,
                      Controls controls = Controls::kKept,
                      uint64_t telling_bytes = std::numeric_limits<uint64_t>::max());

// The events with the lines between two other events as one text ("T"), each line followed by
// a line feed, under the rule on control characters: what the UTF-8 text sinks hand on.
Events AsText(const Events& events, Controls controls = Controls::kKept);

}  // namespace quorvel::test
