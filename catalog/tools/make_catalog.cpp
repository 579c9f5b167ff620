// Making a first catalog. Every record is written as the reader and the window need it: four
// quoted items, CRLF, the group code a sequence character and the folder's name, and a
// relative path within the path column, so that a check of the result finds no error.
#include "catalog/tools/make_catalog.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "catalog/format/app_folder.h"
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

struct Draft {
  std::string bytes;
  int64_t groups = 0;
  int64_t records = 0;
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
    AppendRecord(group_code, file, utf8, draft.bytes);
    ++records;
  }
  if (records > 0) ++draft.groups;
  draft.records += records;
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
  if (!options.force && fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    err << "カタログがすでにあります: " << shown << "（置き換えるには --force を付けてください）"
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
  if (options.utf8) draft.bytes = "\xEF\xBB\xBF";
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
      DraftGroup(root, tree, name, options.utf8, draft);
    }
  }
  for (const Skipped& s : draft.skipped)
    err << "載せません: " << ControlsToSpaces(s.path) << ": " << s.reason << '\n';
  if (std::optional<std::string> cause = ReplaceFile(target, draft.bytes, options.force)) {
    err << "カタログを書けません: " << shown << ": " << *cause << std::endl;
    return 1;
  }
  out << shown << " を書きました: グループ " << draft.groups << " 個、レコード " << draft.records
      << " 件（" << (options.utf8 ? "UTF-8" : "シフトJIS") << "）、載せなかったもの "
      << draft.skipped.size() << " 件\n";
  return 0;
}

}  // namespace quorvel
