// The keyword search.
#include "catalog/search.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/columns.h"
#include "catalog/keyword_match.h"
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

bool RecordMatches(const CatalogRecord& record, std::u16string_view keyword) {
  std::u16string joined;
  joined.reserve(record.GroupCode.size() + record.FileName.size() + record.Title.size() +
                 record.Remarks.size());
  joined.append(record.GroupCode).append(record.FileName).append(record.Title);
  joined.append(record.Remarks);
  return FindKeyword(SearchForm(joined), MakeSearchKey(keyword)) != std::string::npos;
}

namespace {

// Records are searched in batches: their search forms stand in one text, each followed by a
// byte that UTF-8 never holds, so that one fast scan covers many records and no match can run
// from one record into the next.
// A batch ends at so many records or so many bytes of forms, whichever comes first, so that
// memory follows the longest record and not the file.
constexpr size_t kBatch = 512;
constexpr size_t kBatchBytes = size_t{1} << 20;
constexpr char kRecordEnd = '\xFF';

size_t Bytes(const RawRecord& raw) {
  return raw.GroupCode.capacity() + raw.FileName.capacity() + raw.Title.capacity() +
         raw.Remarks.capacity();
}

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

// The matching records of one batch, in catalog order, handed from the thread that reads the
// file to the caller's, which makes their lines; the last says how the file ended.
struct Found {
  std::vector<RawRecord> records;
  bool last = false;
  std::exception_ptr failure;
  size_t bytes = 0;  // what the records hold
};

// A short queue between the two threads: the reading runs at most a few batches, and a few
// MiB of records, ahead.
class FoundQueue {
 public:
  // False once the caller has stopped listening.
  bool Push(Found found) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] {
      return (items_.size() < kAhead && (items_.empty() || bytes_ < kAheadBytes)) || stopped_;
    });
    if (stopped_) return false;
    bytes_ += found.bytes;
    items_.push_back(std::move(found));
    ready_.notify_one();
    return true;
  }

  Found Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty(); });
    Found found = std::move(items_.front());
    items_.pop_front();
    bytes_ -= found.bytes;
    room_.notify_one();
    return found;
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  static constexpr size_t kAhead = 4;
  static constexpr size_t kAheadBytes = size_t{4} << 20;
  size_t bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::deque<Found> items_;
  bool stopped_ = false;
};

// Takes a batch of what was found; false once nobody listens any more.
using FoundHandler = std::function<bool(Found)>;

// Reads the file in batches and hands on the records whose search form holds the keyword.
void FindMatches(const std::string& path, const SearchKey& keyword, const FoundHandler& hand) {
  Found found;
  try {
    CatalogReader reader(path);
    std::vector<RawRecord> batch(kBatch);
    std::vector<size_t> ends;  // where each record's form ends in `forms`
    std::string forms;
    bool more = true;
    while (more) {
      size_t count = 0;
      forms.clear();
      ends.clear();
      try {
        while (count < kBatch && forms.size() < kBatchBytes &&
               (more = reader.NextRaw(batch[count]))) {
          AppendRecordForm(batch[count++], forms);
          ends.push_back(forms.size() - 1);
        }
      } catch (const CatalogError&) {
        // The records before the failure still give their lines first.
        found.failure = std::current_exception();
        more = false;
      }
      for (size_t from = 0; from < forms.size();) {
        const size_t at = FindKeyword(forms, keyword, from);
        if (at == std::string::npos) break;
        const size_t index =
            static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), at) - ends.begin());
        found.bytes += Bytes(batch[index]);
        found.records.push_back(std::move(batch[index]));
        from = ends[index] + 1;
      }
      // A slot that held a long record gives its memory back; the others keep theirs for the
      // next batch.
      for (size_t i = 0; i < count; ++i) {
        if (Bytes(batch[i]) > kBatchBytes) batch[i] = RawRecord{};
      }
      if (forms.capacity() > 4 * kBatchBytes) std::string().swap(forms);
      if (!more) break;  // the last batch goes with the end below
      if (!found.records.empty()) {
        if (!hand(std::move(found))) return;
        found = Found{};
      }
    }
  } catch (...) {
    found.failure = std::current_exception();
  }
  found.last = true;
  hand(std::move(found));
}

}  // namespace

void SearchFile(const std::string& path, std::u16string_view text, const LineSink& sink) {
  // The keyword is looked for in the search forms of the records' bytes; only a record that
  // holds it is decoded, for its line. One thread reads and searches the file while the
  // caller's makes the lines of what it found and hands them to the sink, in catalog order.
  const SearchKey keyword = MakeSearchKey(text);
  CatalogRecord record;
  auto lines = [&](Found found) {
    for (const RawRecord& raw : found.records) {
      DecodeRecord(raw, record);
      sink(ResultLine(record));
    }
    if (found.failure) std::rethrow_exception(found.failure);
  };
  FoundQueue queue;
  std::thread reading;
  try {
    reading = std::thread([&] {
      FindMatches(path, keyword, [&](Found found) { return queue.Push(std::move(found)); });
    });
  } catch (const std::system_error&) {
    // No thread to be had (a limit on processes or memory): the search runs on this one.
    FindMatches(path, keyword, [&](Found found) {
      lines(std::move(found));
      return true;
    });
    return;
  }
  struct Join {
    FoundQueue& queue;
    std::thread& thread;
    ~Join() {
      queue.Stop();
      thread.join();
    }
  } join{queue, reading};
  for (;;) {
    Found found = queue.Pop();
    const bool last = found.last;
    lines(std::move(found));
    if (last) return;
  }
}

void SearchCatalog(std::u16string_view text, const LineSink& sink) {
  SearchFile(CatalogFile(), text, sink);
}

}  // namespace quorvel
