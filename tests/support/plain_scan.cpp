// The plain path, record by record on CatalogReader.
#include "tests/support/plain_scan.h"

#include "catalog/catalog_list.h"
#include "catalog/catalog_reader.h"
#include "catalog/search.h"
#include "catalog/text.h"

namespace quorvel::test {

Events PlainList(const std::string& path) {
  Events events;
  try {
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
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

Events PlainSearch(const std::string& path, std::u16string_view keyword) {
  Events events;
  const std::string key = SearchForm(keyword);
  try {
    CatalogReader reader(path);
    CatalogRecord record;
    while (reader.Next(record)) {
      const std::string form = SearchForm(record.GroupCode) + SearchForm(record.FileName) +
                               SearchForm(record.Title) + SearchForm(record.Remarks);
      if (form.find(key) != std::string::npos) events.push_back("L" + ToUtf8(ResultLine(record)));
    }
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

Events ParallelList(const std::string& path, const ScanOptions& options) {
  Events events;
  try {
    ListCatalog(
        path, [&](std::u16string line) { events.push_back("L" + ToUtf8(line)); },
        [&](const std::string& warning) { events.push_back("W" + warning); }, options);
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

Events ParallelSearch(const std::string& path, std::u16string_view keyword,
                      const ScanOptions& options) {
  Events events;
  try {
    SearchFile(
        path, keyword, [&](std::u16string line) { events.push_back("L" + ToUtf8(line)); }, options);
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

Events AsText(const Events& events) {
  Events text;
  for (const std::string& event : events) {
    const bool line = event[0] == 'L';
    if (line && !text.empty() && text.back()[0] == 'T') {
      text.back() += event.substr(1) + "\n";
    } else {
      text.push_back(line ? "T" + event.substr(1) + "\n" : event);
    }
  }
  return text;
}

namespace {

void AddText(Events& events, std::string_view lines) {
  if (!events.empty() && events.back()[0] == 'T') {
    events.back() += lines;
  } else {
    events.push_back("T" + std::string(lines));
  }
}

}  // namespace

Events ParallelListText(const std::string& path, const ScanOptions& options) {
  Events events;
  try {
    ListCatalogText(
        path, [&](std::string_view lines) { AddText(events, lines); },
        [&](const std::string& warning) { events.push_back("W" + warning); }, options);
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

Events ParallelSearchText(const std::string& path, std::u16string_view keyword,
                          const ScanOptions& options) {
  Events events;
  try {
    SearchFileText(
        path, keyword, [&](std::string_view lines) { AddText(events, lines); }, options);
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

}  // namespace quorvel::test
