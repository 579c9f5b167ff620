// The application folder, and where a catalog is looked for.
#include "catalog/format/app_folder.h"

#include <filesystem>
#include <system_error>

namespace quorvel {

// Settles which folder the program works in and what the catalog in it is called. The search tries
// the program's folder, then the current one, and takes the first where the name found by a
// case-blind look exists. AppFolder fixes a chosen folder as an absolute path together with that
// name. Folders are joined to names as plain text, so the code relies on each ending in '/'.
bool IsCatalogFileName(std::string_view name) {
  const std::string_view exact = kCatalogFileName;
  if (name.size() != exact.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != exact[i]) return false;
  }
  return true;
}

std::string CatalogFileNameIn(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path where = WithTrailingSlash(folder);
  // An exact match wins over other spellings and spares listing the folder.
  if (std::filesystem::exists(where / kCatalogFileName, ec)) return kCatalogFileName;
  // Only when the exact name is absent: the folder is read through once.
  std::string found;
  // A folder that cannot be listed sets `ec` and ends the loop without throwing.
  for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The first in name order, whatever order the folder lists them in.
    if (IsCatalogFileName(name) && (found.empty() || name < found)) found = name;
  }
  // A name comes back even when no file matches, so a caller must still test that it exists, as
  // FindCatalogFolder does.
  return found.empty() ? std::string(kCatalogFileName) : found;
}

std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return WithTrailingSlash(exe.parent_path().string());
  const std::string current = CurrentFolder();
  return current.empty() ? "/" : current;
}

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  // Failure must return before the slash is added: WithTrailingSlash turns an empty string into
  // "/", the root.
  return ec ? std::string() : WithTrailingSlash(current.string());
}

std::optional<std::string> FindCatalogFolder(const std::string& program_folder,
                                             const std::string& current_folder) {
  for (const std::string& folder : {program_folder, current_folder}) {
    // Without this an empty folder would be searched as the root.
    if (folder.empty()) continue;
    std::error_code ec;
    if (std::filesystem::exists(WithTrailingSlash(folder) + CatalogFileNameIn(folder), ec)) {
      return folder;
    }
  }
  return std::nullopt;
}

std::string NoCatalogMessage(const std::string& program_folder, const std::string& current_folder) {
  const std::string first = WithTrailingSlash(program_folder) + kCatalogFileName;
  // With no current folder both names are equal, and the message names one place.
  const std::string second =
      current_folder.empty() ? first : WithTrailingSlash(current_folder) + kCatalogFileName;
  if (first == second) return "カタログが見つかりません: " + first + " がありません";
  return "カタログが見つかりません: " + first + " も " + second + " もありません";
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string ShownPath(const std::string& path, const std::string& from) {
  // `from` must end in '/': "/a/" cuts "/a/b.csv" to "b.csv", while "/a" would also cut into
  // "/ab". A path equal to `from` stays whole.
  if (from.empty() || path.size() <= from.size() || path.compare(0, from.size(), from) != 0) {
    return path;
  }
  return path.substr(from.size());
}

AppFolder::AppFolder(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  std::filesystem::path clean;
  for (const std::filesystem::path& step : absolute) {
    // A trailing slash yields an empty last step, so "/cd/./x/" becomes "/cd/x" before the slash
    // is put back.
    if (step != "." && !step.empty()) clean /= step;
  }
  path_ = WithTrailingSlash(ec ? folder : clean.string());
  catalog_name_ = CatalogFileNameIn(path_);
}

std::string FolderOfArgument(const std::string& argument) {
  const std::filesystem::path path(argument);
  std::error_code ec;
  // A folder that itself bears the catalog's name is still taken as a folder.
  if (!IsCatalogFileName(path.filename().string()) || std::filesystem::is_directory(path, ec)) {
    return argument;
  }
  // A catalog that does not exist is named by the error as the same file.
  const std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path; "." stands for the current folder.
  return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace quorvel
