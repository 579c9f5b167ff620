// The sequential reader with the catalog list's runs and the search's test on top, the plain
// path the parallel scan is checked against, and the scan's results in the same form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/lines/line_sink.h"
#include "catalog/format/parallel_scan.h"

namespace quorvel::test {

// What a scan hands on: lines ("L"), warnings ("W") and the failure ("E"), in order.
using Events = std::vector<std::string>;

Events PlainList(const std::string& path);
Events PlainSearch(const std::string& path, std::u16string_view keyword);

Events ParallelList(const std::string& path, const ScanOptions& options);
Events ParallelListText(const std::string& path, const ScanOptions& options,
                        Controls controls = Controls::kKept);
Events ParallelListBlocks(const std::string& path, const ScanOptions& options);
Events ParallelSearch(const std::string& path, std::u16string_view keyword,
                      const ScanOptions& options);
Events ParallelSearchText(const std::string& path, std::u16string_view keyword,
                          const ScanOptions& options, Controls controls = Controls::kKept);
Events ParallelSearchBlocks(const std::string& path, std::u16string_view keyword,
                            const ScanOptions& options);

// The events with the lines between two other events as one text ("T"), each line followed by
// a line feed, under the rule on control characters: what the UTF-8 text sinks hand on.
Events AsText(const Events& events, Controls controls = Controls::kKept);

}  // namespace quorvel::test
