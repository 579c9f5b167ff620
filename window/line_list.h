// The list box of the window: a list view of text lines, unsorted, one selection at a time,
// with a horizontal scroll range of its own, a signal for a double-click anywhere on it, the
// keys and clicks of a list box, a text painted while it holds no line, the progress of the
// reading that fills it with a button to cancel it, and a note below the lines. A line names a
// file: the list shows its path in the line's tooltip, copies it and drags it out.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/lines/line_sink.h"
#include "catalog/search/keyword_match.h"
#include "window/file_presence.h"
#include "window/uniform_rows.h"

class QLabel;
class QPainter;
class QPushButton;

namespace quorvel {

// The lines a list holds, in the order they were added. They stay in the blocks the catalog
// library handed over, as UTF-8: a line becomes UTF-16 only when the view asks for it.
class LineModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Adds the lines of the blocks after those held, in one insertion.
  void Append(std::vector<LineBlock>&& blocks);
  void Clear();
  // The line as the block holds it, and in UTF-16.
  std::string_view LineBytes(int row) const;
  std::u16string LineText(int row) const;
  QString Line(int row) const;

 private:
  std::vector<LineBlock> blocks_;  // none of them empty
  std::vector<int> firsts_;        // the row of each block's first line
  int rows_ = 0;
};

// A list view whose lines all have the height of the last: where they are is worked out, not
// kept line by line, so that a list of a million lines is laid out, scrolled and painted in the
// time one of ten lines takes. Where a line is, and how the keys, the mouse and the scroll bars
// move over the lines, is as in any list view.
class LineList : public QListView {
  Q_OBJECT

 public:
  explicit LineList(QWidget* parent = nullptr);

  LineModel& lines() { return model_; }
  // The layout by arithmetic, in place of the view's own.
  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  int count() const { return model_.rowCount(); }

  // Draws `lines` once off the screen, as the list would show them at its top: the first paint
  // of the list then finds their characters measured and their glyphs drawn. For the first lines
  // of a reading still under way.
  void DrawAhead(const std::vector<std::string>& lines);
  // About how many lines show at once, a few more rather than fewer.
  int LinesShown() const;

  // The horizontal scroll range in pixels: lines scroll exactly as far as this allows.
  void SetHorizontalExtent(int pixels);
  int horizontalExtent() const { return extent_; }

  // The text of the first selected line, walking from the first line; nullopt when none is.
  std::optional<std::u16string> SelectedLine() const;
  // Its row; -1 when none is.
  int SelectedRow() const;

  // The current line, outlined while the list has the focus; -1 for none. While the list does
  // not have the focus, the view holds no current index, so that a screen reader hears of a
  // focused line in the list with the focus alone; the line is current again when the focus
  // comes back.
  int currentRow() const;
  void SetCurrentRow(int row);

  // How the full path of the file a line names is found, and where it is asked whether the file
  // is there. Without them, lines have no path.
  void SetPaths(std::function<std::string(std::u16string_view line)> path_of,
                FilePresence* presence);
  // The full path of the selected line's file; nullopt when no line is selected.
  std::optional<std::string> SelectedPath() const;
  // The selected line's path on the clipboard, as text and as a file:// URI; the line itself
  // with `line` instead. False when no line is selected.
  bool CopySelected(bool line = false) const;

  // A text painted in the middle of the list while it holds no line; not a line itself.
  void SetEmptyText(const QString& text);
  const QString& emptyText() const { return empty_text_; }

  // Paints `text` and a bar at `percent` in the middle of the list, over its lines, with the
  // cancel button under them; ClearProgress takes them away.
  void SetProgress(const QString& text, int percent);
  void ClearProgress();
  const QString& progressText() const { return progress_text_; }
  QPushButton* cancelButton() const { return cancel_; }

  // A line of text below the lines, for what is to be said about all of them (that they were
  // cut short); empty hides it.
  void SetNote(const QString& text);
  QLabel* note() const { return note_; }
  // The lines are result lines, and the parts of them that `keyword` matches are drawn
  // highlighted, those that only one of the `readings` (the words of its romaji reading)
  // matches in a second style; an empty keyword highlights nothing. The lines themselves stay
  // as they are.
  void SetHighlight(std::u16string_view keyword, const std::vector<std::u16string>& readings = {});
  // What of the line is highlighted: the keyword's matches, and the readings'.
  std::vector<TextRange> Matches(const QString& line) const;
  std::vector<TextRange> ReadingMatches(const QString& line) const;

 signals:
  void DoubleClicked();
  // Enter on a selected line.
  void EnterPressed();
  void CancelClicked();
  // Up on the first line: the keyboard leaves the list upwards.
  void UpFromFirstLine();
  // The context menu, by a right click, the Menu key or Shift+F10, to be shown at `global`.
  void MenuRequested(QPoint global);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void startDrag(Qt::DropActions actions) override;

  // The rest of the layout by arithmetic.
  void doItemsLayout() override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void reset() override;
  void verticalScrollbarValueChanged(int value) override;
  void horizontalScrollbarValueChanged(int value) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  // The lines' geometry as it stands, with the size of a line asked of the delegate once per
  // layout.
  UniformRows Rows() const;
  // The lines that `area` of the viewport meets.
  UniformRows::Span LinesIn(const QRect& area) const;
  void PaintLines(QPainter& painter, const QRect& area);
  // The line under the pointer, once the lines have moved under it.
  void TrackHover();

  void SelectCurrent();
  // The keys of a list box: the arrows up and down, the page keys, Home, End (which Ctrl+Home
  // and Ctrl+End come here as) and Enter.
  void ListBoxKeyPress(QKeyEvent* event);
  // The width of a column of text, one half-width character, in pixels.
  int ColumnPixels() const;

  // Where the progress is painted, in the viewport, and the cancel button under it.
  QRect ProgressPanel() const;
  void PlaceChildren();

  LineModel model_;
  mutable QSize item_size_;  // invalid until asked for since the lines or their look changed
  int hover_row_ = -1;       // the line under the pointer, for the styles that show it
  int extent_ = 0;
  QString empty_text_;
  SearchKey highlight_;
  std::vector<SearchKey> reading_highlights_;
  QString progress_text_;
  int percent_ = 0;
  QPushButton* cancel_;
  QLabel* note_;
  int current_while_away_ = -1;  // the current line while the list does not have the focus
  std::function<std::string(std::u16string_view line)> path_of_;
  FilePresence* presence_ = nullptr;
  std::string tip_path_;  // the file of the line whose tooltip is shown, while its answer waits
  QPoint tip_at_;
};

// The tooltip of a line whose file is at `full_path`, there or not as far as is known: the
// list's own tooltip first.
QString LineTipText(const QString& list_tip, const std::string& full_path,
                    FilePresence::State presence);

// The path of a file as a drag or the clipboard carries it: as text, and as a file:// URI.
class QMimeData* PathMimeData(const std::string& full_path);
// Puts it on the clipboard.
void CopyPath(const std::string& full_path);

// Conversions between the catalog library's UTF-16 strings and Qt's.
QString ToQString(std::u16string_view text);
// A line of a block (LineBlock) as Qt's string.
QString LineToQString(std::string_view line);
std::u16string ToU16(const QString& text);

}  // namespace quorvel
