// The catalog list.
#include "catalog/lines/catalog_list.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "catalog/lines/held_lines.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel {

void FoldedKey(std::u16string_view group_code, std::u16string& key) {
  key.assign(TrimSpacesView(group_code));
  FoldCaseInPlace(key);
}

namespace {

// No character is wider than its bytes, in CP932 or UTF-8, so a record whose group code and
// file name are short enough in bytes needs no closer look.
bool PathSurelyFits(const ScannedRecord& raw) {
  return std::max<size_t>(raw.items[0].size(), 1) + raw.items[1].size() <= kPathColumns;
}

// The list on every core. A chunk makes the lines of its records against their neighbours in
// the chunk; whether its first record begins a run is known only on the caller's thread,
// against the last record of the chunk before, so its line is made either way.
class ListScan : public ScanHandler {
 public:
  ListScan(const std::string& path, LineSink& sink, const WarningSink& warn)
      : path_(path), sink_(sink), text_(sink.text()), warn_(warn) {}

  void Prepare(size_t slots, size_t workers, bool utf8) override {
    slots_.resize(slots);
    workers_.resize(workers);
    utf8_ = utf8;
  }

  void BeginChunk(size_t slot, size_t, std::string_view, uint64_t) override {
    Slot& s = slots_[slot];
    s.lines.Clear(&buffers_);
    s.warnings.clear();
    s.any = false;
  }

  // Only the group code of a record is decoded, and only where its bytes are not those of the
  // record before, which most records of a run repeat; the file name only where the path may be
  // too wide. The line is written straight from the bytes.
  void Record(size_t slot, size_t worker, const ScannedRecord& raw) override {
    Slot& s = slots_[slot];
    Worker& w = workers_[worker];
    CatalogRecord& record = w.record;
    const bool same = s.any && raw.items[0] == s.last_group;
    s.last_group = raw.items[0];
    if (!same) {
      DecodeItem(raw.items[0], utf8_, record.GroupCode);
      FoldedKey(record.GroupCode, w.key);
    }
    const bool listed = !same && (!s.any || w.key != s.last_key);
    const bool check_path = warn_ && !PathSurelyFits(raw);
    if (check_path) DecodeItem(raw.items[1], utf8_, record.FileName);
    if (listed) AddCatalogLine(raw.items, utf8_, text_, s.lines);
    if (!s.any) s.first_key = w.key;
    s.any = true;
    if (!same) w.key.swap(s.last_key);
    if (check_path) {
      const std::u16string relative = RelativePath(record);
      if (AnsiWidth(relative) > kPathColumns) {
        s.warnings.emplace_back(s.lines.size(), PathWarning(path_, raw.Line(), relative));
      }
    }
  }

  size_t EndChunk(size_t slot, size_t) override {
    slots_[slot].lines.Trim();
    return slots_[slot].lines.Bytes();
  }

  // Exchanged, not assigned: a string assigned an empty one keeps its buffer.
  void LetGo(size_t worker) override { std::exchange(workers_[worker], Worker()); }

  void Deliver(size_t slot) override {
    Slot& s = slots_[slot];
    if (!s.any) return;
    const bool first_listed = s.first_key != previous_;
    // The lines between one warning and the next go on together.
    size_t from = first_listed ? 0 : 1;
    for (const auto& [before, warning] : s.warnings) {
      s.lines.HandOn(from, std::max(from, before), sink_);
      from = std::max(from, before);
      warn_(warning);
    }
    s.lines.HandOn(from, s.lines.size(), sink_);
    s.lines.LetGo();
    previous_.swap(s.last_key);
  }

 private:
  // A chunk's lines, warnings and the keys of its first and last records.
  struct Slot {
    std::u16string first_key, last_key;
    // The last record's group code as the file holds it, valid while the chunk is worked on;
    // record.GroupCode of the chunk's worker is its text.
    std::string_view last_group;
    bool any = false;  // the chunk holds a record
    HeldLines lines;
    std::vector<std::pair<size_t, std::string>> warnings;  // after how many of the lines
  };
  // What a worker decodes a record into.
  struct Worker {
    CatalogRecord record;
    std::u16string key;
  };

  const std::string& path_;
  LineSink& sink_;
  const std::optional<Controls> text_;  // the form of the lines
  const WarningSink& warn_;
  bool utf8_ = false;
  std::vector<Slot> slots_;
  LineBuffers buffers_;
  std::vector<Worker> workers_;
  std::u16string previous_;  // the key of the last record delivered
};

}  // namespace

std::string PathWarning(const std::string& path, int64_t line, std::u16string_view relative) {
  return "警告: " + path + " の " + std::to_string(line) + " 行目: ファイルの場所「" +
         ToUtf8(relative) + "」が " + std::to_string(kPathColumns) +
         " 桁を超えるため、一覧の行からは開けません";
}

void LoadCatalogList(const CatalogFile& file, LineSink& sink, const WarningSink& warn,
                     const ScanOptions& options) {
  ListScan list(file.path, sink, warn);
  ScanCatalog(file, list, options);
}

}  // namespace quorvel
