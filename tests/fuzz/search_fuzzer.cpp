// Fuzzes the search forms through the search: on the raw bytes, with its prefilter, it gives
// exactly the lines that the plain test on the decoded text gives, for keywords cut from the
// input itself in another case or width, those before a failure included; and the search for
// all of those keywords at once, with their romaji kana, gives exactly the union of their
// lines, each once, in catalog order (in a quarter of the inputs). Half of the inputs, as their
// size chooses, are read as UTF-8 behind a byte order mark; the others as the file is, CP932 or,
// where it is UTF-8 throughout, UTF-8.
#include <algorithm>

#include "catalog/search/keyword_match.h"
#include "catalog/search/romaji_words.h"
#include "catalog/search/search.h"
#include "catalog/text/search_form.h"
#include "tests/fuzz/fuzz_support.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = (size >> 2) % 2 ? InMemory(Marked(data, size)) : InMemory(data, size);
  const Reading reading = Read(path, kReadChunkBytes);
  // The plain test (RecordMatches) on each record's search form, made once for all keywords.
  std::vector<std::string> forms;
  for (const CatalogRecord& record : reading.records) {
    forms.push_back(SearchForm(record.GroupCode + record.FileName + record.Title + record.Remarks));
  }
  const auto matching = [&](const std::vector<SearchKey>& keys) {
    std::vector<std::u16string> lines;
    for (size_t i = 0; i < forms.size(); ++i) {
      if (std::any_of(keys.begin(), keys.end(), [&](const SearchKey& key) {
            return FindKeyword(forms[i], key) != std::string::npos;
          })) {
        lines.push_back(ResultLine(reading.records[i]));
      }
    }
    return lines;
  };
  for (const std::u16string& keyword : KeywordsFrom(reading, data, size)) {
    const std::vector<std::u16string> plain = matching({MakeSearchKey(Narrow(keyword))});
    std::vector<std::u16string> found;
    try {
      EachLine sink([&](std::u16string line) { found.push_back(line); });
      ScanOptions options;
      options.threads = 1;
      SearchCatalog(OpenCatalogFile(path), keyword, sink, options);
      Check(!reading.failure, "search succeeds where the reader fails");
    } catch (const CatalogError& e) {
      Check(reading.failure && *reading.failure == e.what(), "search fails as the reader does");
    }
    Check(found == plain, "fast search differs from the plain one");
  }
  // The set search in a quarter of the inputs, as two other bits of their size choose: it costs
  // as much as the single searches together.
  if ((size >> 3) % 4 != 0) return 0;
  std::vector<std::u16string> set;
  for (const std::u16string& keyword : KeywordsFrom(reading, data, size)) {
    for (const std::u16string& word : FindRomajiWords(keyword, nullptr).alternatives) {
      if (!TrimSpaces(word).empty()) set.push_back(word);
    }
  }
  if (set.size() < 2) return 0;
  std::vector<SearchKey> keys;
  for (const std::u16string& keyword : set) keys.push_back(MakeSearchKey(Narrow(keyword)));
  const std::vector<std::u16string> any = matching(keys);
  std::vector<std::u16string> found;
  try {
    EachLine sink([&](std::u16string line) { found.push_back(line); });
    ScanOptions options;
    options.threads = 1;
    SearchCatalogForAny(OpenCatalogFile(path), set, sink, options);
  } catch (const CatalogError& e) {
    Check(reading.failure && *reading.failure == e.what(), "set search fails as the reader does");
  }
  Check(found == any, "set search differs from the union of single searches");
  return 0;
}
