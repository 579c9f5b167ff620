// The list box.
#include "window/line_list.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <tuple>
#include <utility>

#include "catalog/text/fitted_text.h"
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
    PaintLineItem(*painter, item, list_->Matches(item.text), list_->ReadingMatches(item.text));
  }

 private:
  const int& extent_;
  LineList* list_;
};

}  // namespace

int LineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// The view asks for the index of every line it paints or looks at: a list has no columns or
// children to ask about first.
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

Qt::ItemFlags LineModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) |
         (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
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

std::string_view LineModel::LineBytes(int row) const {
  // The row is in the last block that begins at or before it.
  const auto first = std::upper_bound(firsts_.begin(), firsts_.end(), row) - 1;
  const LineBlock& block = blocks_[static_cast<size_t>(first - firsts_.begin())];
  return block.Line(static_cast<size_t>(row - *first));
}

std::u16string LineModel::LineText(int row) const {
  std::u16string text;
  AppendUtf16(LineBytes(row), text);
  return text;
}

QString LineModel::Line(int row) const { return LineToQString(LineBytes(row)); }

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
  // A line drags out as its file; the lists take no drop.
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { current_while_away_ = -1; });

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

void LineList::SetHighlight(std::u16string_view keyword,
                            const std::vector<std::u16string>& readings) {
  highlight_ = MakeSearchKey(keyword);
  reading_highlights_.clear();
  for (const std::u16string& word : readings) reading_highlights_.push_back(MakeSearchKey(word));
  viewport()->update();
}

std::vector<TextRange> LineList::Matches(const QString& line) const {
  if (highlight_.form.empty()) return {};
  return ResultLineMatches(ToU16(line), highlight_);
}

std::vector<TextRange> LineList::ReadingMatches(const QString& line) const {
  if (reading_highlights_.empty()) return {};
  const std::u16string text = ToU16(line);
  std::vector<TextRange> all;
  for (const SearchKey& key : reading_highlights_) {
    const std::vector<TextRange> found = ResultLineMatches(text, key);
    all.insert(all.end(), found.begin(), found.end());
  }
  // In order, those that overlap joined, as the painter walks them.
  std::sort(all.begin(), all.end(),
            [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
  std::vector<TextRange> joined;
  for (const TextRange& range : all) {
    if (!joined.empty() && range.start <= joined.back().end) {
      joined.back().end = std::max(joined.back().end, range.end);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

void LineList::SetHorizontalExtent(int pixels) {
  extent_ = pixels;
  scheduleDelayedItemsLayout();
}

int LineList::SelectedRow() const {
  // The first selected line from the top; with one selection at a time it is the only one.
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

std::optional<std::u16string> LineList::SelectedLine() const {
  const int row = SelectedRow();
  if (row < 0) return std::nullopt;
  return model_.LineText(row);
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

int LineList::ColumnPixels() const {
  return std::max(fontMetrics().horizontalAdvance(QLatin1Char('0')), 1);
}

void LineList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  QScrollBar* sideways = horizontalScrollBar();
  // The lines are wider than the list: Left and Right scroll it by a column of text, Home and
  // End to its ends. Ctrl+Home and Ctrl+End go to the first and the last line.
  if (modifiers == Qt::NoModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    sideways->setValue(sideways->value() + (key == Qt::Key_Left ? -1 : 1) * ColumnPixels());
    event->accept();
    return;
  }
  if (modifiers == Qt::NoModifier && (key == Qt::Key_Home || key == Qt::Key_End)) {
    sideways->setValue(key == Qt::Key_Home ? sideways->minimum() : sideways->maximum());
    event->accept();
    return;
  }
  if (modifiers == Qt::ControlModifier && (key == Qt::Key_Home || key == Qt::Key_End)) {
    QKeyEvent plain(QEvent::KeyPress, key, Qt::NoModifier, event->text());
    ListBoxKeyPress(&plain);
    event->accept();
    return;
  }
  if ((modifiers == Qt::ShiftModifier && key == Qt::Key_F10) || key == Qt::Key_Menu) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), Qt::NoModifier);
    contextMenuEvent(&menu);
    event->accept();
    return;
  }
  // What is copied from a list of files is a file's path; the padded line as it is shown is
  // there for those who want it.
  if (key == Qt::Key_C && (modifiers == Qt::ControlModifier ||
                           modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
    CopySelected(modifiers & Qt::ShiftModifier);
    event->accept();
    return;
  }
  if (modifiers == Qt::NoModifier && key == Qt::Key_Up && selectionModel()->hasSelection() &&
      currentIndex().row() == 0) {
    emit UpFromFirstLine();
    event->accept();
    return;
  }
  ListBoxKeyPress(event);
}

void LineList::ListBoxKeyPress(QKeyEvent* event) {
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
  QPainter painter(viewport());
  PaintLines(painter, event->rect());
  if (!progress_text_.isEmpty()) {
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
  // The focus is seen also where no line is there to outline: a frame in the selection's
  // colour inside the list's edge.
  if (hasFocus() && !currentIndex().isValid()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
  }
  if (count() > 0 || empty_text_.isEmpty()) return;
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(viewport()->rect(), Qt::AlignCenter, empty_text_);
}

int LineList::currentRow() const { return hasFocus() ? currentIndex().row() : current_while_away_; }

void LineList::SetCurrentRow(int row) {
  if (row >= count()) row = -1;
  if (hasFocus()) {
    selectionModel()->setCurrentIndex(row < 0 ? QModelIndex() : model_.index(row),
                                      QItemSelectionModel::NoUpdate);
  } else {
    current_while_away_ = row;
  }
}

void LineList::focusInEvent(QFocusEvent* event) {
  // Put back where it was, without scrolling to it: the list stays as the user scrolled it,
  // and the click that brought the focus lands on the line under the pointer.
  if (current_while_away_ >= 0 && current_while_away_ < count()) {
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model_.index(current_while_away_),
                                      QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
  }
  current_while_away_ = -1;
  QListView::focusInEvent(event);
  viewport()->update();
}

void LineList::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  current_while_away_ = currentIndex().row();
  if (current_while_away_ >= 0) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  viewport()->update();
}

void LineList::contextMenuEvent(QContextMenuEvent* event) {
  QPoint at;
  if (event->reason() == QContextMenuEvent::Mouse) {
    // The line under the pointer is the one the menu acts on; below the last line, the
    // selected one.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid()) {
      setCurrentIndex(index);
      selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    at = event->globalPos();
  } else {
    // The keyboard has no pointer: the menu opens at the line it acts on, or at the top of a
    // list without one.
    const QRect line = visualRect(currentIndex());
    at = viewport()->mapToGlobal(
        line.isValid() ? QPoint(std::max(line.left(), 0) + ColumnPixels(), line.bottom())
                       : QPoint(ColumnPixels(), ColumnPixels()));
    SelectCurrent();
  }
  event->accept();
  emit MenuRequested(at);
}

void LineList::SetPaths(std::function<std::string(std::u16string_view line)> path_of,
                        FilePresence* presence) {
  path_of_ = std::move(path_of);
  presence_ = presence;
  if (presence_) {
    // An answer that came late replaces the tooltip that waited for it, as it stands: asking
    // again would only wait once more.
    connect(presence_, &FilePresence::Known, this,
            [this](const std::string& path, FilePresence::State state) {
              // Only the tooltip that waits for it: not one shown since over another control.
              if (path != tip_path_ || !QToolTip::isVisible() ||
                  QToolTip::text() != LineTipText(toolTip(), path, FilePresence::State::kUnknown)) {
                return;
              }
              tip_path_.clear();
              QToolTip::showText(tip_at_, LineTipText(toolTip(), path, state), viewport());
            });
  }
}

std::optional<std::string> LineList::SelectedPath() const {
  const std::optional<std::u16string> line = SelectedLine();
  if (!line || !path_of_) return std::nullopt;
  return path_of_(*line);
}

bool LineList::CopySelected(bool line) const {
  if (line) {
    const std::optional<std::u16string> text = SelectedLine();
    if (!text) return false;
    QApplication::clipboard()->setText(ToQString(*text));
    return true;
  }
  const std::optional<std::string> path = SelectedPath();
  if (!path) return false;
  CopyPath(*path);
  return true;
}

void CopyPath(const std::string& full_path) {
  QApplication::clipboard()->setMimeData(PathMimeData(full_path));
}

bool LineList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove) {
    hover_row_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()).row();
  } else if (event->type() == QEvent::HoverLeave) {
    hover_row_ = -1;
  }
  if (event->type() == QEvent::ToolTip && path_of_) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    tip_path_.clear();
    if (index.isValid()) {
      const std::string path = path_of_(model_.LineText(index.row()));
      const FilePresence::State state =
          presence_ ? presence_->Ask(path, kPresenceWait) : FilePresence::State::kUnknown;
      if (state == FilePresence::State::kUnknown) tip_path_ = path;
      tip_at_ = help->globalPos();
      QToolTip::showText(tip_at_, LineTipText(toolTip(), path, state), viewport(),
                         visualRect(index));
      return true;
    }
  }
  return QListView::viewportEvent(event);
}

void LineList::startDrag(Qt::DropActions) {
  const std::optional<std::string> path = SelectedPath();
  if (!path) return;
  // A file that is not there drags nothing, and the pointer says why.
  const FilePresence::State state =
      presence_ ? presence_->Ask(*path, kPresenceWait) : FilePresence::State::kThere;
  if (state != FilePresence::State::kThere) {
    QToolTip::showText(
        QCursor::pos(),
        (state == FilePresence::State::kMissing
             ? QStringLiteral("ファイルがないため、ドラッグできません\n")
             : QStringLiteral("ファイルがあるか確かめられないため、ドラッグできません\n")) +
            QString::fromStdString(*path),
        viewport());
    return;
  }
  auto* drag = new QDrag(this);
  drag->setObjectName(QStringLiteral("LineDrag"));
  drag->setMimeData(PathMimeData(*path));
  drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

int LineList::LinesShown() const {
  // The viewport has its size only once the list is shown.
  return contentsRect().height() / std::max(fontMetrics().lineSpacing(), 1) + 1;
}

void LineList::DrawAhead(const std::vector<std::string>& lines) {
  const QSize size = contentsRect().size();
  if (lines.empty() || size.isEmpty()) return;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay;
  const int height = fontMetrics().lineSpacing();
  for (size_t i = 0; i < lines.size(); ++i) {
    option.text = LineToQString(lines[i]);
    option.rect = QRect(0, static_cast<int>(i) * height, std::max(extent_, size.width()), height);
    PaintLineItem(painter, option, {}, {});
  }
}

UniformRows LineList::Rows() const {
  if (count() > 0 && !item_size_.isValid()) {
    // As a list view with lines of one size does: the last line stands for them all.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    item_size_ = itemDelegate()->sizeHint(option, model_.index(count() - 1));
  }
  return {count(), item_size_, viewport()->size()};
}

UniformRows::Span LineList::LinesIn(const QRect& area) const {
  return Rows().LinesMeeting(area.translated(horizontalOffset(), verticalOffset()));
}

void LineList::PaintLines(QPainter& painter, const QRect& area) {
  const UniformRows::Span lines = LinesIn(area);
  if (lines.empty()) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State base = option.state;
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  for (int row = lines.first; row <= lines.last; ++row) {
    const QModelIndex index = model_.index(row);
    option.rect = visualRect(index);
    option.state = base;
    if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (base & QStyle::State_Enabled) {
      const bool enabled = model_.flags(index) & Qt::ItemIsEnabled;
      option.state.setFlag(QStyle::State_Enabled, enabled);
      option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
    }
    if (focus && current == index) option.state |= QStyle::State_HasFocus;
    option.state.setFlag(QStyle::State_MouseOver, row == hover_row_);
    if (alternatingRowColors()) {
      option.features.setFlag(QStyleOptionViewItem::Alternate, row % 2 == 1);
      // The row's own background, under the line's; the selection is the line's to draw.
      QStyleOptionViewItem background(option);
      background.state &= ~QStyle::State_Selected;
      style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &background, &painter, this);
    }
    itemDelegate()->paint(&painter, option, index);
  }
}

QRect LineList::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != &model_ || index.row() >= count()) return {};
  return Rows().LineRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex LineList::indexAt(const QPoint& point) const {
  const UniformRows::Span met = LinesIn(QRect(point, QSize(1, 1)));
  if (met.empty()) return {};
  const QModelIndex index = model_.index(met.last);
  return visualRect(index).contains(point) ? index : QModelIndex();
}

void LineList::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // Lines added in this turn of the event loop are laid out first: the scroll bar's range is
  // theirs then, as a list view's is.
  executeDelayedItemsLayout();
  const QRect rect = visualRect(index);
  if (!rect.isValid()) return;
  if (hint == EnsureVisible && viewport()->rect().contains(rect)) {
    viewport()->update(rect);
    return;
  }
  // Up and down only: the lines scroll sideways all together, by the keys and the scroll bar.
  QScrollBar* bar = verticalScrollBar();
  const UniformRows rows = Rows();
  bar->setValue(verticalScrollMode() == ScrollPerItem
                    ? rows.TopLineFor(index.row(), hint, bar->value())
                    : rows.TopPixelFor(index.row(), hint, bar->value()));
}

void LineList::doItemsLayout() {
  // Nothing is kept line by line: only the size of a line is asked for again, as the font, the
  // extent or the last line may have changed it. Scroll bars that come or go resize the viewport
  // meanwhile, which must not lay the lines out once more.
  const State before = state();
  setState(ExpandingState);
  item_size_ = QSize();
  QAbstractItemView::doItemsLayout();
  setState(before);
}

void LineList::updateGeometries() {
  QScrollBar* across = horizontalScrollBar();
  QScrollBar* down = verticalScrollBar();
  if (geometry().isEmpty() || count() <= 0) {
    across->setRange(0, 0);
    down->setRange(0, 0);
  } else {
    const UniformRows rows = Rows();
    const QSize contents = rows.contents();
    const QSize view = viewport()->size();
    // Two scroll bars shown as needed could each make room for the other for ever: one shows
    // only where the lines do not fit beside the other.
    const bool both_as_needed = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                                horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    // What the viewport may take, without the scroll bars and the note below the lines.
    const QSize area = maximumViewportSize();
    const bool taller = contents.height() > area.height();
    const bool wider =
        contents.width() > area.width() - (taller ? verticalScrollBar()->width() : 0);
    across->setSingleStep(rows.item.width());
    across->setPageStep(view.width());
    across->setRange(0, both_as_needed && !wider ? 0 : contents.width() - view.width());
    if (verticalScrollMode() == ScrollPerItem) {
      down->setSingleStep(1);
      down->setPageStep(rows.PageLines());
      down->setRange(0, rows.LastTopLine());
    } else {
      const bool wide = contents.width() > area.width();
      const bool tall =
          contents.height() > area.height() - (wide ? horizontalScrollBar()->height() : 0);
      down->setSingleStep(rows.lineHeight());
      down->setPageStep(view.height());
      down->setRange(0, both_as_needed && !tall ? 0 : contents.height() - view.height());
    }
  }
  QAbstractItemView::updateGeometries();
  // The scroll bars shown or hidden now, and the viewport sized for them, as a list view does.
  setViewportMargins(viewportMargins());
}

void LineList::scrollContentsBy(int dx, int dy) {
  // The list view stops the scroll to a clicked line that it had put off, the user having
  // scrolled since, and has no lines of its own to move.
  QListView::scrollContentsBy(dx, dy);
  // A line at a time, or a pixel at a time.
  const int down = verticalScrollMode() == ScrollPerItem ? dy * Rows().lineHeight() : dy;
  const int across = isRightToLeft() ? -dx : dx;
  scrollDirtyRegion(across, down);
  viewport()->scroll(across, down);
}

int LineList::horizontalOffset() const {
  const QScrollBar* bar = horizontalScrollBar();
  return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int LineList::verticalOffset() const {
  const int value = verticalScrollBar()->value();
  if (verticalScrollMode() != ScrollPerItem || count() <= 0) return value;
  return value > count() ? 0 : Rows().LineRect(value).top();
}

QModelIndex LineList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  executeDelayedItemsLayout();
  using Key = UniformRows::Key;
  Key key = Key::kSideways;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      key = Key::kUp;
      break;
    case MoveDown:
    case MoveNext:
      key = Key::kDown;
      break;
    case MovePageUp:
      key = Key::kPageUp;
      break;
    case MovePageDown:
      key = Key::kPageDown;
      break;
    case MoveHome:
      key = Key::kHome;
      break;
    case MoveEnd:
      key = Key::kEnd;
      break;
    case MoveLeft:
    case MoveRight:
      break;
  }
  const int row = Rows().LineAfterKey(key, currentIndex().row());
  return row < 0 ? QModelIndex() : model_.index(row);
}

void LineList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel()) return;
  const UniformRows rows = Rows();
  const QRect area = rect.translated(horizontalOffset(), verticalOffset());
  const auto line_at = [&](const QPoint& point) {
    const UniformRows::Span met = rows.LinesMeeting(QRect(point, QSize(1, 1)));
    return met.empty() ? -1 : met.last;
  };
  int first = -1;
  int last = -1;
  if (rect.width() == 1 && rect.height() == 1) {
    // A click: the line under it.
    first = last = line_at(area.topLeft());
  } else if (state() == DragSelectingState) {
    // A band dragged over the lines: every line it meets.
    const UniformRows::Span met = rows.LinesMeeting(area);
    if (!met.empty()) std::tie(first, last) = std::pair(met.first, met.last);
  } else {
    // From the line at one corner to the line at the other; from a lower line, that line alone.
    first = line_at(area.topLeft());
    last = line_at(area.bottomRight());
    if (first < 0 || last < 0) first = last = -1;
    if (last < first) last = first;
  }
  QItemSelection selection;
  if (first >= 0) selection.select(model_.index(first), model_.index(last));
  selectionModel()->select(selection, command);
}

QRegion LineList::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const QRect view = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent().isValid()) continue;
    const QRect rect(visualRect(range.topLeft()).topLeft(),
                     visualRect(model_.index(range.bottom())).bottomRight());
    if (view.intersects(rect)) region += rect;
  }
  return region;
}

// The line under the pointer moves as the lines scroll under it.
void LineList::verticalScrollbarValueChanged(int value) {
  QListView::verticalScrollbarValueChanged(value);
  TrackHover();
}

void LineList::horizontalScrollbarValueChanged(int value) {
  QListView::horizontalScrollbarValueChanged(value);
  TrackHover();
}

void LineList::TrackHover() {
  const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
  if (!viewport()->rect().contains(at)) return;
  const int row = indexAt(at).row();
  if (row == hover_row_) return;
  // Both lines are drawn again where they are now: the one that was under the pointer has
  // moved with the others.
  for (int line : {hover_row_, row}) {
    if (line >= 0 && line < count()) viewport()->update(visualRect(model_.index(line)));
  }
  hover_row_ = row;
}

void LineList::reset() {
  item_size_ = QSize();
  hover_row_ = -1;
  QListView::reset();
}

void LineList::rowsInserted(const QModelIndex& parent, int start, int end) {
  item_size_ = QSize();
  QListView::rowsInserted(parent, start, end);
}

// What a screen reader hears of the selection and the current line, told of the line's own
// place in the list.
void LineList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (QAccessible::isActive()) {
    for (const auto& [indexes, type] :
         {std::pair(selected.indexes(), QAccessible::SelectionAdd),
          std::pair(deselected.indexes(), QAccessible::SelectionRemove)}) {
      if (indexes.isEmpty() || !indexes.first().isValid()) continue;
      QAccessibleEvent event(this, type);
      event.setChild(indexes.first().row());
      QAccessible::updateAccessibility(&event);
    }
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

void LineList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
  QAbstractItemView::currentChanged(current, previous);
}

QString LineTipText(const QString& list_tip, const std::string& full_path,
                    FilePresence::State presence) {
  QString state;
  switch (presence) {
    case FilePresence::State::kThere:
      state = QStringLiteral("ファイルがあります");
      break;
    case FilePresence::State::kMissing:
      state = QStringLiteral("ファイルが見つかりません");
      break;
    case FilePresence::State::kUnknown:
      state = QStringLiteral("ファイルがあるか確かめています…");
      break;
  }
  return list_tip + QLatin1Char('\n') + QString::fromStdString(full_path) + QLatin1Char('\n') +
         state;
}

QMimeData* PathMimeData(const std::string& full_path) {
  auto* data = new QMimeData;
  const QString path = QString::fromStdString(full_path);
  data->setUrls({QUrl::fromLocalFile(path)});
  // The path itself as text, for an editor or a chat that takes no file.
  data->setText(path);
  return data;
}

QString ToQString(std::u16string_view text) {
  // Not QString::fromUtf16, which takes a U+FEFF at the start for a byte order mark and drops
  // it: a title may begin with one.
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

QString LineToQString(std::string_view line) {
  std::u16string text;
  AppendUtf16(line, text);
  return ToQString(text);
}

}  // namespace quorvel
