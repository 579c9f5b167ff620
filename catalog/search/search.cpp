// The keyword search.
#include "catalog/search/search.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "catalog/lines/held_lines.h"
#include "catalog/lines/list_lines.h"
#include "catalog/search/keyword_match.h"
#include "catalog/search/keyword_set.h"
#include "catalog/search/prefilter.h"
#include "catalog/search/set_prefilter.h"
#include "catalog/text/chars.h"
#include "catalog/text/search_form.h"

namespace quorvel {

bool RecordMatches(const CatalogRecord& record, std::u16string_view keyword) {
  return RecordMatchesAny(record, {MakeSearchKey(keyword)});
}

bool RecordMatchesAny(const CatalogRecord& record, const std::vector<SearchKey>& keys) {
  std::u16string joined;
  joined.reserve(record.GroupCode.size() + record.FileName.size() + record.Title.size() +
                 record.Remarks.size());
  joined.append(record.GroupCode).append(record.FileName).append(record.Title);
  joined.append(record.Remarks);
  const std::string forms = SearchForm(joined);
  return std::any_of(keys.begin(), keys.end(), [&](const SearchKey& key) {
    return FindKeyword(forms, key) != std::string::npos;
  });
}

namespace {

// The search forms of a chunk's records stand in one text, each followed by a byte that UTF-8
// never holds, so that one fast scan covers many records and no match can run from one record
// into the next.
constexpr char kRecordEnd = '\xFF';
constexpr size_t kKeptFormBytes = size_t{4} << 20;

// The search forms of a chunk's records, in a buffer that only grows, so that no byte of it is
// cleared before every use: `size` of it holds forms.
struct Forms {
  std::string buffer;
  size_t size = 0;

  std::string_view Text() const { return std::string_view(buffer).substr(0, size); }

  // Room for `bytes` more at the end.
  char* Room(size_t bytes) {
    if (buffer.size() - size < bytes) buffer.resize(std::max(buffer.size() * 2, size + bytes));
    return buffer.data() + size;
  }

  // Appends the form of the record's items, then the record's end. Only a whole form is kept.
  void AddRecord(const ScannedRecord& record, bool utf8) {
    size_t bytes = 0;
    for (std::string_view item : record.items) bytes += item.size();
    char* end = Room(SearchFormRoom(bytes) + 1);
    for (std::string_view item : record.items) {
      end = utf8 ? WriteSearchFormUtf8(item, end) : WriteSearchForm(item, end);
    }
    *end++ = kRecordEnd;
    size = static_cast<size_t>(end - buffer.data());
  }
};

// The keywords' forms, for the prefilter of a set.
std::vector<std::string> FormsOf(const std::vector<SearchKey>& keys) {
  std::vector<std::string> forms;
  for (const SearchKey& key : keys) forms.push_back(key.form);
  return forms;
}

// The keywords are looked for in the search forms of each chunk's records; only a record that
// holds one is decoded, for its line (or not even that, for lines of text). Only the records in
// which the prefilter finds a candidate are folded at all, and none where a candidate decides
// alone. One keyword has a prefilter of its own, in either encoding; several share one scan for
// all of their sequences, in a CP932 catalog.
class SearchScan : public ScanHandler {
 public:
  SearchScan(std::vector<SearchKey> keys, LineSink& sink)
      : keys_(std::move(keys)),
        sink_(sink),
        text_(sink.text()),
        set_prefilter_(keys_.size() > 1 ? FormsOf(keys_) : std::vector<std::string>()),
        keyword_set_(keys_.size() > 1 ? keys_ : std::vector<SearchKey>()) {}

  void Prepare(size_t slots, size_t workers, bool utf8) override {
    lines_.resize(slots);
    workers_.resize(workers);
    utf8_ = utf8;
    prefilter_.emplace(set() ? std::string() : keys_[0].form, utf8);
    filtered_ = set() ? !utf8 && set_prefilter_.active() : prefilter_->active();
    decides_ = filtered_ && !set() && prefilter_->decides() && !keys_[0].ends_in_kana;
  }

  void BeginChunk(size_t slot, size_t worker, std::string_view bytes, uint64_t offset) override {
    lines_[slot].Clear(&buffers_);
    Worker& w = workers_[worker];
    w.forms.size = 0;
    w.ends.clear();
    w.records.clear();
    w.chunk = bytes;
    w.offset = offset;
    w.candidates.clear();
    w.next = 0;
    w.runs_on = -1;
    if (filtered_ && set()) {
      set_prefilter_.Find(bytes, w.candidates);
    } else if (filtered_) {
      prefilter_->FindCharacters(bytes, w.candidates);
    }
  }

  void Record(size_t slot, size_t worker, const ScannedRecord& record) override {
    Worker& w = workers_[worker];
    if (decides_) {
      if (Holds(*prefilter_, w, record)) AddLine(record, lines_[slot]);
      return;
    }
    if (filtered_ && !Candidate(w, record)) return;
    w.forms.AddRecord(record, utf8_);
    w.ends.push_back(w.forms.size - 1);
    w.records.push_back(record);
  }

  // The next candidate, where no item of the chunk ends with a character that a match may run
  // on from.
  size_t NextWanted(size_t, size_t worker, size_t from) override {
    Worker& w = workers_[worker];
    if (!filtered_) return from;
    if (w.runs_on < 0) w.runs_on = !set() && prefilter_->MayRunOnIn(w.chunk);
    if (w.runs_on > 0) return from;
    const auto next = std::lower_bound(w.candidates.begin(), w.candidates.end(), from);
    return next == w.candidates.end() ? SIZE_MAX : *next;
  }

  size_t EndChunk(size_t slot, size_t worker) override {
    Worker& w = workers_[worker];
    HeldLines& lines = lines_[slot];
    const std::string_view forms = w.forms.Text();
    if (set()) {
      w.hits.clear();
      keyword_set_.Find(forms, w.scratch, w.hits);
      size_t next = 0;  // the first record not found yet
      for (const uint32_t at : w.hits) {
        const size_t index = RecordAt(w, at);
        if (index >= w.records.size()) break;
        if (index < next) continue;
        AddLine(w.records[index], lines);
        next = index + 1;
      }
    } else {
      for (size_t from = 0; from < forms.size();) {
        const size_t at = FindKeyword(forms, keys_[0], from);
        if (at == std::string::npos) break;
        const size_t index = RecordAt(w, at);
        if (index >= w.records.size()) break;
        AddLine(w.records[index], lines);
        from = w.ends[index] + 1;
      }
    }
    // A worker that folded many records gives their memory back.
    // Exchanged, not assigned: a string assigned an empty one keeps its buffer.
    if (w.forms.buffer.size() > kKeptFormBytes) std::exchange(w.forms, Forms());
    lines.Trim();
    return lines.Bytes();
  }

  void Deliver(size_t slot) override {
    lines_[slot].HandOn(0, lines_[slot].size(), sink_);
    lines_[slot].LetGo();
  }

  // A long record's forms (up to three bytes for each, in a buffer that doubles), and its
  // line.
  unsigned BytesPerRecordByte() const override { return 8; }

  void LetGo(size_t worker) override {
    Worker& w = workers_[worker];
    std::exchange(w.forms, Forms());
    std::exchange(w.found, std::vector<uint32_t>());
    std::exchange(w.scratch, std::vector<uint32_t>());
    std::exchange(w.hits, std::vector<uint32_t>());
  }

 private:
  // What a worker folds a chunk's records into.
  struct Worker {
    std::string_view chunk;
    uint64_t offset = 0;
    std::vector<uint32_t> candidates;  // where the prefilter found one, from the chunk's start
    size_t next = 0;                   // the first candidate not before the current record
    int runs_on = -1;  // whether an item of the chunk may end where a match runs on; -1 not asked
    std::vector<uint32_t> found;  // candidates in an item that is not the chunk's
    Forms forms;
    std::vector<size_t> ends;  // where each record's form ends in `forms`
    std::vector<ScannedRecord> records;
    std::vector<uint32_t> scratch, hits;  // where a set's keywords may begin, and do
  };

  bool set() const { return keys_.size() > 1; }

  // The record whose form holds the byte `at` of the forms. A record whose form failed
  // half-way (out of memory) left a tail that is no record's: then the number of records.
  static size_t RecordAt(const Worker& w, size_t at) {
    return static_cast<size_t>(std::lower_bound(w.ends.begin(), w.ends.end(), at) - w.ends.begin());
  }

  void AddLine(const ScannedRecord& raw, HeldLines& lines) const {
    AddResultLine(raw.items, utf8_, text_, lines);
  }

  // Whether the item's bytes are the chunk's, where the prefilter looked for candidates; not
  // so for an item of a record that runs on past the chunk, or with text after its quote.
  static bool InChunk(const Worker& s, std::string_view item) {
    return item.data() >= s.chunk.data() &&
           item.data() + item.size() <= s.chunk.data() + s.chunk.size();
  }

  // Whether the record may hold the keyword: a candidate lies in its bytes, or its bytes are
  // not all the chunk's. A set's candidates cover a match that runs on from an item's end.
  bool Candidate(Worker& s, const ScannedRecord& record) const {
    for (std::string_view item : record.items) {
      if (!item.empty() && !InChunk(s, item)) return true;
    }
    const uint64_t begin = record.offset - s.offset, end = record.end - s.offset;
    while (s.next < s.candidates.size() && s.candidates[s.next] < begin) ++s.next;
    if (s.next < s.candidates.size() && s.candidates[s.next] < end) return true;
    if (set()) return false;
    for (int i = 0; i < 3; ++i) {
      if (prefilter_->MayRunOn(record.items[i])) return true;
    }
    return false;
  }

  // Whether the record holds the keyword, where a candidate decides alone.
  static bool Holds(const Prefilter& prefilter, Worker& s, const ScannedRecord& record) {
    for (std::string_view item : record.items) {
      if (item.empty()) continue;
      if (!InChunk(s, item)) {
        s.found.clear();
        prefilter.Find(item, s.found);
        for (const uint32_t at : s.found) {
          if (prefilter.HoldsAt(item, at)) return true;
        }
        continue;
      }
      const auto begin = static_cast<size_t>(item.data() - s.chunk.data());
      while (s.next < s.candidates.size() && s.candidates[s.next] < begin) ++s.next;
      for (size_t c = s.next; c < s.candidates.size() && s.candidates[c] < begin + item.size();
           ++c) {
        if (prefilter.HoldsAt(item, s.candidates[c] - begin)) return true;
      }
    }
    return false;
  }

  const std::vector<SearchKey> keys_;
  LineSink& sink_;
  const std::optional<Controls> text_;  // the form of the lines
  std::optional<Prefilter> prefilter_;  // of the one keyword, for the file's encoding
  const SetPrefilter set_prefilter_;    // of several
  const KeywordSet keyword_set_;        // of several
  bool utf8_ = false;
  bool filtered_ = false;
  bool decides_ = false;
  std::vector<Worker> workers_;
  std::vector<HeldLines> lines_;  // of each slot
  LineBuffers buffers_;
};

}  // namespace

void SearchCatalog(const CatalogFile& file, std::u16string_view keyword, LineSink& sink,
                   const ScanOptions& options) {
  SearchScan search({MakeSearchKey(keyword)}, sink);
  ScanCatalog(file, search, options);
}

void SearchCatalogForAny(const CatalogFile& file, const std::vector<std::u16string>& keywords,
                         LineSink& sink, const ScanOptions& options) {
  if (keywords.empty()) return;
  std::vector<SearchKey> keys;
  for (const std::u16string& keyword : keywords) keys.push_back(MakeSearchKey(keyword));
  SearchScan search(std::move(keys), sink);
  ScanCatalog(file, search, options);
}

}  // namespace quorvel
