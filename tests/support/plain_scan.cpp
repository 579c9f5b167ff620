// The plain path, record by record on CatalogReader.
#include "tests/support/plain_scan.h"

#include "catalog/lines/catalog_list.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/search/keyword_match.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel::test {
namespace {

// The events of one scan, ending with its failure, if any.
template <typename Scan>
Events Collect(Scan&& scan) {
  Events events;
  try {
    scan(events);
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

void AddText(Events& events, std::string_view lines) {
  if (!events.empty() && events.back()[0] == 'T') {
    events.back() += lines;
  } else {
    events.push_back("T" + std::string(lines));
  }
}

// The lines of a block one by one, as a LineSink would have them.
void AddBlock(Events& events, const LineBlock& block) {
  for (size_t i = 0; i < block.size(); ++i) events.push_back("L" + ToUtf8(block.Line(i)));
}

}  // namespace

Events PlainList(const std::string& path) {
  return Collect([&](Events& events) {
    CatalogReader reader(path);
    CatalogRecord record;
    std::u16string previous;
    while (reader.Next(record)) {
      const std::u16string key = FoldCase(TrimSpaces(record.GroupCode));
      if (key != previous) events.push_back("L" + ToUtf8(CatalogLine(record)));
      previous = key;
      const std::u16string relative = RelativePath(record);
      if (AnsiWidth(relative) > kPathColumns) {
        events.push_back("W" + PathWarning(path, reader.RecordLine(), relative));
      }
    }
  });
}

Events PlainSearch(const std::string& path, std::u16string_view keyword) {
  const SearchKey key = MakeSearchKey(keyword);
  return Collect([&](Events& events) {
    CatalogReader reader(path);
    CatalogRecord record;
    while (reader.Next(record)) {
      const std::string form = SearchForm(record.GroupCode) + SearchForm(record.FileName) +
                               SearchForm(record.Title) + SearchForm(record.Remarks);
      if (FindKeyword(form, key) != std::string::npos) {
        events.push_back("L" + ToUtf8(ResultLine(record)));
      }
    }
  });
}

Events ParallelList(const std::string& path, const ScanOptions& options) {
  return Collect([&](Events& events) {
    ListCatalog(
        path, [&](std::u16string line) { events.push_back("L" + ToUtf8(line)); },
        [&](const std::string& warning) { events.push_back("W" + warning); }, options);
  });
}

Events ParallelSearch(const std::string& path, std::u16string_view keyword,
                      const ScanOptions& options) {
  return Collect([&](Events& events) {
    SearchFile(
        path, keyword, [&](std::u16string line) { events.push_back("L" + ToUtf8(line)); }, options);
  });
}

Events AsText(const Events& events, Controls controls) {
  Events text;
  for (const std::string& event : events) {
    const bool line = event[0] == 'L';
    const std::string shown =
        !line || controls == Controls::kKept ? event.substr(1) : ControlsToSpaces(event.substr(1));
    if (line && !text.empty() && text.back()[0] == 'T') {
      text.back() += shown + "\n";
    } else {
      text.push_back(line ? "T" + shown + "\n" : event);
    }
  }
  return text;
}

Events ParallelListText(const std::string& path, const ScanOptions& options, Controls controls) {
  return Collect([&](Events& events) {
    ListCatalogText(
        path, [&](std::string_view lines) { AddText(events, lines); },
        [&](const std::string& warning) { events.push_back("W" + warning); }, options, controls);
  });
}

Events ParallelSearchText(const std::string& path, std::u16string_view keyword,
                          const ScanOptions& options, Controls controls) {
  return Collect([&](Events& events) {
    SearchFileText(
        path, keyword, [&](std::string_view lines) { AddText(events, lines); }, options, controls);
  });
}

Events ParallelListBlocks(const std::string& path, const ScanOptions& options) {
  return Collect([&](Events& events) {
    ListCatalogBlocks(
        path, [&](LineBlock block) { AddBlock(events, block); },
        [&](const std::string& warning) { events.push_back("W" + warning); }, options);
  });
}

Events ParallelSearchBlocks(const std::string& path, std::u16string_view keyword,
                            const ScanOptions& options) {
  return Collect([&](Events& events) {
    SearchFileBlocks(
        path, keyword, [&](LineBlock block) { AddBlock(events, block); }, options);
  });
}

}  // namespace quorvel::test
