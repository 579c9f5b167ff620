// Making a first catalog. Every record is written as the reader and the window need it: four
// quoted items, CRLF, the group code a sequence character and the folder's name, and a
// relative path within the path column, so that a check of the result finds no error.
#include "catalog/tools/make_catalog.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/format/record.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/system/replace_file.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The first character of each group code, in the groups' order; the keys of neighbours never
// differ in letter case alone. After the last, the sequence starts again.
constexpr std::u16string_view kSequence = u"123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct Skipped {
  std::string path;  // below the folder; a folder ends in '/'
  std::string reason;
};

// A record of the tree, and the folder and file it names.
struct DraftRecord {
  std::u16string folder, file;
  std::string bytes;
};

struct Draft {
  std::vector<DraftRecord> records;
  int64_t groups = 0;
  std::vector<Skipped> skipped;
};

// The names in `folder`, in order; empty with `error` set when the folder cannot be read.
std::vector<std::string> Names(const fs::path& folder, std::error_code& error) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether `entry` is a link to a place outside the tree at `tree` (canonical): the catalog of a
// folder names what lies in it, never /etc through a link to it. A link inside the tree is
// followed; one whose target is missing is told where its target is looked for.
bool LinksOutOf(const fs::path& tree, const fs::path& entry) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(entry, ec))) return false;
  const fs::path target = fs::canonical(entry, ec);
  if (ec) return false;
  const auto [inside, rest] = std::mismatch(tree.begin(), tree.end(), target.begin(), target.end());
  return inside != tree.end();
}

constexpr const char* kLinkOut = "フォルダーの外を指すリンクです";

// Why the catalog cannot name a file or folder called `name`; empty when it can.
std::string NameProblem(const std::string& name, std::u16string_view text, bool utf8) {
  if (ToUtf8(text) != name) return "名前が UTF-8 ではありません";
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return IsControl(c); })) {
    return "名前に制御文字があります";
  }
  if (text.find(u'"') != std::u16string_view::npos) {
    return "名前に二重引用符（\"）があります。引用符で囲んだ項目には書けません";
  }
  if (text.find(u'\\') != std::u16string_view::npos) {
    return "名前にバックスラッシュ（\\）があります。カタログではフォルダーの区切りになります";
  }
  if (TrimSpacesView(text).size() != text.size()) {
    return "名前の前後に空白があります。カタログを読むときに削られます";
  }
  if (!utf8 && !EncodeCp932(text)) {
    return "名前にシフトJIS（CP932）にない文字" + Quoted(CharsNotInCp932(text)) +
           "があります（--utf8 なら載せられます）";
  }
  return {};
}

void AppendItem(std::u16string_view text, bool utf8, std::string& out) {
  out.push_back('"');
  // The name was checked: CP932 holds every character of it.
  out += utf8 ? ToUtf8(text) : EncodeCp932(text).value_or("");
  out.push_back('"');
}

void AppendRecord(std::u16string_view group_code, std::u16string_view file, bool utf8,
                  std::string& out) {
  AppendItem(group_code, utf8, out);
  out.push_back(',');
  AppendItem(file, utf8, out);
  out.push_back(',');
  const size_t dot = file.rfind(u'.');
  AppendItem(dot == std::u16string_view::npos || dot == 0 ? file : file.substr(0, dot), utf8, out);
  out += ",\"\"\r\n";
}

// The records of one group folder, or what keeps its files out.
void DraftGroup(const fs::path& root, const fs::path& tree, const std::string& folder, bool utf8,
                Draft& draft) {
  const std::u16string folder_text = DecodeUtf8(folder);
  std::string problem = NameProblem(folder, folder_text, utf8);
  if (problem.empty() && CharCount(folder_text) > kFolderChars) {
    problem = "フォルダー名が " + std::to_string(CharCount(folder_text)) + " 文字あり、" +
              std::to_string(kFolderChars) + " 文字を超えます";
  }
  if (!problem.empty()) {
    draft.skipped.push_back({folder + "/", problem + "（中のファイルも載せません）"});
    return;
  }
  std::error_code error;
  const std::vector<std::string> names = Names(root / folder, error);
  if (error) {
    draft.skipped.push_back({folder + "/", "フォルダーを読めません（" + error.message() + "）"});
    return;
  }
  std::u16string group_code(1, kSequence[draft.groups % kSequence.size()]);
  group_code += folder_text;
  int64_t records = 0;
  for (const std::string& name : names) {
    const std::string shown = folder + "/" + name;
    std::error_code ec;
    const fs::file_status status = fs::status(root / folder / name, ec);
    if (name[0] == '.') {
      draft.skipped.push_back(
          {shown, fs::is_directory(status) ? "隠しフォルダーです" : "隠しファイルです"});
      continue;
    }
    if (LinksOutOf(tree, root / folder / name)) {
      draft.skipped.push_back({shown, kLinkOut});
      continue;
    }
    if (fs::is_directory(status)) {
      draft.skipped.push_back(
          {shown + "/", "グループのフォルダーの中のフォルダーです（中身は載せません）"});
      continue;
    }
    if (!fs::is_regular_file(status)) {
      draft.skipped.push_back({shown, status.type() == fs::file_type::not_found
                                          ? "リンク先がありません"
                                          : "通常のファイルではありません"});
      continue;
    }
    const std::u16string file = DecodeUtf8(name);
    problem = NameProblem(name, file, utf8);
    const std::u16string relative = folder_text + u'\\' + file;
    if (problem.empty() && AnsiWidth(relative) > kPathColumns) {
      problem = "場所" + Quoted(relative) + "が " + std::to_string(AnsiWidth(relative)) +
                " 桁あり、" + std::to_string(kPathColumns) + " 桁を超えます";
    }
    if (!problem.empty()) {
      draft.skipped.push_back({shown, problem});
      continue;
    }
    std::string bytes;
    AppendRecord(group_code, file, utf8, bytes);
    draft.records.push_back({folder_text, file, std::move(bytes)});
    ++records;
  }
  if (records > 0) ++draft.groups;
}

// A record of the catalog there already, as its author wrote it.
struct KeptRecord {
  std::u16string group_code, folder, file;
  std::string bytes;  // from its first byte to the end of its last item, as in the file
  int64_t line = 0;
};

// Collects the records of a catalog with their bytes, in order: on one thread, so that the
// records come in the file's order.
class Keeping : public ScanHandler {
 public:
  explicit Keeping(const CatalogFile& file) : file_(file) {}
  void Prepare(size_t, size_t, bool) override {}
  void BeginChunk(size_t, size_t, std::string_view, uint64_t) override {}
  void Record(size_t, size_t, const ScannedRecord& raw) override {
    KeptRecord& kept = records.emplace_back();
    CatalogRecord record;
    DecodeItem(raw.items[0], file_.utf8, record.GroupCode);
    DecodeItem(raw.items[1], file_.utf8, record.FileName);
    kept.group_code = record.GroupCode;
    kept.folder = TrimSpaces(MidChars(record.GroupCode, 2, kFolderChars));
    kept.file = TrimSpaces(record.FileName);
    kept.line = raw.Line();
    ReadCatalogBytes(file_, kept.bytes, 0, raw.offset, static_cast<size_t>(raw.end - raw.offset));
  }
  size_t EndChunk(size_t, size_t) override { return 0; }
  void Deliver(size_t) override {}

  std::vector<KeptRecord> records;

 private:
  const CatalogFile& file_;
};

// How a record of the catalog there already stands against the tree.
enum class Standing { kThere, kFileGone, kUnmatched };

Standing StandingOf(const fs::path& root, const KeptRecord& record) {
  std::error_code ec;
  // A group code over eleven characters names a folder cut short: no folder of the tree.
  if (CharCount(TrimSpaces(record.group_code)) > kFolderChars + 1) return Standing::kUnmatched;
  const fs::path folder = root / fs::path(ToUtf8(record.folder));
  if (!fs::is_directory(folder, ec)) return Standing::kUnmatched;
  std::u16string file = record.file;
  std::replace(file.begin(), file.end(), u'\\', u'/');
  return fs::exists(folder / fs::path(ToUtf8(file)), ec) ? Standing::kThere : Standing::kFileGone;
}

// The catalog there already with the tree's new files: each kept record in its place, a
// folder's new files after its last record, with that record's group code, and the files of
// folders without records after them all.
struct Update {
  std::string bytes;
  int64_t kept = 0, added = 0, dropped = 0, records = 0, groups = 0;
};

Update Merge(const fs::path& root, const std::vector<KeptRecord>& existing, const Draft& draft,
             bool prune, bool utf8, const std::string& shown, std::ostream& err) {
  Update update;
  std::vector<const KeptRecord*> kept;
  for (const KeptRecord& record : existing) {
    const Standing standing = StandingOf(root, record);
    const std::string where = shown + ":" + std::to_string(record.line) + ": " +
                              ControlsToSpaces(ToUtf8(record.folder + u'\\' + record.file));
    if (standing == Standing::kFileGone && prune) {
      err << "消します: " << where << ": ファイルがありません\n";
      ++update.dropped;
      continue;
    }
    if (standing == Standing::kFileGone) {
      err << "残します: " << where
          << ": ファイルがありません（消すには --prune を付けてください）\n";
    } else if (standing == Standing::kUnmatched) {
      err << "残します: " << where << ": フォルダーが見つかりません\n";
    }
    kept.push_back(&record);
  }
  // The files the catalog names already, and the last kept record of each folder.
  std::unordered_set<std::u16string> named;
  std::unordered_map<std::u16string, size_t> last_of_folder;
  for (size_t i = 0; i < kept.size(); ++i) {
    named.insert(kept[i]->folder + u'\\' + kept[i]->file);
    last_of_folder[kept[i]->folder] = i;
  }
  std::vector<std::vector<const DraftRecord*>> after(kept.size());
  std::vector<const DraftRecord*> at_end;
  for (const DraftRecord& record : draft.records) {
    if (named.contains(record.folder + u'\\' + record.file)) continue;
    const auto last = last_of_folder.find(record.folder);
    (last == last_of_folder.end() ? at_end : after[last->second]).push_back(&record);
    ++update.added;
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    update.bytes += kept[i]->bytes;
    update.bytes += "\r\n";
    for (const DraftRecord* record : after[i]) {
      // The group of the kept record, so that the folder stays one line of the list.
      AppendRecord(kept[i]->group_code, record->file, utf8, update.bytes);
    }
  }
  // A new folder's group code goes on from the kept groups' number.
  std::unordered_map<std::u16string, std::u16string> new_codes;
  std::unordered_set<std::u16string> kept_codes;
  for (const KeptRecord* record : kept) kept_codes.insert(record->group_code);
  for (const DraftRecord* record : at_end) {
    auto [code, fresh] = new_codes.try_emplace(record->folder);
    if (fresh) {
      const size_t n = kept_codes.size() + new_codes.size() - 1;
      code->second = std::u16string(1, kSequence[n % kSequence.size()]) + record->folder;
    }
    AppendRecord(code->second, record->file, utf8, update.bytes);
  }
  update.kept = static_cast<int64_t>(kept.size());
  update.records = update.kept + update.added;
  update.groups = static_cast<int64_t>(kept_codes.size() + new_codes.size());
  return update;
}

}  // namespace

int MakeCatalog(const std::string& folder, const MakeCatalogOptions& options, std::ostream& out,
                std::ostream& err) {
  std::error_code ec;
  const fs::path root = fs::absolute(folder, ec).lexically_normal();
  // A catalog there already in another letter case is the one to keep or replace.
  const std::string target = AppFolder(root.string()).CatalogPath();
  const std::string shown = ShownPath(target, options.started_in);
  const std::string shown_root = ShownPath(root.string(), options.started_in);
  if (!fs::is_directory(root, ec)) {
    err << "フォルダーがありません: " << shown_root << std::endl;
    return 1;
  }
  const bool there = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
  bool utf8 = options.utf8;
  bool mark = options.utf8;
  std::vector<KeptRecord> existing;
  if (options.update && there) {
    // Read whole before anything is written: a catalog that cannot be read is not replaced.
    try {
      const CatalogFile file = OpenCatalogFile(shown);
      Keeping keeping(file);
      ScanCatalog(file, keeping, {1, 0, 0, {}});
      existing = std::move(keeping.records);
      utf8 = file.utf8;
      mark = file.begin > 0;
    } catch (const CatalogError& e) {
      err << "更新しません: " << e.what() << std::endl;
      return 1;
    }
    if (options.utf8 && !utf8) {
      err << "カタログはシフトJISです。--update はカタログの文字コードのまま書きます: " << shown
          << std::endl;
      return 1;
    }
  } else if (!options.force && there) {
    err << "カタログがすでにあります: " << shown
        << "（置き換えるには --force、新しいファイルを加えるには --update を付けてください）"
        << std::endl;
    return 1;
  }
  std::error_code error;
  const std::vector<std::string> names = Names(root, error);
  if (error) {
    err << "フォルダーを読めません: " << shown_root << "（" << error.message() << "）" << std::endl;
    return 1;
  }
  // Where the tree really lies, for the links that leave it.
  const fs::path tree = fs::canonical(root, ec);
  Draft draft;
  for (const std::string& name : names) {
    if (IsCatalogFileName(name)) continue;
    const bool is_folder = fs::is_directory(root / name, ec);
    if (name[0] == '.') {
      draft.skipped.push_back(
          {is_folder ? name + "/" : name,
           is_folder ? "隠しフォルダーです（中身も載せません）" : "隠しファイルです"});
    } else if (LinksOutOf(tree, root / name)) {
      draft.skipped.push_back(
          {is_folder ? name + "/" : name,
           is_folder ? std::string(kLinkOut) + "（中身も載せません）" : kLinkOut});
    } else if (!is_folder) {
      draft.skipped.push_back(
          {name, "フォルダーの直下のファイルです（グループにするフォルダーに入れてください）"});
    } else {
      DraftGroup(root, tree, name, utf8, draft);
    }
  }
  for (const Skipped& s : draft.skipped)
    err << "載せません: " << ControlsToSpaces(s.path) << ": " << s.reason << '\n';
  std::string bytes = mark ? "\xEF\xBB\xBF" : "";
  std::optional<Update> update;
  if (options.update) {
    update = Merge(root, existing, draft, options.prune, utf8, shown, err);
    bytes += update->bytes;
  } else {
    for (const DraftRecord& record : draft.records) bytes += record.bytes;
  }
  if (std::optional<std::string> cause =
          ReplaceFile(target, bytes, options.force || options.update)) {
    err << "カタログを書けません: " << shown << ": " << *cause << std::endl;
    return 1;
  }
  out << shown << " を書きました: グループ " << (update ? update->groups : draft.groups)
      << " 個、レコード " << (update ? update->records : static_cast<int64_t>(draft.records.size()))
      << " 件（" << (utf8 ? "UTF-8" : "シフトJIS") << "）、";
  if (update) {
    out << "残したもの " << update->kept << " 件、加えたもの " << update->added
        << " 件、消したもの " << update->dropped << " 件、";
  }
  out << "載せなかったもの " << draft.skipped.size() << " 件\n";
  return 0;
}

}  // namespace quorvel
