// The catalog check. The file is read twice: first as raw lines, for what the reader cannot
// tell, namely which line holds other than four items (since a line end separates items as a
// comma does, that line shifts every later record) and which bytes do not decode; then by the
// reader, record by record, for what the window makes of each record. Only the findings of
// the raw lines are kept; those of the records are written as they come, merged in line order,
// so that a catalog with a problem in every record costs no more memory than a sound one.
#include "catalog/tools/catalog_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/format/app_folder.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

enum class Kind { kError, kWarning, kNote };

// Within one line: what is wrong with the line's items first, since it explains the rest,
// then what the record shows, then its bytes.
enum class Rank { kShape, kRecord, kBytes };

struct Finding {
  int64_t line;  // 0 for none
  Rank rank;
  Kind kind;
  std::string text;
};

using Findings = std::vector<Finding>;

constexpr int kItemsPerRecord = 4;

// The raw lines. A line runs to the next line end outside double quotes: a quoted line end
// continues the line it began on, as it continues the item. A line holds one item more than
// it has commas outside quotes, or none when it is blank; where an item begins, spaces are
// skipped and a double quote opens a quoted item, as in the reader.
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
        if (!quoted_) EndLine();
        continue;
      }
      held_.push_back(ch);
      if (held_.size() >= kLongLine) CheckBytes(false);
      if (quoted_) {
        quoted_ = c != '"';
        continue;
      }
      if (item_start_ && c == ' ') continue;
      blank_ = false;
      if (item_start_ && c == '"') {
        quoted_ = true;
        item_start_ = false;
        continue;
      }
      item_start_ = c == ',';
      if (item_start_) ++commas_;
    }
  }

  void Finish() {
    EndPhysicalLine();
    // A quote left open runs to the end of the file: the reader tells of it, and the items
    // it swallowed were never meant to be counted.
    if (quoted_) blank_ = true;
    EndLine();
  }

  // The line where the shift of the items that lasts to the end of the file began; 0 when
  // the last line ends a record.
  int64_t shift_start() const { return shift_start_; }

 private:
  // Bytes of a line checked in pieces, so that a file without line ends is never held whole.
  static constexpr size_t kLongLine = 1 << 16;

  // Checks the held bytes. Unless `all`, only up to the last byte below 0x40, which is never
  // part of a pair in CP932 nor of a sequence in UTF-8, so each piece decodes as the whole does.
  void CheckBytes(bool all) {
    size_t piece = held_.size();
    if (!all) {
      while (piece > 0 && static_cast<unsigned char>(held_[piece - 1]) >= 0x40) --piece;
      if (piece == 0) return;
    }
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

  void EndLine() {
    const int64_t items = commas_ + 1;
    if (!blank_ && shift_told_ != kNone) {
      // Only a line after it can be read shifted.
      findings_[shift_told_].text +=
          "。行の終わりもコンマと同じく項目を区切るため、これより後のレコードはすべてずれて"
          "読まれます";
      shift_told_ = kNone;
    }
    if (!blank_ && items != kItemsPerRecord) {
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
    commas_ = 0;
    blank_ = item_start_ = true;
  }

  void Shape(Kind kind, std::string text) {
    findings_.push_back({start_, Rank::kShape, kind, std::move(text)});
  }

  const bool utf8_;
  Findings& findings_;
  int64_t physical_ = 1;  // the physical line being read
  int64_t start_ = 1;     // the physical line the current line began on
  int64_t commas_ = 0;
  bool blank_ = true;
  bool item_start_ = true;
  bool quoted_ = false;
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

// Scans the raw lines of the file at `path`; the line where the shift in effect at its end
// began, or 0.
int64_t ScanLines(const std::string& path, bool utf8, Findings& findings) {
  std::ifstream in(path, std::ios::binary);
  LineScan scan(utf8, findings);
  std::string chunk(1 << 16, '\0');
  bool first = true;
  // The last byte is held back: a 0x1A at the very end is the end mark of old editors.
  std::string last;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    std::string_view bytes(chunk.data(), static_cast<size_t>(in.gcount()));
    if (first && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    first = false;
    if (bytes.empty()) continue;
    scan.Feed(last);
    scan.Feed(bytes.substr(0, bytes.size() - 1));
    last.assign(1, bytes.back());
  }
  if (last != "\x1A") scan.Feed(last);
  scan.Finish();
  return scan.shift_start();
}

// The names a spreadsheet's header row gives the four columns, in their search forms.
bool LooksLikeHeaderRow(const CatalogRecord& record) {
  static const auto columns = [] {
    const std::vector<std::vector<const char*>> words = {
        {"groupcode", "group", "code", "category", "folder", "グループ", "グループコード",
         "グループ名", "分類", "区分", "コード", "フォルダ", "フォルダー", "フォルダ名",
         "フォルダー名"},
        {"filename", "file", "name", "path", "ファイル", "ファイル名", "名前", "パス"},
        {"title", "name", "subject", "タイトル", "表題", "題名", "件名", "名称", "見出し"},
        {"remarks", "remark", "note", "notes", "comment", "comments", "description", "memo", "備考",
         "説明", "メモ", "コメント", "概要", "摘要"}};
    std::array<std::unordered_set<std::string>, kItemsPerRecord> forms;
    for (int i = 0; i < kItemsPerRecord; ++i) {
      for (const char* word : words[i]) forms[i].insert(SearchForm(DecodeUtf8(word)));
    }
    return forms;
  }();
  // "Group Code", "file_name" and "ファイル　名" name a column as well.
  auto form = [](std::u16string_view field) {
    std::string f = SearchForm(field);
    std::erase_if(f, [](char c) { return c == ' ' || c == '_' || c == '-'; });
    return f;
  };
  const std::u16string* fields[] = {&record.GroupCode, &record.FileName, &record.Title,
                                    &record.Remarks};
  int named = 0;
  for (int i = 0; i < kItemsPerRecord; ++i) named += columns[i].count(form(*fields[i])) > 0 ? 1 : 0;
  // Three of the four, so that a header without a name over the remarks counts too, while a
  // real entry that happens to be called "title" does not.
  return named >= 3;
}

// Writes the findings in line order: those of the raw lines, kept and sorted, merged with those
// of the records, which come in the order of their lines.
class Report {
 public:
  Report(std::string path, Findings lines, std::ostream& out)
      : path_(ControlsToSpaces(path)), lines_(std::move(lines)), out_(out) {
    std::stable_sort(lines_.begin(), lines_.end(), [](const Finding& a, const Finding& b) {
      return std::pair(a.line, a.rank) < std::pair(b.line, b.rank);
    });
  }

  void Add(const Finding& finding) {
    WriteLinesBefore(finding.line, finding.rank);
    Write(finding);
  }

  // Writes what is left, then the summary.
  void Finish(CheckCounts& counts) {
    WriteLinesBefore(INT64_MAX, Rank::kBytes);
    counts.errors = errors_;
    counts.warnings = warnings_;
    counts.notes = notes_;
    text_ += path_ + ": レコード " + std::to_string(counts.records) + " 件、一覧の行 " +
             std::to_string(counts.catalog_lines) + " 行、誤り " + std::to_string(errors_) +
             " 件、警告 " + std::to_string(warnings_) + " 件、注記 " + std::to_string(notes_) +
             " 件\n";
    out_ << text_;
    text_.clear();
  }

 private:
  void WriteLinesBefore(int64_t line, Rank rank) {
    for (; next_ < lines_.size() &&
           std::pair(lines_[next_].line, lines_[next_].rank) < std::pair(line, rank);
         ++next_) {
      Write(lines_[next_]);
    }
  }

  void Write(const Finding& f) {
    text_ += path_;
    if (f.line > 0) (text_ += ':') += std::to_string(f.line);
    text_ += ": ";
    switch (f.kind) {
      case Kind::kError:
        ++errors_;
        text_ += "誤り";
        break;
      case Kind::kWarning:
        ++warnings_;
        text_ += "警告";
        break;
      case Kind::kNote:
        ++notes_;
        text_ += "注記";
        break;
    }
    // The findings quote the catalog, which must not reach a terminal's controls.
    text_ += ": " + ControlsToSpaces(f.text) + "\n";
    if (text_.size() > (1 << 16)) {
      out_ << text_;
      text_.clear();
    }
  }

  const std::string path_;
  Findings lines_;
  size_t next_ = 0;  // the first of lines_ not written yet
  std::ostream& out_;
  std::string text_;  // written in large pieces
  int64_t errors_ = 0, warnings_ = 0, notes_ = 0;
};

// What the window makes of each record: its line in the catalog list, its path and its file.
class RecordCheck {
 public:
  explicit RecordCheck(Report& report) : report_(report) {
    std::error_code ec;
    app_ = fs::canonical(AppFolder(), ec);
    if (ec) app_ = fs::path(AppFolder()).lexically_normal();
  }

  void Check(const CatalogRecord& record, bool utf8, int64_t line, bool first) {
    line_ = line;
    Group(record);
    const bool missing = Entry(record);
    Widths(record);
    if (first && missing && LooksLikeHeaderRow(record)) {
      Add(Kind::kWarning,
          "最初のレコードは表計算ソフトの見出し行のようです（一覧に行ができ、開けません）。"
          "見出しの行は消してください");
    }
    if (utf8) NotInCp932(record);
  }

  int64_t catalog_lines() const { return catalog_lines_; }

 private:
  void Add(Kind kind, std::string text) {
    report_.Add({line_, Rank::kRecord, kind, std::move(text)});
  }

  void Group(const CatalogRecord& record) {
    FoldedKey(record.GroupCode, key_);
    if (key_ != previous_) {
      ++catalog_lines_;
      const auto [it, fresh] = listed_.emplace(key_, line_);
      if (!fresh) {
        Add(Kind::kWarning, "グループ" + Quoted(TrimSpacesView(record.GroupCode)) + "は " +
                                std::to_string(it->second) +
                                " 行目からの並びと続いていないため、一覧にもう一つ行ができます");
      }
    }
    key_.swap(previous_);
    // Only what stands after the eleventh character and is not a space is lost.
    const std::u16string_view cut = TrimSpacesView(
        MidCharsView(record.GroupCode, 12, static_cast<int>(record.GroupCode.size())));
    if (!cut.empty()) {
      Add(Kind::kWarning,
          "グループコード" + Quoted(record.GroupCode) + "は " +
              std::to_string(CharCount(record.GroupCode)) +
              " 文字あり、フォルダー名になるのは 2〜11 文字目の" +
              Quoted(TrimSpacesView(MidCharsView(record.GroupCode, 2, kFolderChars))) +
              "だけです（" + Quoted(cut) + "は使われません）");
    }
  }

  // The entry's file; true when it does not exist.
  bool Entry(const CatalogRecord& record) {
    const std::u16string relative = RelativePath(record);
    const std::string full = EntryPath(relative);
    const int width = AnsiWidth(relative);
    bool missing = false;
    if (width > kPathColumns) {
      Add(Kind::kError, "ファイルの場所" + Quoted(relative) + "が " + std::to_string(width) +
                            " 桁あり、" + std::to_string(kPathColumns) +
                            " 桁を超えるため、一覧の行から開けません");
    } else {
      std::error_code ec;
      const fs::file_status status = fs::status(full, ec);
      if (status.type() == fs::file_type::not_found) {
        missing = true;
        Add(Kind::kError, "ファイル" + Quoted(relative) + "がありません");
      } else if (ec) {
        Add(Kind::kError,
            "ファイル" + Quoted(relative) + "を確かめられません（" + ec.message() + "）");
      } else if (status.type() == fs::file_type::directory) {
        Add(Kind::kError, Quoted(relative) + "はファイルではなくフォルダーです");
      }
    }
    // Where it really is: a "..", or a link on the way, may take it out of the folder.
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(full, ec);
    if (ec) return missing;
    const fs::path inside = real.lexically_relative(app_);
    if (inside.empty() || *inside.begin() == "..") {
      Add(Kind::kWarning,
          "ファイル" + Quoted(relative) + "はアプリケーションフォルダーの外にあります");
    }
    const auto [it, fresh] = files_.emplace(real.string(), line_);
    if (!fresh) {
      Add(Kind::kWarning, "ファイル" + Quoted(relative) + "は " + std::to_string(it->second) +
                              " 行目のレコードと同じファイルです");
    }
    return missing;
  }

  void Widths(const CatalogRecord& record) {
    const int title = AnsiWidth(record.Title);
    if (title > kTitleColumns) {
      Add(Kind::kWarning, "タイトルが " + std::to_string(title) + " 桁あり、画面では " +
                              std::to_string(kTitleColumns) + " 桁で切れます");
    }
    const int remarks = AnsiWidth(record.Remarks);
    if (remarks > kRemarksColumns) {
      Add(Kind::kWarning, "備考が " + std::to_string(remarks) + " 桁あり、検索結果では " +
                              std::to_string(kRemarksColumns) + " 桁で切れます");
    }
  }

  // A UTF-8 catalog meant for the Windows version too must be saved in Shift-JIS there.
  void NotInCp932(const CatalogRecord& record) {
    constexpr int kShown = 5;
    std::u16string outside =
        CharsNotInCp932(record.GroupCode + record.FileName + record.Title + record.Remarks);
    // U+FFFD stands for bytes that are not UTF-8, told about on their own line.
    std::erase(outside, u'\uFFFD');
    if (outside.empty()) return;
    const std::u16string_view shown = MidCharsView(outside, 1, kShown);
    std::string text = "シフトJIS（CP932）にない文字" + Quoted(shown);
    if (shown.size() < outside.size()) text += "など";
    text += "があります。Windows 版のためにシフトJISで保存すると失われます";
    Add(Kind::kNote, std::move(text));
  }

  Report& report_;
  fs::path app_;  // the application folder with every link resolved
  int64_t line_ = 0;
  std::u16string key_, previous_;
  std::unordered_map<std::u16string, int64_t> listed_;  // a listed key, and where it was first
  std::unordered_map<std::string, int64_t> files_;      // a file, and the record that named it
  int64_t catalog_lines_ = 0;
};

}  // namespace

CheckCounts CheckCatalog(std::ostream& out) {
  const std::string path = CatalogFile();
  // Whether the file is UTF-8 is the reader's to say; it says so on the first record it
  // starts, also when that record fails.
  RawRecord raw;
  {
    CatalogReader first(path);
    try {
      first.NextRaw(raw);
    } catch (const CatalogError&) {
    }
  }
  Findings lines;
  const int64_t shifted = ScanLines(path, raw.utf8, lines);
  Report report(path, std::move(lines), out);
  RecordCheck records(report);
  CheckCounts counts;
  CatalogReader reader(path);
  CatalogRecord record;
  try {
    while (reader.NextRaw(raw)) {
      DecodeRecord(raw, record);
      records.Check(record, raw.utf8, reader.RecordLine(), counts.records == 0);
      ++counts.records;
    }
  } catch (const CatalogError& e) {
    std::string text = e.cause();
    if (shifted > 0 && shifted < e.line()) {
      text += "。項目のずれは " + std::to_string(shifted) + " 行目から始まっています";
    }
    report.Add({e.line(), Rank::kRecord, Kind::kError, std::move(text)});
  }
  counts.catalog_lines = records.catalog_lines();
  report.Finish(counts);
  return counts;
}

}  // namespace quorvel
