// The list box.
#include "window/line_list.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "window/line_painter.h"
#include "window/spoken_line.h"

namespace quorvel {

namespace {

// Draws the lines. Every line is as wide as the list's horizontal extent, so the view's own
// scroll range is (extent - viewport width): a line scrolls exactly as far as the extent allows,
// however long or short its text is. And every character is drawn as wide as its columns, so
// the columns line up whatever the catalog holds (PaintLineItem).
class LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(const int& extent, LineList* list)
      : QStyledItemDelegate(list), extent_(extent), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (extent_ > 0) size.setWidth(extent_);
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    PaintLineItem(*painter, item, list_->Matches(item.text));
  }

 private:
  const int& extent_;
  LineList* list_;
};

}  // namespace

int LineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// The view lays out every line on each insertion and asks for its index twice: a list has no
// columns or children to ask about first.
QModelIndex LineModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= rows_) return {};
  return createIndex(row, 0);
}

QVariant LineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return Line(index.row());
  if (role == Qt::AccessibleTextRole) return SpokenLine(Line(index.row()));
  return {};
}

void LineModel::Append(std::vector<LineBlock>&& blocks) {
  size_t added = 0;
  for (const LineBlock& block : blocks) added += block.size();
  if (added == 0) return;
  beginInsertRows(QModelIndex(), rows_, rows_ + static_cast<int>(added) - 1);
  blocks_.reserve(blocks_.size() + blocks.size());
  for (LineBlock& block : blocks) {
    if (block.size() == 0) continue;
    firsts_.push_back(rows_);
    rows_ += static_cast<int>(block.size());
    blocks_.push_back(std::move(block));
  }
  endInsertRows();
}

void LineModel::Clear() {
  beginResetModel();
  std::vector<LineBlock>().swap(blocks_);
  std::vector<int>().swap(firsts_);
  rows_ = 0;
  endResetModel();
}

std::u16string_view LineModel::LineText(int row) const {
  // The row is in the last block that begins at or before it.
  const auto first = std::upper_bound(firsts_.begin(), firsts_.end(), row) - 1;
  const LineBlock& block = blocks_[static_cast<size_t>(first - firsts_.begin())];
  return block.Line(static_cast<size_t>(row - *first));
}

QString LineModel::Line(int row) const { return ToQString(LineText(row)); }

LineList::LineList(QWidget* parent) : QListView(parent) {
  setModel(&model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every line has the same height, which lets the view lay out a million lines at once.
  setUniformItemSizes(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  setItemDelegate(new LineDelegate(extent_, this));

  // Children of the list, not of its viewport: the viewport moves its children as it scrolls.
  cancel_ = new QPushButton(QStringLiteral("中止"), this);
  cancel_->setAutoDefault(false);
  // Escape does the same from anywhere; a click that took the focus would hand it on, as the
  // button goes, to the catalog list, and change the layout.
  cancel_->setFocusPolicy(Qt::NoFocus);
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, this, &LineList::CancelClicked);
  note_ = new QLabel(this);
  note_->setTextFormat(Qt::PlainText);
  note_->setAutoFillBackground(true);
  note_->setIndent(4);
  note_->hide();
}

void LineList::SetProgress(const QString& text, int percent) {
  const bool first = progress_text_.isEmpty();
  progress_text_ = text;
  percent_ = percent;
  if (first) {
    PlaceChildren();
    cancel_->show();
    cancel_->raise();
  }
  viewport()->update();
}

void LineList::ClearProgress() {
  progress_text_.clear();
  cancel_->hide();
  viewport()->update();
}

void LineList::SetNote(const QString& text) {
  note_->setText(text);
  // The lines stop above the note: none of them is hidden under it.
  setViewportMargins(0, 0, 0, text.isEmpty() ? 0 : note_->sizeHint().height());
  note_->setVisible(!text.isEmpty());
  PlaceChildren();
}

QRect LineList::ProgressPanel() const {
  const QRect area = viewport()->rect();
  const int line = fontMetrics().height();
  const int width =
      std::min(area.width() - 8, fontMetrics().horizontalAdvance(progress_text_) + 2 * line);
  QRect panel(0, 0, std::max(width, 0), 4 * line);
  panel.moveCenter(area.center());
  return panel;
}

void LineList::PlaceChildren() {
  const QRect view = viewport()->geometry();
  const QSize button = cancel_->sizeHint();
  const QRect panel = ProgressPanel().translated(view.topLeft());
  cancel_->setGeometry(panel.center().x() - button.width() / 2, panel.bottom() + 4, button.width(),
                       button.height());
  note_->setGeometry(view.left(), view.bottom() + 1, view.width(), note_->sizeHint().height());
}

void LineList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  PlaceChildren();
}

void LineList::SetHighlight(std::u16string_view keyword) {
  highlight_ = MakeSearchKey(keyword);
  viewport()->update();
}

std::vector<TextRange> LineList::Matches(const QString& line) const {
  if (highlight_.form.empty()) return {};
  return ResultLineMatches(ToU16(line), highlight_);
}

void LineList::SetHorizontalExtent(int pixels) {
  extent_ = pixels;
  scheduleDelayedItemsLayout();
}

std::optional<std::u16string> LineList::SelectedLine() const {
  // The first selected line from the top; with one selection at a time it is the only one.
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  if (first < 0) return std::nullopt;
  return std::u16string(model_.LineText(first));
}

void LineList::SetEmptyText(const QString& text) {
  empty_text_ = text;
  viewport()->update();
}

void LineList::SelectCurrent() {
  if (currentIndex().isValid()) {
    selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
  }
}

void LineList::mousePressEvent(QMouseEvent* event) {
  // A click below the last line keeps the selection, as a list box does, so that a
  // double-click there opens the selected line.
  if (!indexAt(event->position().toPoint()).isValid()) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
}

void LineList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void LineList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // The focus outlines the current line without selecting it. The first arrow key and Enter
  // take that line, as a list box does: with one line, Down could otherwise never select it.
  if (!selectionModel()->hasSelection() && (enter || key == Qt::Key_Up || key == Qt::Key_Down)) {
    SelectCurrent();
    if (!enter && selectionModel()->hasSelection()) {
      event->accept();
      return;
    }
  }
  if (enter && selectionModel()->hasSelection()) {
    emit EnterPressed();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
  // Home, End and the page keys on the line that is already current move nothing, and the
  // line they land on is selected all the same.
  if (!selectionModel()->hasSelection() && (key == Qt::Key_Home || key == Qt::Key_End ||
                                            key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    SelectCurrent();
  }
}

void LineList::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  if (!progress_text_.isEmpty()) {
    QPainter painter(viewport());
    const QRect panel = ProgressPanel();
    painter.fillRect(panel, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(panel.adjusted(0, 0, -1, -1));
    const int line = fontMetrics().height();
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(panel.left(), panel.top() + line / 2, panel.width(), line),
                     Qt::AlignCenter, progress_text_);
    QStyleOptionProgressBar bar;
    bar.initFrom(this);
    bar.rect = QRect(panel.left() + line, panel.top() + 2 * line, panel.width() - 2 * line, line);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent_;
    bar.textVisible = false;
    bar.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_ProgressBar, &bar, &painter, this);
    return;
  }
  if (count() > 0 || empty_text_.isEmpty()) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(viewport()->rect(), Qt::AlignCenter, empty_text_);
}

QString ToQString(std::u16string_view text) {
  // Not QString::fromUtf16, which takes a U+FEFF at the start for a byte order mark and drops
  // it: a title may begin with one.
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

}  // namespace quorvel
