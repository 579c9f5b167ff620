// The line-shape pass of the catalog check: the file read as raw lines, for what the reader
// cannot tell, namely which line holds other than four items (since a line end separates items
// as a comma does, that line shifts every later record) and which bytes do not decode.
#include "catalog/tools/check_lines.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/format/grammar.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"

namespace quorvel {
namespace {

// The raw lines. A line runs to the next line end outside double quotes: a quoted line end
// continues the line it began on, as it continues the item. Its items are counted by the steps
// of the item reader, so that it holds exactly the items the reader finds in it; a line that
// holds nothing but spaces holds none.
class LineScan {
 public:
  // With `shape_only`, only the shape: no bytes are checked and nothing is found.
  LineScan(bool utf8, Findings& findings, bool shape_only = false, bool fold_bytes = false)
      : utf8_(utf8), shape_only_(shape_only), fold_bytes_(fold_bytes), findings_(findings) {}

  // The shifts found so far, in order: the line each began on and the line it ended on
  // (INT64_MAX while it lasts).
  std::vector<std::pair<int64_t, int64_t>>& shifts() { return shifts_; }

  // The lines whose bytes did not decode, where they are folded into one finding.
  int64_t folded() const { return folded_; }

  void Feed(std::string_view bytes) {
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      if (after_cr_) {
        after_cr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        after_cr_ = c == '\r';
        EndPhysicalLine();
        if (state_ != kInQuote) {
          Step(c);
          EndLine();
        }
        continue;
      }
      if (!shape_only_) {
        held_.push_back(ch);
        if (held_.size() >= kLongLine) CheckBytes(false);
      }
      Step(c);
    }
  }

  void Finish() {
    EndPhysicalLine();
    // A quote left open runs to the end of the file: the reader tells of it, and the items
    // it swallowed were never meant to be counted. Otherwise an item begun ends with the file.
    if (state_ == kInQuote) {
      items_ = 0;
    } else if (state_ != kAfterLine) {
      ++items_;
    }
    EndLine();
    // A shift on the last line that holds items: no line after it is read shifted.
    if (shift_) findings_.push_back(std::move(*shift_));
    shift_.reset();
  }

  // Every finding on a line before this one is complete: the line being read began here, and a
  // shift's finding waits for the next line that holds items.
  int64_t settled_before() const { return shift_ ? std::min(shift_->line, start_) : start_; }

  // The line where the shift of the items that lasts to the end of the file began; 0 when
  // the last line ends a record.
  int64_t shift_start() const { return shift_start_; }

 private:
  // Bytes of a line checked in pieces, so that a file without line ends is never held whole.
  static constexpr size_t kLongLine = 1 << 16;

  // Checks the held bytes. Unless `all`, only up to a pair or a sequence at the end that the
  // next bytes may complete: the held bytes always begin where a character does, so each piece
  // decodes as the whole does, and no byte is looked at twice.
  void CheckBytes(bool all) {
    size_t piece = held_.size();
    if (!all) piece = utf8_ ? WholeUtf8Prefix(held_) : WholeCp932Prefix(held_);
    const std::string_view bytes(held_.data(), piece);
    const std::vector<size_t> bad = utf8_ ? InvalidUtf8Bytes(bytes) : InvalidCp932Bytes(bytes);
    if (!bad.empty() && bad_count_ == 0) {
      first_bad_ = checked_ + bad[0];
      first_bad_byte_ = static_cast<unsigned char>(bytes[bad[0]]);
    }
    bad_count_ += bad.size();
    checked_ += piece;
    held_.erase(0, piece);
  }

  void EndPhysicalLine() {
    if (!shape_only_) CheckBytes(true);
    if (bad_count_ > 0 && fold_bytes_) {
      ++folded_;
    } else if (bad_count_ > 0) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", first_bad_byte_);
      std::string text = std::string(utf8_ ? "UTF-8" : "CP932") + " として読めないバイト " + byte +
                         " が " + std::to_string(first_bad_ + 1) +
                         " バイト目にあります（画面では「\xEF\xBF\xBD」になります）";
      if (bad_count_ > 1)
        text += "。この行にはほかに " + std::to_string(bad_count_ - 1) + " 個あります";
      findings_.push_back({physical_, Rank::kBytes, Kind::kWarning, std::move(text)});
    }
    checked_ = bad_count_ = 0;
    ++physical_;
  }

  void Step(unsigned char c) {
    const uint8_t step = kSteps[state_][c];
    state_ = step & 3;
    items_ += step >> 2;
  }

  // A line that holds no item is blank.
  void EndLine() {
    const int64_t items = items_;
    const bool blank = items == 0;
    if (!blank && shift_) {
      // Only a line after it can be read shifted.
      shift_->text +=
          "。行の終わりもコンマと同じく項目を区切るため、これより後のレコードはすべてずれて"
          "読まれます";
      findings_.push_back(std::move(*shift_));
      shift_.reset();
    }
    if (!blank && items != kItemsPerRecord) {
      // Where the next line's first item falls in a record, before this line and after it.
      const int64_t before = step_;
      step_ = (step_ + items) % kItemsPerRecord;
      const std::string count = "この行には項目が " + std::to_string(items) + " 個あります";
      const std::string four = std::to_string(kItemsPerRecord) + " 項目";
      if (before == 0 && step_ == 0) {
        // Whole records side by side: read right, but not as anyone edits them.
        Shape(Kind::kWarning, count + "（1 行に 1 レコード、" + four + "にしてください）");
      } else if (before == 0) {
        shift_start_ = start_;
        shifts_.emplace_back(start_, INT64_MAX);
        if (!shape_only_)
          shift_ =
              Finding{start_, Rank::kShape, Kind::kError, count + "（レコードは " + four + "）"};
      } else if (step_ == 0) {
        Shape(Kind::kError,
              count + "（レコードは " + four + "）。" + std::to_string(shift_start_) +
                  " 行目からここまでのレコードがずれて読まれ、次の行から元に戻ります");
        if (!shifts_.empty()) shifts_.back().second = start_;
        shift_start_ = 0;
      } else {
        Shape(Kind::kError, count + "（レコードは " + four + "）");
      }
    }
    start_ = physical_;
    items_ = 0;
  }

  void Shape(Kind kind, std::string text) {
    if (!shape_only_) findings_.push_back({start_, Rank::kShape, kind, std::move(text)});
  }

  const bool utf8_;
  const bool shape_only_;
  const bool fold_bytes_;
  int64_t folded_ = 0;
  Findings& findings_;
  int64_t physical_ = 1;        // the physical line being read
  int64_t start_ = 1;           // the physical line the current line began on
  uint8_t state_ = kAfterLine;  // of the item reader
  int64_t items_ = 0;           // the items the current line has ended
  bool after_cr_ = false;
  std::string held_;      // bytes of the physical line not checked yet
  size_t checked_ = 0;    // bytes of the physical line checked already
  size_t bad_count_ = 0;  // bytes of the physical line that do not decode
  size_t first_bad_ = 0;
  unsigned char first_bad_byte_ = 0;
  int64_t step_ = 0;         // items of the file so far, modulo four
  int64_t shift_start_ = 0;  // where the shift now in effect began
  std::vector<std::pair<int64_t, int64_t>> shifts_;
  std::optional<Finding> shift_;  // the finding of a shift's first line, until a line follows it
};

constexpr size_t kPiece = 1 << 16;
// Findings read this far ahead of the report go to a file.
constexpr size_t kHeldFindings = 4096;

std::pair<int64_t, Rank> Key(const Finding& f) { return {f.line, f.rank}; }

// Findings that the report cannot reach yet, in line order, in a temporary file: a quoted
// item that does not close keeps the report from every line after it, and the findings of
// those lines are not held in memory. Where no file can be written they stay in memory.
class SpilledFindings {
 public:
  SpilledFindings() = default;
  SpilledFindings(const SpilledFindings&) = delete;
  SpilledFindings& operator=(const SpilledFindings&) = delete;
  ~SpilledFindings() {
    if (file_) std::fclose(file_);
  }

  bool empty() const { return count_ == 0; }
  // The key of the last one written, which no later one may go below.
  std::pair<int64_t, Rank> last() const { return last_; }

  // False where the file cannot be written: the finding is not taken.
  bool Add(const Finding& f) {
    if (!file_ && !failed_) {
      file_ = std::tmpfile();
      failed_ = !file_;
    }
    if (failed_) return false;
    const Header header{f.line, static_cast<uint8_t>(f.rank), static_cast<uint8_t>(f.kind),
                        static_cast<uint32_t>(f.text.size())};
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(&header, sizeof header, 1, file_) != 1 ||
        std::fwrite(f.text.data(), 1, f.text.size(), file_) != f.text.size()) {
      failed_ = true;
      return false;
    }
    ++count_;
    last_ = Key(f);
    return true;
  }

  const Finding& front() {
    if (!head_) {
      Header header{};
      Finding f{};
      if (std::fseek(file_, read_at_, SEEK_SET) != 0 ||
          std::fread(&header, sizeof header, 1, file_) != 1) {
        throw std::runtime_error("検査の一時ファイルを読めません");
      }
      f.text.resize(header.size);
      if (std::fread(f.text.data(), 1, header.size, file_) != header.size) {
        throw std::runtime_error("検査の一時ファイルを読めません");
      }
      f.line = header.line;
      f.rank = static_cast<Rank>(header.rank);
      f.kind = static_cast<Kind>(header.kind);
      read_at_ = std::ftell(file_);
      head_ = std::move(f);
    }
    return *head_;
  }

  void pop_front() {
    front();
    head_.reset();
    --count_;
  }

 private:
  struct Header {
    int64_t line;
    uint8_t rank, kind;
    uint32_t size;
  };
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  long read_at_ = 0;
  size_t count_ = 0;
  std::pair<int64_t, Rank> last_{};
  std::optional<Finding> head_;
};

}  // namespace

struct LinePass::State {
  State(bool utf8, bool fold_bytes) : scan(utf8, found, false, fold_bytes) {}
  Findings found;           // read ahead of the report, in line order from `next` on
  size_t next = 0;          // the first of `found` not written yet
  SpilledFindings spilled;  // read further ahead
  LineScan scan;
  uint64_t offset = 0;
  bool finished = false;
  std::string piece;

  // Reads the next piece of the file, or finishes at its end. The findings written go, and
  // those of the piece join the rest in line order: they come in the order the lines end,
  // which a line's bytes do before the line's items.
  void ReadPiece(const CatalogFile& file) {
    found.erase(found.begin(), found.begin() + static_cast<ptrdiff_t>(next));
    next = 0;
    const size_t old = found.size();
    if (offset >= file.end) {
      scan.Finish();
      finished = true;
    } else {
      ReadCatalogBytes(file, piece, 0, offset,
                       static_cast<size_t>(std::min<uint64_t>(kPiece, file.end - offset)));
      offset += piece.size();
      scan.Feed(piece);
    }
    if (found.size() > old) {
      std::stable_sort(found.begin(), found.end(), [](const Finding& x, const Finding& y) {
        return std::pair(x.line, x.rank) < std::pair(y.line, y.rank);
      });
    }
  }

  // Moves to the file the findings not yet written that follow every one in it.
  void Spill() {
    auto from = found.begin() + static_cast<ptrdiff_t>(next);
    if (!spilled.empty()) {
      from = std::lower_bound(from, found.end(), spilled.last(),
                              [](const Finding& f, const auto& key) { return Key(f) < key; });
    }
    auto to = from;
    while (to != found.end() && spilled.Add(*to)) ++to;
    found.erase(from, to);
  }
};

LinePass::LinePass(const CatalogFile& file, bool fold_bytes)
    : file_(file), state_(std::make_unique<State>(file.utf8, fold_bytes)) {
  state_->offset = file.begin;
}

LinePass::~LinePass() = default;

void LinePass::WriteBefore(int64_t line, Rank rank, const FindingSink& write) {
  State& s = *state_;
  // Writes, in line order, what is found before `until` and before (line, rank).
  // The file's findings are older than those in memory that have the same key.
  auto flush = [&](int64_t until) {
    for (;;) {
      const Finding* held = s.next < s.found.size() ? &s.found[s.next] : nullptr;
      const Finding* far = s.spilled.empty() ? nullptr : &s.spilled.front();
      const Finding* f = held && (!far || Key(*held) < Key(*far)) ? held : far;
      if (!f || f->line >= until || Key(*f) >= std::pair(line, rank)) return;
      write(*f);
      if (f == held) {
        ++s.next;
      } else {
        s.spilled.pop_front();
      }
    }
  };
  while (!s.finished && s.scan.settled_before() <= line) {
    s.ReadPiece(file_);
    // Written piece by piece: a stretch of lines without a record finding is never held whole.
    flush(s.finished ? INT64_MAX : s.scan.settled_before());
    if (s.found.size() - s.next > kHeldFindings) s.Spill();
  }
  flush(INT64_MAX);
}

int64_t LinePass::folded() const { return state_->scan.folded(); }

int64_t LinePass::ShiftOf(int64_t line) {
  State& s = *state_;
  // The line read to its end, nothing written: the caller may still tell what comes before.
  while (!s.finished && s.scan.settled_before() <= line) {
    s.ReadPiece(file_);
    if (s.found.size() - s.next > kHeldFindings) s.Spill();
  }
  std::vector<std::pair<int64_t, int64_t>>& shifts = s.scan.shifts();
  // Asked in line order: the shifts that ended before go.
  while (!shifts.empty() && shifts.front().second < line) shifts.erase(shifts.begin());
  if (shifts.empty() || shifts.front().first > line) return 0;
  return shifts.front().first;
}

int64_t ShiftAtEnd(const CatalogFile& file) {
  Findings none;
  LineScan scan(file.utf8, none, true);
  std::string piece;
  for (uint64_t offset = file.begin; offset < file.end; offset += piece.size()) {
    ReadCatalogBytes(file, piece, 0, offset,
                     static_cast<size_t>(std::min<uint64_t>(kPiece, file.end - offset)));
    scan.Feed(piece);
  }
  scan.Finish();
  return scan.shift_start();
}

}  // namespace quorvel
