// The list box.
#include "window/line_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "window/line_painter.h"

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

int LineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LineModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  return lines_[static_cast<size_t>(index.row())];
}

void LineModel::Append(std::vector<QString>&& lines) {
  if (lines.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
  if (lines_.empty()) {
    lines_ = std::move(lines);
  } else {
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  }
  endInsertRows();
}

void LineModel::Clear() {
  beginResetModel();
  lines_.clear();
  lines_.shrink_to_fit();
  endResetModel();
}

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
  return ToU16(model_.Line(first));
}

void LineList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void LineList::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && selectionModel()->hasSelection()) {
    emit EnterPressed();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace quorvel
