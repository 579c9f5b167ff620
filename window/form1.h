// The main window: its controls at their fixed places, the settings applied at load, the event
// handlers that call the catalog library, the three layouts of the two lists, and the readings
// of the catalog that run beside the window: their progress, their cancel, and the reload of
// the catalog list when its file changes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/format/app_folder.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/lines/line_sink.h"
#include "catalog/search/catalog_row.h"
#include "catalog/search/romaji_dictionary.h"
#include "catalog/system/file_stamp.h"
#include "window/twips.h"

class QFileSystemWatcher;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QShortcut;
class QTimer;

namespace quorvel {

class Announcement;
class CatalogWork;
class FilePresence;
class LineList;
class Opener;
class Reporter;

// How the window reads the catalog. The defaults suit every catalog; a test reads as slowly as
// a network share would.
struct ReadingOptions {
  ScanOptions scan;
  std::chrono::microseconds pause_per_read{0};
};

// A reading that has not ended by then shows its progress; the window opens meanwhile.
inline constexpr std::chrono::milliseconds kProgressAfter{300};
// A search or a reload that ends within this keeps the window as it is, with nothing disabled
// and shown again: most do.
inline constexpr std::chrono::milliseconds kQuietReading{100};
// A change of the catalog file is read once the file has been still this long.
inline constexpr std::chrono::milliseconds kStillBeforeReload{1000};

// The places of the lists, in twips.
inline constexpr TwipRect kResultsNormal{5400, 225, 9690, 6000};
inline constexpr TwipRect kResultsWide{150, 225, 14940, 6000};
inline constexpr TwipRect kResultsNarrow{7600, 225, 7450, 6000};
inline constexpr TwipRect kCatalogNormal{150, 225, 5115, 7260};
inline constexpr TwipRect kCatalogWide{150, 225, 7200, 7260};
// The layout is read back from the width of the results list against this.
inline constexpr int kLayoutWidthTwips = 9700;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // `folder` holds the catalog and its entries; `opener` opens the entries double-clicked;
  // `reporter` tells the user of failures.
  Form1(const AppFolder& folder, Opener& opener, Reporter& reporter, QWidget* parent = nullptr,
        ReadingOptions reading = {});
  ~Form1() override;

  // The window's Load: starts filling the catalog list and applies the load settings. Throws
  // CatalogError when the catalog cannot be read within kProgressAfter; a failure after that,
  // with the window open, is the reporter's StartFailure.
  void Load();
  // Reads the catalog list again, in place (F5); after the reading under way, if one is.
  void Reload();

  // Whether a reading of the catalog is under way.
  bool busy() const { return work_ != nullptr; }
  // Whether a thread of a reading still runs, one given up included.
  bool readingThreadsRunning() const { return *running_ > 0; }

  // The twips per pixel of the screen's DPI, larger where the window would not fit the screen.
  int twipsPerPixel() const { return tpp_; }

  // The controls as a screen reader reads them: in the Tab order, then those the Tab key does
  // not reach.
  QWidgetList ReadingOrder() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Command1_Click();
  void Command2_Click();
  void List1_GotFocus();
  void List1_LostFocus();
  void List_DblClick(LineList* list);
  void FocusChanged(QWidget* now);
  // The menu of what can be done with a list's selected line.
  void ShowLineMenu(LineList* list, QPoint at);
  // Selects, in the catalog list, the line of the run that the record of the result line at
  // `row` stands in; the catalog is read again to find it.
  void GoToCatalogLine(int row, const std::u16string& line);
  void WentToCatalogLine();
  // Tells a screen reader how many lines the search found, and whether it was stopped.
  void AnnounceSearch(bool cut);
  // The menu of the keyword box: its own, and whether Enter searches with romaji readings too.
  void ShowKeywordMenu(QPoint at);
  // The dictionary of romaji readings, opened at the first search that needs it; null where
  // there is none, with the reason in dictionary_problem_.
  const RomajiDictionary* Dictionary();

  enum class Reading { kLoad, kReload, kSearch };
  // A search looks for any of the keywords.
  void StartReading(Reading reading, std::vector<std::u16string> keywords = {});
  // Waits `quiet` for the reading to end; after that it runs beside the window, which shows its
  // progress. A failure of the catalog list within `quiet` is thrown with `throw_failure`.
  void Await(std::chrono::milliseconds quiet, bool throw_failure = false);
  void SetInputEnabled(bool enabled);
  void LeaveBusy();
  void ShowProgress();
  // Takes the lines of the reading, cancelled or ended; a failure of the catalog list is thrown
  // with `throw_failure`, and reported as fatal otherwise.
  void EndReading(bool cancel, bool throw_failure);
  void CancelReading();
  void ReplaceCatalogList(std::vector<LineBlock>&& blocks);
  void CatalogMayHaveChanged();
  void CheckStamp(bool settled);
  void StampChecked();

  void Place(QWidget* control, const TwipRect& r);
  int WidthTwips(const QWidget* control) const;
  void SetOuterSize();

  const AppFolder folder_;
  Opener& opener_;
  Reporter& reporter_;
  const ReadingOptions reading_options_;
  int tpp_;
  QPushButton* Command2_;
  QLineEdit* Text1_;
  QPushButton* Command1_;
  LineList* List2_;
  LineList* List1_ = nullptr;
  QLabel* Label1_;
  FilePresence* presence_;
  Announcement* announcement_;
  std::array<QWidget*, 5> tab_order_;
  // The keywords the results list holds the lines of: the keyword typed, and the words of its
  // romaji reading where it was searched with them.
  std::vector<std::u16string> searched_;
  // Whether Enter searches with romaji readings too; and whether the Enter that clicks the
  // search button now was pressed with Shift, which does so once.
  bool romaji_by_default_ = false;
  bool romaji_once_ = false;
  bool searched_romaji_ = false;  // the results were searched with romaji readings
  std::optional<RomajiDictionary> dictionary_;
  std::string dictionary_problem_;
  // The control that holds the focus inside the window; unchanged while another window has it.
  QWidget* focus_ = nullptr;
  // Whether Load has sized the window; from then on the size follows the frame.
  bool outer_size_set_ = false;
  QMetaObject::Connection focus_connection_;

  std::unique_ptr<CatalogWork> work_;
  Reading reading_ = Reading::kLoad;
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
  QTimer* poll_;
  QShortcut* cancel_key_;
  // Where the focus was before its control was disabled for a reading.
  QPointer<QWidget> parked_from_;
  bool reload_next_ = false;  // F5 or a change came during a reading
  QFileSystemWatcher* watcher_;
  QTimer* settle_;
  FileStamp listed_stamp_;  // the file as the list was last read from it
  FileStamp seen_stamp_;    // the file as it was at its last change
  std::unique_ptr<CatalogWork> stamp_check_;
  // The search for a result line's catalog line, and what it found.
  std::unique_ptr<CatalogWork> go_to_;
  std::shared_ptr<CatalogRowFound> go_to_row_;
  FileStamp searched_stamp_;    // the file as the results were read from it
  bool check_again_ = false;    // a change came while the stamp was being taken
  bool check_settled_ = false;  // the check under way ends a second of stillness
  bool next_settled_ = false;   // and the one asked for meanwhile does
};

}  // namespace quorvel
