// The record checks of the catalog check: the catalog read by the reader, record by record, for
// what the window makes of each record: its line in the catalog list, its path and its file.
#include "catalog/tools/check_records.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/list_lines.h"
#include "catalog/lines/open_entry.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"
#include "catalog/tools/near_names.h"

namespace quorvel {

bool LooksLikeHeaderRow(const CatalogRecord& record) {
  // The names a spreadsheet's header row gives the four columns, in their search forms.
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

namespace {

// The character of CP932 that Windows software writes for one it lacks, as Japanese authors
// know them: the wave dash and the minus of Unicode's JIS mapping, the yen sign, and the like;
// 0 where there is none.
char16_t UsualReplacement(char16_t c) {
  switch (c) {
    case u'\u301C':  // 〜 WAVE DASH
      return u'\uFF5E';
    case u'\u2212':  // − MINUS SIGN
      return u'\uFF0D';
    case u'\u2016':  // ‖ DOUBLE VERTICAL LINE
      return u'\u2225';
    case u'\u2014':  // — EM DASH
      return u'\u2015';
    case u'\u00A2':  // ¢
      return u'\uFFE0';
    case u'\u00A3':  // £
      return u'\uFFE1';
    case u'\u00AC':  // ¬
      return u'\uFFE2';
    case u'\u00A5':  // ¥ YEN SIGN: the full-width one; in a path, the backslash
      return u'\uFFE5';
    case u'\u2216':  // ∖ SET MINUS, taken for a backslash
      return u'\uFF3C';
    default:
      return 0;
  }
}

namespace fs = std::filesystem;

// What stands in a group code after its eleventh character and is no space: lost to the folder.
std::u16string_view CutPart(std::u16string_view group_code) {
  return TrimSpacesView(MidCharsView(group_code, 12, static_cast<int>(group_code.size())));
}

// What the window makes of each record: its line in the catalog list, its path and its file.
class RecordCheck {
 public:
  RecordCheck(const AppFolder& folder, Report& report, bool every)
      : folder_(folder), report_(report), every_(every) {
    std::error_code ec;
    app_ = fs::canonical(folder.path(), ec);
    if (ec) app_ = fs::path(folder.path()).lexically_normal();
  }

  // Before the record that begins on `line`, whose items are read shifted from `shift` on (0:
  // not shifted): the records of a shift that ends before it are told, folded, now.
  // So are those of a run of records whose group code is cut short (`group_code` is the
  // record's): none of their files can be found.
  void Before(int64_t line, int64_t shift, std::u16string_view group_code) {
    // The first record on the shift's line is read whole; those after it are shifted.
    const bool shifted = shift > 0 && (line > shift || previous_line_ == shift);
    previous_line_ = line;
    const std::u16string code(TrimSpacesView(group_code));
    const bool cut = !shifted && !CutPart(group_code).empty();
    const bool same =
        (shifted && fold_.shift == shift) || (cut && fold_.shift == 0 && fold_.cut_group == code);
    if (!same) EndFold();
    if (every_ || (!shifted && !cut)) return;
    if (shifted) {
      fold_.shift = shift;
    } else if (fold_.cut_group.empty()) {
      // The first record's warning is the cause, told as it is.
      fold_.cut_group = code;
      cut_root_ = true;
    }
    fold_.last = line;
    ++fold_.records;
  }

  bool Folding() const { return fold_.shift != 0 || !fold_.cut_group.empty(); }

  // Tells the folded records of a shift, or of a cut group, in one line, at the last of them.
  void EndFold() {
    if (!Folding()) return;
    // One finding is told as it is: a line that counts it would say no less.
    if (fold_.errors + fold_.warnings + fold_.notes == 1) {
      report_.Add(*fold_.first);
    } else if (fold_.errors + fold_.warnings + fold_.notes > 1) {
      std::string counted;
      for (const auto& [count, word] :
           {std::pair(fold_.errors, "エラー"), std::pair(fold_.warnings, "警告"),
            std::pair(fold_.notes, "注記")}) {
        if (count == 0) continue;
        if (!counted.empty()) counted += "、";
        counted += std::string(word) + " " + std::to_string(count) + " 件";
      }
      const std::string why = "（その" + counted + "はこのためです。すべて見るには -v）";
      std::string text =
          fold_.shift != 0
              ? std::to_string(fold_.shift) + " 行目からのずれで、ここまでのレコード " +
                    std::to_string(fold_.records) + " 件が正しく読めません" + why
              : "グループ" + Quoted(fold_.cut_group) + "のここまでのレコード " +
                    std::to_string(fold_.records) + " 件は、切れたフォルダー名" +
                    Quoted(TrimSpacesView(MidCharsView(fold_.cut_group, 2, kFolderChars))) +
                    // Where a folder of the cut name is there, the records open.
                    (fold_.errors > 0 ? "では開けません" : "のフォルダーを使います") + why;
      report_.Add({fold_.last, Rank::kRecord, fold_.errors > 0 ? Kind::kError : Kind::kWarning,
                   std::move(text)});
    }
    fold_ = Fold();
  }

  void Check(const CatalogRecord& record, bool utf8, int64_t line, bool first) {
    line_ = line;
    // A header row is the cause of what else is wrong with its record: told first, and the
    // rest folded into it unless every finding is asked for.
    std::vector<Finding> symptoms;
    const bool header = first && LooksLikeHeaderRow(record);
    if (header) collect_ = &symptoms;
    Group(record);
    const bool missing = Entry(record);
    Widths(record);
    if (utf8) NotInCp932(record);
    collect_ = nullptr;
    if (!header || !missing) {
      for (Finding& f : symptoms) report_.Add(std::move(f));
      return;
    }
    std::string root =
        "最初のレコードは表計算ソフトの見出し行のようです（一覧に行ができ、開けません）。"
        "見出しの行は消してください";
    if (!every_) {
      root += "（このレコードのほかの問題 " + std::to_string(symptoms.size()) +
              " 件はこのためです。すべて見るには -v）";
    }
    Add(Kind::kError, std::move(root));
    if (every_) {
      for (Finding& f : symptoms) report_.Add(std::move(f));
    }
  }

  int64_t catalog_lines() const { return catalog_lines_; }

 private:
  void Add(Kind kind, std::string text) {
    Finding f{line_, Rank::kRecord, kind, std::move(text)};
    if (Folding() && fold_.last == line_) {
      // Counted in its shift's line instead; the first kept, should it be the only one.
      ++(kind == Kind::kError     ? fold_.errors
         : kind == Kind::kWarning ? fold_.warnings
                                  : fold_.notes);
      if (!fold_.first) fold_.first = std::move(f);
      return;
    }
    if (collect_) {
      collect_->push_back(std::move(f));
    } else {
      report_.Add(f);
    }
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
    const std::u16string_view cut = CutPart(record.GroupCode);
    if (!cut.empty()) {
      std::string text = "グループコード" + Quoted(record.GroupCode) + "は " +
                         std::to_string(CharCount(record.GroupCode)) +
                         " 文字あり、フォルダー名になるのは 2〜11 文字目の" +
                         Quoted(TrimSpacesView(MidCharsView(record.GroupCode, 2, kFolderChars))) +
                         "だけです（" + Quoted(cut) + "は使われません）";
      if (cut_root_) {
        report_.Add({line_, Rank::kRecord, Kind::kWarning, std::move(text)});
      } else {
        Add(Kind::kWarning, std::move(text));
      }
    }
    cut_root_ = false;
  }

  // The entry's file; true when it does not exist.
  bool Entry(const CatalogRecord& record) {
    const std::u16string relative = RelativePath(record);
    const std::string full = EntryPath(folder_, relative);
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
        std::string text = "ファイル" + Quoted(relative) + "がありません";
        if (const std::optional<std::u16string> meant = names_.Meant(folder_.path(), relative)) {
          text += "。もしかして" + Quoted(*meant);
        }
        Add(Kind::kError, std::move(text));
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
    std::string instead;
    for (const char16_t c : shown) {
      const char16_t usual = UsualReplacement(c);
      if (!usual || instead.find(Quoted(std::u16string_view(&c, 1))) != std::string::npos) continue;
      instead += (instead.empty() ? "。" : "、") + Quoted(std::u16string_view(&c, 1)) +
                 "の代わりに" + Quoted(std::u16string_view(&usual, 1));
    }
    if (!instead.empty()) text += instead + "と書けます";
    Add(Kind::kNote, std::move(text));
  }

  const AppFolder& folder_;
  Report& report_;
  const bool every_;                         // every finding, none folded into its cause
  std::vector<Finding>* collect_ = nullptr;  // where the findings go instead of the report
  // The records read shifted, folded into one line once the shift ends.
  struct Fold {
    int64_t shift = 0;         // the line the shift began on; 0 for none
    int64_t last = 0;          // the line of the last record in it so far
    std::u16string cut_group;  // or the group code that is cut, trimmed; empty for none
    int64_t records = 0, errors = 0, warnings = 0, notes = 0;
    std::optional<Finding> first;
  };
  Fold fold_;
  bool cut_root_ = false;  // the record begins a run of a cut group: its warning is the cause
  int64_t previous_line_ = 0;
  fs::path app_;  // the application folder with every link resolved
  int64_t line_ = 0;
  std::u16string key_, previous_;
  std::unordered_map<std::u16string, int64_t> listed_;  // a listed key, and where it was first
  std::unordered_map<std::string, int64_t> files_;      // a file, and the record that named it
  FolderNames names_;
  int64_t catalog_lines_ = 0;
};

}  // namespace

void CheckRecords(const CatalogFile& file, const AppFolder& folder,
                  const std::function<int64_t()>& shift_at_end,
                  const std::function<int64_t(int64_t)>& shift_of, Report& report,
                  CheckCounts& counts, bool every) {
  RecordCheck records(folder, report, every);
  CatalogReader reader(file);
  RawRecord raw;
  CatalogRecord record;
  try {
    while (reader.NextRaw(raw)) {
      DecodeRecord(raw, record);
      const int64_t line = reader.RecordLine();
      // A shift that ends before the record is told first, at its last record.
      records.Before(line, shift_of ? shift_of(line) : 0, record.GroupCode);
      report.Reached(line);
      records.Check(record, raw.utf8, line, counts.records == 0);
      ++counts.records;
    }
    records.EndFold();
  } catch (const CatalogError& e) {
    records.EndFold();
    std::string text = e.cause();
    const int64_t shifted = e.line() > 0 ? shift_at_end() : 0;
    if (shifted > 0 && shifted < e.line()) {
      text += "。項目のずれは " + std::to_string(shifted) + " 行目から始まっています";
    }
    report.Add({e.line(), Rank::kRecord, Kind::kError, std::move(text)});
  }
  counts.catalog_lines = records.catalog_lines();
}

}  // namespace quorvel
