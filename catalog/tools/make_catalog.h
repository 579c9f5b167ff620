// Making a first catalog for a folder tree, for its author to edit: one group for each folder
// directly below the application folder, one record for each file in it. What the catalog
// cannot name is left out and told; the file is replaced whole or not at all.
#pragma once

#include <ostream>
#include <string>

namespace quorvel {

struct MakeCatalogOptions {
  bool utf8 = false;   // UTF-8 with a byte order mark instead of CP932
  bool force = false;  // replace a catalog that is there already
  // Keep the catalog there already, with every record as its author wrote it and in its
  // order, and add the files it does not name; told on `err`: the records whose files are gone
  // (kept unless `prune`) and those whose folder is not there (always kept).
  bool update = false;
  bool prune = false;
  // The folder the command was started in, ending in '/': the paths below it are shown
  // relative to it. Empty: every path is shown whole.
  std::string started_in;
};

// Writes the catalog of the tree at `folder` into it, lists every file or folder left out,
// with the reason, on `err`, and says what it wrote on `out`. Returns the exit status: 0 when
// written, 1 when the folder cannot be read, a catalog is there already without `force` or
// `update`, the catalog to update cannot be read, or the catalog cannot be written.
int MakeCatalog(const std::string& folder, const MakeCatalogOptions& options, std::ostream& out,
                std::ostream& err);

}  // namespace quorvel
