// The keyword search.
#include "catalog/search.h"

#include <string.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/columns.h"
#include "catalog/text.h"

namespace quorvel {

std::u16string ResultLine(const CatalogRecord& record) {
  std::u16string line;
  line.reserve(kResultLineColumns);
  AppendFitted(record.Title, kTitleColumns, line);
  AppendFitted(record.Remarks, kRemarksColumns, line);
  AppendFitted(RelativePath(record), kPathColumns, line);
  return line;
}

bool RecordMatches(const CatalogRecord& record, std::u16string_view narrowed_keyword) {
  std::u16string joined;
  joined.reserve(record.GroupCode.size() + record.FileName.size() + record.Title.size() +
                 record.Remarks.size());
  joined.append(record.GroupCode).append(record.FileName).append(record.Title);
  joined.append(record.Remarks);
  return FindText(Narrow(joined), narrowed_keyword) > 0;
}

namespace {

// Records are searched in batches: their search forms stand in one text, each followed by a
// byte that UTF-8 never holds, so that one fast scan covers many records and no match can run
// from one record into the next.
constexpr size_t kBatch = 512;
constexpr char kRecordEnd = '\xFF';

void AppendRecordForm(const RawRecord& raw, std::string& forms) {
  for (const std::string* item : {&raw.GroupCode, &raw.FileName, &raw.Title, &raw.Remarks}) {
    if (raw.utf8) {
      forms += SearchForm(DecodeUtf8(*item));
    } else {
      AppendSearchForm(*item, forms);
    }
  }
  forms.push_back(kRecordEnd);
}

}  // namespace

void SearchFile(const std::string& path, std::u16string_view text, const LineSink& sink) {
  // The keyword is looked for in the search forms of the records' bytes; only a record that
  // holds it is decoded, for its line.
  const std::string keyword = SearchForm(text);
  CatalogReader reader(path);
  std::vector<RawRecord> batch(kBatch);
  std::vector<size_t> ends;  // where each record's form ends in `forms`
  std::string forms;
  CatalogRecord record;
  std::exception_ptr failure;
  bool more = true;
  while (more) {
    size_t count = 0;
    forms.clear();
    ends.clear();
    try {
      while (count < kBatch && (more = reader.NextRaw(batch[count]))) {
        AppendRecordForm(batch[count++], forms);
        ends.push_back(forms.size() - 1);
      }
    } catch (const CatalogError&) {
      // The records before the failure still give their lines first.
      failure = std::current_exception();
      more = false;
    }
    for (size_t from = 0; from < forms.size();) {
      const void* hit = keyword.empty() ? forms.data() + from
                                        : memmem(forms.data() + from, forms.size() - from,
                                                 keyword.data(), keyword.size());
      if (!hit) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - forms.data());
      const size_t index =
          static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), at) - ends.begin());
      DecodeRecord(batch[index], record);
      sink(ResultLine(record));
      from = ends[index] + 1;
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void SearchCatalog(std::u16string_view text, const LineSink& sink) {
  SearchFile(CatalogFile(), text, sink);
}

}  // namespace quorvel
