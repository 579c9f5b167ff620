// The line-shape pass of the catalog check: the file read as raw lines, for what the reader
// cannot tell, namely which line holds other than four items (since a line end separates items
// as a comma does, that line shifts every later record) and which bytes do not decode.
#include "catalog/tools/check_lines.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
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
  LineScan(bool utf8, Findings& findings) : utf8_(utf8), findings_(findings) {}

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
      held_.push_back(ch);
      if (held_.size() >= kLongLine) CheckBytes(false);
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
  }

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
    CheckBytes(true);
    if (bad_count_ > 0) {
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
    if (!blank && shift_told_ != kNone) {
      // Only a line after it can be read shifted.
      findings_[shift_told_].text +=
          "。行の終わりもコンマと同じく項目を区切るため、これより後のレコードはすべてずれて"
          "読まれます";
      shift_told_ = kNone;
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
        Shape(Kind::kError, count + "（レコードは " + four + "）");
        shift_told_ = findings_.size() - 1;
      } else if (step_ == 0) {
        Shape(Kind::kError,
              count + "（レコードは " + four + "）。" + std::to_string(shift_start_) +
                  " 行目からここまでのレコードがずれて読まれ、次の行から元に戻ります");
        shift_start_ = 0;
      } else {
        Shape(Kind::kError, count + "（レコードは " + four + "）");
      }
    }
    start_ = physical_;
    items_ = 0;
  }

  void Shape(Kind kind, std::string text) {
    findings_.push_back({start_, Rank::kShape, kind, std::move(text)});
  }

  const bool utf8_;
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
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t shift_told_ = kNone;  // the finding of a shift's first line, until a line follows it
};

}  // namespace

int64_t ScanLines(const CatalogFile& file, Findings& findings) {
  LineScan scan(file.utf8, findings);
  constexpr size_t kPiece = 1 << 16;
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
