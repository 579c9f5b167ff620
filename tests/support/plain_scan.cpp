// The plain path, record by record on CatalogReader, and the parallel one into events.
#include "tests/support/plain_scan.h"

#include <functional>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/line_sink.h"
#include "catalog/lines/list_lines.h"
#include "catalog/search/keyword_match.h"
#include "catalog/search/search.h"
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
    // The scan appends to `events` as it goes, so what it handed on before throwing is kept and
    // the "E" event comes last.
    scan(events);
  } catch (const CatalogError& e) {
    events.push_back(std::string("E") + e.what());
  }
  return events;
}

// Joins a text to the one just before it, so where the sink cuts its output makes no difference to
// a comparison. A warning in between starts a new "T" event, which keeps its place among the
// lines.
void AddText(Events& events, std::string_view lines) {
  if (!events.empty() && events.back()[0] == 'T') {
    events.back() += lines;
  } else {
    events.push_back("T" + std::string(lines));
  }
}

// The lines of each block one by one.
class BlockEvents : public LineSink {
 public:
  explicit BlockEvents(Events& events) : events_(events) {}
  void Lines(LineBlock block) override {
    for (size_t i = 0; i < block.size(); ++i) events_.push_back("L" + std::string(block.Line(i)));
  }

 private:
  Events& events_;
};

// Runs `scan` with a sink that takes the lines as `output` says.
void WithSink(Events& events, Output output, Controls controls,
              const std::function<void(LineSink&)>& scan) {
  // Each sink lives only inside its case, so `scan` must be finished with it when it returns.
  switch (output) {
    case Output::kEachLine: {
      EachLine sink([&](std::u16string line) { events.push_back("L" + ToUtf8(line)); });
      scan(sink);
      break;
    }
    case Output::kBlocks: {
      BlockEvents sink(events);
      scan(sink);
      break;
    }
    case Output::kText: {
      TextLines sink([&](std::string_view lines) { AddText(events, lines); }, controls);
      scan(sink);
      break;
    }
  }
}

}  // namespace

// One line for each run of neighbouring records with the same key: keys x, x, y, x give three
// lines. `previous` starts empty, so records at the very start whose key is empty give no line.
Events ReaderList(const std::string& path) {
  return Collect([&](Events& events) {
    CatalogReader reader(path);
    CatalogRecord record;
    std::u16string previous;
    while (reader.Next(record)) {
      const std::u16string key = FoldCase(TrimSpaces(record.GroupCode));
      if (key != previous) events.push_back("L" + ToUtf8(CatalogLine(record)));
      previous = key;
      const std::u16string relative = RelativePath(record);
      // Tested for each record, not only the first of a run, so a record that adds no line of its
      // own can still add a warning.
      if (AnsiWidth(relative) > kPathColumns) {
        events.push_back("W" + PathWarning(path, reader.RecordLine(), relative));
      }
    }
  });
}

Events ReaderSearch(const std::string& path, std::u16string_view keyword) {
  const SearchKey key = MakeSearchKey(keyword);
  return Collect([&](Events& events) {
    CatalogReader reader(path);
    CatalogRecord record;
    while (reader.Next(record)) {
      // The four forms are joined with nothing between them, so a keyword can match across two
      // fields: forms ending in "ab" and beginning with "cd" contain "bc".
      const std::string form = SearchForm(record.GroupCode) + SearchForm(record.FileName) +
                               SearchForm(record.Title) + SearchForm(record.Remarks);
      if (FindKeyword(form, key) != std::string::npos) {
        events.push_back("L" + ToUtf8(ResultLine(record)));
      }
    }
  });
}

Events ParallelList(const std::string& path, const ScanOptions& options, Output output,
                    Controls controls, uint64_t telling_bytes) {
  return Collect([&](Events& events) {
    WithSink(events, output, controls, [&](LineSink& sink) {
      // Opened inside Collect, so a CatalogError from the opening also becomes an "E" event.
      // Warnings go into the same list as the lines, so their order is compared too.
      LoadCatalogList(
          OpenCatalogFile(path, kMaxItemBytes, nullptr, telling_bytes), sink,
          [&](const std::string& warning) { events.push_back("W" + warning); }, options);
    });
  });
}

Events ParallelSearch(const std::string& path, std::u16string_view keyword,
                      const ScanOptions& options, Output output, Controls controls,
                      uint64_t telling_bytes) {
  return Collect([&](Events& events) {
    WithSink(events, output, controls, [&](LineSink& sink) {
      SearchCatalog(OpenCatalogFile(path, kMaxItemBytes, nullptr, telling_bytes), keyword, sink,
                    options);
    });
  });
}

// Turns "La", "Lb", "Wx", "Lc" into "Ta\nb\n", "Wx", "Tc\n".
Events AsText(const Events& events, Controls controls) {
  Events text;
  for (const std::string& event : events) {
    const bool line = event[0] == 'L';
    // Controls are replaced before the line feed is added, so the line ends stay; warnings and
    // failures keep their controls.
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

}  // namespace quorvel::test
