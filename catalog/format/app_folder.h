// The application folder: where the catalog and the entry files lie. It is the program's own
// folder unless the command line names another; found once at start and handed as a value to
// every operation that needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The catalog's file name inside the application folder.
inline constexpr const char* kCatalogFileName = "quorvelitiran.csv";

// Whether `name` is the catalog's file name but for ASCII letter case, as ISO 9660 CDs, FAT
// sticks and media written on other systems show it (QUORVELITIRAN.CSV).
bool IsCatalogFileName(std::string_view name);

// The name of the catalog in `folder`: kCatalogFileName where a file of that name is there, else
// a name that differs from it in letter case alone, else kCatalogFileName.
std::string CatalogFileNameIn(const std::string& folder);

// The application folder, absolute and ending in '/'.
class AppFolder {
 public:
  // `folder` made absolute against the current folder now, without its "." steps and with a
  // '/' appended when it has none: so the opener is never handed a path that could read as an
  // option, and the folder means the same whatever the current folder becomes. ".." stays: a
  // link before it decides where it leads.
  explicit AppFolder(const std::string& folder);

  const std::string& path() const { return path_; }
  // The folder followed by the catalog's file name, as the folder had it when this was made.
  std::string CatalogPath() const { return path_ + catalog_name_; }

  friend bool operator==(const AppFolder&, const AppFolder&) = default;

 private:
  std::string path_;
  std::string catalog_name_;
};

// The application folder an argument names: a folder as it is, or the folder of a catalog file
// named itself, as a file manager passes it when the catalog is opened with the menu.
std::string FolderOfArgument(const std::string& argument);

// The folder with a '/' at its end; the root "/" stays as it is.
std::string WithTrailingSlash(std::string folder);

// A path as a person reads it in a message: relative to `from` (a folder ending in '/', where
// the command was started) when it lies below it, as it is otherwise.
std::string ShownPath(const std::string& path, const std::string& from);

// The folder of the running program, ending in '/'.
std::string ProgramFolder();

// The current folder, ending in '/'; empty when it is gone (deleted while the program was
// started in it) or cannot be read.
std::string CurrentFolder();

// Where the catalog is looked for when no folder is given: beside the program first (a folder
// made portable, as on a CD), then in the current folder (a program installed for the whole
// system, started in the catalog's folder). The first that holds a catalog; nullopt when
// neither does. An empty folder is no place to look.
std::optional<std::string> FindCatalogFolder(const std::string& program_folder,
                                             const std::string& current_folder);

// The message, in Japanese, that names the places looked in when none holds a catalog.
std::string NoCatalogMessage(const std::string& program_folder, const std::string& current_folder);

}  // namespace quorvel
