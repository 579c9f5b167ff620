// The catalog watch.
#include "catalog/cli/catalog_watch.h"

#include <optional>
#include <system_error>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/system/change_watch.h"
#include "catalog/text/chars.h"
#include "catalog/tools/catalog_check.h"

namespace quorvel {

// The watch is made before the first report, so a folder that cannot be watched gives status 1 and
// no report. After that only kEnd, from either wait, returns 0.
int WatchCatalog(const AppFolder& app, const std::string& shown, bool every, std::ostream& out,
                 std::ostream& err, bool out_is_terminal) {
  std::optional<ChangeWatch> watch;
  try {
    // The catalog's name is what remains of its path once the folder's length is cut off, which
    // relies on CatalogPath() beginning with path().
    watch.emplace(app.path(), app.CatalogPath().substr(app.path().size()));
  } catch (const std::system_error& e) {
    err << "フォルダーを見張れません: " << app.path() << "（" << e.code().message() << "）"
        << std::endl;
    return 1;
  }
  for (bool first = true;; first = false) {
    if (out_is_terminal) {
      out << "\x1B[H\x1B[2J";
    } else if (!first) {
      out << '\n';
    }
    try {
      CheckCatalog(OpenCatalogFile(shown), app, out, every);
    } catch (const CatalogError& e) {
      // Between an editor's writes the catalog may be gone for a moment: told, and watched on.
      out << ControlsToSpaces(e.what()) << '\n';
    }
    // std::endl flushes, so the report is out before the wait below blocks.
    out << "（保存されるたびに調べ直します。終えるには Ctrl+C）" << std::endl;
    if (watch->Wait(std::chrono::milliseconds(-1)) == ChangeWatch::Event::kEnd) return 0;
    // Each further change starts the quiet period anew: changes at 0, 0.4 and 0.9 s lead to a
    // check at about 1.9 s.
    for (;;) {
      const ChangeWatch::Event event = watch->Wait(kStillBeforeCheck);
      if (event == ChangeWatch::Event::kEnd) return 0;
      if (event == ChangeWatch::Event::kQuiet) break;
    }
  }
}

}  // namespace quorvel
