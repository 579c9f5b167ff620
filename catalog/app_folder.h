// The application folder: where the catalog and the entry files lie. It is the program's own
// folder unless the command line names another; computed once and kept for the program's life.
#pragma once

#include <string>

namespace quorvel {

// The catalog's file name inside the application folder.
inline constexpr const char* kCatalogFileName = "quorvelitiran.csv";

// The application folder, absolute and ending in '/'. The first call finds the folder of the
// running program unless SetAppFolder came first.
const std::string& AppFolder();

// Makes `folder` (made absolute, with a '/' appended when it has none) the application folder.
void SetAppFolder(const std::string& folder);

// The folder with a '/' at its end; the root "/" stays as it is.
std::string WithTrailingSlash(std::string folder);

// AppFolder() followed by the catalog's file name.
std::string CatalogFile();

}  // namespace quorvel
