// The list box of the window: a list view of text lines, unsorted, one selection at a time,
// with a horizontal scroll range of its own, a signal for a double-click anywhere on it, the
// keys and clicks of a list box, a text painted while it holds no line, the progress of the
// reading that fills it with a button to cancel it, and a note below the lines.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "catalog/lines/line_sink.h"
#include "catalog/search/keyword_match.h"

class QLabel;
class QPushButton;

namespace quorvel {

// The lines a list holds, in the order they were added. They stay in the blocks the catalog
// library handed over: a line becomes a QString only when the view asks for it.
class LineModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Adds the lines of the blocks after those held, in one insertion.
  void Append(std::vector<LineBlock>&& blocks);
  void Clear();
  std::u16string_view LineText(int row) const;
  QString Line(int row) const;

 private:
  std::vector<LineBlock> blocks_;  // none of them empty
  std::vector<int> firsts_;        // the row of each block's first line
  int rows_ = 0;
};

class LineList : public QListView {
  Q_OBJECT

 public:
  explicit LineList(QWidget* parent = nullptr);

  LineModel& lines() { return model_; }
  int count() const { return model_.rowCount(); }

  // The horizontal scroll range in pixels: lines scroll exactly as far as this allows.
  void SetHorizontalExtent(int pixels);
  int horizontalExtent() const { return extent_; }

  // The text of the first selected line, walking from the first line; nullopt when none is.
  std::optional<std::u16string> SelectedLine() const;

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
  // highlighted; an empty keyword highlights nothing. The lines themselves stay as they are.
  void SetHighlight(std::u16string_view keyword);
  // What of the line is highlighted.
  std::vector<TextRange> Matches(const QString& line) const;

 signals:
  void DoubleClicked();
  // Enter on a selected line.
  void EnterPressed();
  void CancelClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SelectCurrent();
  // Where the progress is painted, in the viewport, and the cancel button under it.
  QRect ProgressPanel() const;
  void PlaceChildren();

  LineModel model_;
  int extent_ = 0;
  QString empty_text_;
  SearchKey highlight_;
  QString progress_text_;
  int percent_ = 0;
  QPushButton* cancel_;
  QLabel* note_;
};

// Conversions between the catalog library's UTF-16 strings and Qt's.
QString ToQString(std::u16string_view text);
std::u16string ToU16(const QString& text);

}  // namespace quorvel
