// The keyword search.
#include "catalog/search.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/columns.h"
#include "catalog/prefilter.h"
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

// The search forms of a chunk's records stand in one text, each followed by a byte that UTF-8
// never holds, so that one fast scan covers many records and no match can run from one record
// into the next.
constexpr char kRecordEnd = '\xFF';

void AppendRecordForm(const ScannedRecord& record, bool utf8, std::string& forms) {
  for (std::string_view item : record.items) {
    if (utf8) {
      forms += SearchForm(DecodeUtf8(item));
    } else {
      AppendSearchForm(item, forms);
    }
  }
  forms.push_back(kRecordEnd);
}

// The keyword is looked for in the search forms of each chunk's records; only a record that
// holds it is decoded, for its line. In a CP932 catalog only the records in which the
// prefilter finds a candidate are folded at all.
class SearchScan : public ScanHandler {
 public:
  SearchScan(std::string keyword, const LineSink& sink)
      : keyword_(std::move(keyword)), sink_(sink), prefilter_(keyword_) {}

  void Prepare(size_t slots, bool utf8) override {
    slots_.resize(slots);
    utf8_ = utf8;
    filtered_ = !utf8 && prefilter_.active();
  }

  void BeginChunk(size_t slot, std::string_view bytes, uint64_t offset) override {
    Slot& s = slots_[slot];
    s.forms.clear();
    s.ends.clear();
    s.records.clear();
    s.chunk = bytes;
    s.offset = offset;
    s.candidates.clear();
    s.next = 0;
    if (filtered_) prefilter_.Find(bytes, s.candidates);
  }

  void Record(size_t slot, const ScannedRecord& record) override {
    Slot& s = slots_[slot];
    if (filtered_ && !Candidate(s, record)) return;
    AppendRecordForm(record, utf8_, s.forms);
    s.ends.push_back(s.forms.size() - 1);
    s.records.push_back(record);
  }

  void EndChunk(size_t slot) override {
    Slot& s = slots_[slot];
    for (size_t from = 0; from < s.forms.size();) {
      const void* hit = keyword_.empty() ? s.forms.data() + from
                                         : memmem(s.forms.data() + from, s.forms.size() - from,
                                                  keyword_.data(), keyword_.size());
      if (!hit) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - s.forms.data());
      const size_t index =
          static_cast<size_t>(std::lower_bound(s.ends.begin(), s.ends.end(), at) - s.ends.begin());
      const ScannedRecord& raw = s.records[index];
      DecodeItem(raw.items[0], utf8_, s.record.GroupCode);
      DecodeItem(raw.items[1], utf8_, s.record.FileName);
      DecodeItem(raw.items[2], utf8_, s.record.Title);
      DecodeItem(raw.items[3], utf8_, s.record.Remarks);
      s.lines.push_back(ResultLine(s.record));
      from = s.ends[index] + 1;
    }
  }

  void Deliver(size_t slot) override {
    Slot& s = slots_[slot];
    for (std::u16string& line : s.lines) sink_(std::move(line));
    s.lines.clear();
  }

 private:
  struct Slot {
    std::string_view chunk;
    uint64_t offset = 0;
    std::vector<uint32_t> candidates;  // where the prefilter found one, from the chunk's start
    size_t next = 0;                   // the first candidate not before the current record
    std::string forms;
    std::vector<size_t> ends;  // where each record's form ends in `forms`
    std::vector<ScannedRecord> records;
    CatalogRecord record;
    std::vector<std::u16string> lines;
  };

  // Whether the record may hold the keyword: a candidate lies in its bytes, or its bytes are
  // not all the chunk's (it runs on past the chunk, or an item has text after its quote).
  static bool Candidate(Slot& s, const ScannedRecord& record) {
    const char* chunk_end = s.chunk.data() + s.chunk.size();
    for (std::string_view item : record.items) {
      if (!item.empty() &&
          (item.data() < s.chunk.data() || item.data() + item.size() > chunk_end)) {
        return true;
      }
    }
    const uint64_t begin = record.offset - s.offset, end = record.end - s.offset;
    while (s.next < s.candidates.size() && s.candidates[s.next] < begin) ++s.next;
    return s.next < s.candidates.size() && s.candidates[s.next] < end;
  }

  const std::string keyword_;
  const LineSink& sink_;
  const Prefilter prefilter_;
  bool utf8_ = false;
  bool filtered_ = false;
  std::vector<Slot> slots_;
};

}  // namespace

void SearchFile(const std::string& path, std::u16string_view text, const LineSink& sink,
                const ScanOptions& options) {
  SearchScan search(SearchForm(text), sink);
  ScanCatalog(path, search, options);
}

void SearchCatalog(std::u16string_view text, const LineSink& sink) {
  SearchFile(CatalogFile(), text, sink);
}

}  // namespace quorvel
