#include "app/views/uniform_rows_view.h"

#include "app/views/text_cell_delegate.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tl7r::app {
namespace {

// The rows measured for the width of a list when rows come: entries of one list look alike,
// and a batch of a hundred thousand must not cost a hundred thousand measurements.
constexpr int kMeasuredRows = 256;

// A scroll bar that repaints only when what it draws moves. A list that grows by a row a
// frame changes the range each time, and the handle of a long list stays on the same pixels
// for hundreds of rows; QScrollBar repaints itself for every change of range or value.
class SteadyScrollBar : public QScrollBar {
public:
    SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

protected:
    void sliderChange(SliderChange change) override {
        // A transient bar shows itself on a change, whether the handle moved or not; one in
        // the hand answers at once.
        if (change == SliderOrientationChange || isSliderDown() ||
            repeatAction() != SliderNoAction ||
            style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0) {
            QScrollBar::sliderChange(change);
            return;
        }
        // Rows that come change the range and then the value: judged once both are set, the
        // step between (not at the end for a moment) paints nothing.
        if (!checkPending_) {
            checkPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkPending_ = false;
                    if (look() != painted_) {
                        update();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    void paintEvent(QPaintEvent* event) override {
        painted_ = look();
        QScrollBar::paintEvent(event);
    }

private:
    // What a change of range, value or steps can change in the picture: the handle, and the
    // arrows a style draws disabled at an end.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };

    Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }

    // Until the first paint, no look: the first change asks for one.
    Look painted_{QRect(), true, false};
    bool checkPending_ = false;
};

} // namespace

UniformRowsView::UniformRowsView(QWidget* parent) : QAbstractItemView(parent) {
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    // QAbstractScrollArea lays out its children again after every change of a bar's range,
    // and its layout raises both bars' containers, which repaints both bars whether they
    // changed or not: with both shown, a list that grows a row a frame repainted them ten
    // times a second. A layout is needed only when a bar comes or goes (updateScrollBars).
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    }
    setItemDelegate(new TextCellDelegate(this));
    rowHeight_ = fontMetrics().height() + 2;
}

void UniformRowsView::setModel(QAbstractItemModel* model) {
    if (this->model() != nullptr) {
        disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this,
                   &UniformRowsView::rowsRemoved);
    }
    QAbstractItemView::setModel(model);
    if (header_ != nullptr) {
        header_->setModel(model);
    }
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &UniformRowsView::rowsRemoved);
    }
}

void UniformRowsView::showHeader() {
    if (header_ != nullptr) {
        return;
    }
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setModel(model());
    header_->setSectionsClickable(false);
    connect(header_, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(header_, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
    updateGeometries();
}

void UniformRowsView::setRowHeight(int height) {
    rowHeightFixed_ = true;
    if (height > 0 && height != rowHeight_) {
        rowHeight_ = height;
        updateGeometries();
        viewport()->update();
    }
}

bool UniformRowsView::atBottom() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

int UniformRowsView::rowCount() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

int UniformRowsView::columnCount() const {
    if (model() == nullptr) {
        return 0;
    }
    return header_ != nullptr ? model()->columnCount(rootIndex()) : 1;
}

int UniformRowsView::columnX(int column) const {
    return header_ != nullptr ? header_->sectionViewportPosition(column) : -horizontalOffset();
}

int UniformRowsView::columnWidth(int column) const {
    if (header_ != nullptr) {
        return header_->isSectionHidden(column) ? 0 : header_->sectionSize(column);
    }
    return std::max(widest_, viewport()->width());
}

int UniformRowsView::contentWidth() const {
    return header_ != nullptr ? header_->length() : widest_;
}

QRect UniformRowsView::rowRect(int row) const {
    const int left = columnX(0);
    const int right = columnX(columnCount() - 1) + columnWidth(columnCount() - 1);
    return {left, row * rowHeight_ - verticalOffset(), right - left, rowHeight_};
}

QRect UniformRowsView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() >= columnCount()) {
        return {};
    }
    return {columnX(index.column()), index.row() * rowHeight_ - verticalOffset(),
            columnWidth(index.column()), rowHeight_};
}

void UniformRowsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex()) {
        return;
    }
    const int top = index.row() * rowHeight_;
    const int bottom = top + rowHeight_;
    const int sight = viewport()->height();
    int value = verticalOffset();
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = bottom - sight;
        break;
    case PositionAtCenter:
        value = top - (sight - rowHeight_) / 2;
        break;
    case EnsureVisible:
        if (top < value) {
            value = top;
        } else if (bottom > value + sight) {
            value = bottom - sight;
        }
        break;
    }
    verticalScrollBar()->setValue(value);
    if (header_ != nullptr) {
        const int left = header_->sectionPosition(index.column());
        const int right = left + header_->sectionSize(index.column());
        const int width = viewport()->width();
        if (left < horizontalOffset()) {
            horizontalScrollBar()->setValue(left);
        } else if (right > horizontalOffset() + width) {
            horizontalScrollBar()->setValue(std::min(left, right - width));
        }
    }
}

QModelIndex UniformRowsView::indexAt(const QPoint& point) const {
    if (rowHeight_ <= 0 || point.y() + verticalOffset() < 0) {
        return {};
    }
    const int row = (point.y() + verticalOffset()) / rowHeight_;
    const int column = header_ != nullptr ? header_->logicalIndexAt(point.x()) : 0;
    if (row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    return model()->index(row, column, rootIndex());
}

QModelIndex UniformRowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (rows == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight_));
    int next = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - page;
        break;
    case MovePageDown:
        next = row + page;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = rows - 1;
        break;
    default:
        return current;
    }
    return model()->index(std::clamp(next, 0, rows - 1), current.isValid() ? current.column() : 0,
                          rootIndex());
}

int UniformRowsView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int UniformRowsView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool UniformRowsView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void UniformRowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int rows = rowCount();
    if (rows == 0 || rowHeight_ <= 0 || selectionModel() == nullptr) {
        return;
    }
    const QRect area = rect.normalized();
    const int first = std::clamp((area.top() + verticalOffset()) / rowHeight_, 0, rows - 1);
    const int last = std::clamp((area.bottom() + verticalOffset()) / rowHeight_, 0, rows - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                   model()->index(last, columnCount() - 1, rootIndex()));
    selectionModel()->select(selection, flags);
}

QRegion UniformRowsView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    if (rowHeight_ <= 0) {
        return region;
    }
    const int firstInSight = verticalOffset() / rowHeight_;
    const int lastInSight = (verticalOffset() + viewport()->height()) / rowHeight_;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) {
            continue;
        }
        const int first = std::max(range.top(), firstInSight);
        const int last = std::min(range.bottom(), lastInSight);
        if (first > last) {
            continue;
        }
        const int left = columnX(range.left());
        const int right = columnX(range.right()) + columnWidth(range.right());
        region += QRect(left, first * rowHeight_ - verticalOffset(), right - left,
                        (last - first + 1) * rowHeight_);
    }
    return region;
}

void UniformRowsView::paintEvent(QPaintEvent* event) {
    const int rows = rowCount();
    if (rows == 0 || rowHeight_ <= 0) {
        return;
    }
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int first = std::max(0, (area.top() + verticalOffset()) / rowHeight_);
    const int last = std::min(rows - 1, (area.bottom() + verticalOffset()) / rowHeight_);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State plain = option.state;
    const bool grid = header_ != nullptr;
    const QColor gridColour = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selection = selectionModel();
    const int columns = columnCount();
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int width = columnWidth(column);
            const QRect cell(columnX(column), row * rowHeight_ - verticalOffset(), width,
                             rowHeight_);
            if (width <= 0 || !cell.intersects(area)) {
                continue;
            }
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = grid ? cell.adjusted(0, 0, -1, -1) : cell;
            option.state = plain;
            if (selection != nullptr && selection->isSelected(index)) {
                option.state |= QStyle::State_Selected;
            }
            if (index == current && hasFocus()) {
                option.state |= QStyle::State_HasFocus;
            }
            itemDelegateForIndex(index)->paint(&painter, option, index);
            if (grid) {
                painter.setPen(gridColour);
                painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
                painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
            }
        }
    }
}

void UniformRowsView::updateScrollBars() {
    const int sight = viewport()->height();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setSingleStep(std::max(1, rowHeight_));
    vertical->setPageStep(sight);
    // As a list or a table scrolled by rows shows them: the top row whole, the space of a
    // part of a row left below the last.
    const int wholeRowsInSight = sight / std::max(1, rowHeight_);
    vertical->setRange(0, std::max(0, rowCount() - wholeRowsInSight) * rowHeight_);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    const BarsNeeded needed{vertical->maximum() > vertical->minimum(),
                            horizontal->maximum() > horizontal->minimum()};
    if (needed != barsLaidOut_) {
        barsLaidOut_ = needed;
        QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::QueuedConnection);
    }
}

void UniformRowsView::updateGeometries() {
    if (header_ != nullptr) {
        const int height = header_->isHidden() ? 0 : header_->sizeHint().height();
        if (viewportMargins().top() != height) {
            setViewportMargins(0, height, 0, 0);
        }
        const QRect sight = viewport()->geometry();
        header_->setGeometry(sight.left(), sight.top() - height, sight.width(), height);
    }
    updateScrollBars();
    if (header_ != nullptr) {
        header_->setOffset(horizontalOffset());
    }
    QAbstractItemView::updateGeometries();
}

void UniformRowsView::scrollContentsBy(int dx, int dy) {
    if (header_ != nullptr && dx != 0) {
        header_->setOffset(horizontalOffset());
    }
    if (!holdContents_) {
        // What is in sight moves, and only what comes into sight is painted (the default
        // repaints the whole sight).
        viewport()->scroll(dx, dy);
    }
}

void UniformRowsView::measureRows(int first, int last) {
    if (header_ != nullptr || model() == nullptr || last < first) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = std::max(first, last - kMeasuredRows + 1); row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // Only a row longer than any so far can widen the list: the entries of one list are
        // texts of one kind (bytes, frames), and measuring each would cost a layout a row.
        const qsizetype length = index.data().toString().size();
        if (length <= longest_ && rowHeightFixed_) {
            continue;
        }
        longest_ = std::max(longest_, length);
        const QSize size = itemDelegateForIndex(index)->sizeHint(option, index);
        widest_ = std::max(widest_, size.width());
        if (!rowHeightFixed_ && size.height() > 0) {
            rowHeightFixed_ = true;
            rowHeight_ = size.height();
        }
    }
}

void UniformRowsView::reset() {
    QAbstractItemView::reset();
    widest_ = 0;
    longest_ = 0;
    measureRows(std::max(0, rowCount() - kMeasuredRows), rowCount() - 1);
    updateGeometries();
    viewport()->update();
}

void UniformRowsView::rowsInserted(const QModelIndex& parent, int first, int last) {
    QAbstractItemView::rowsInserted(parent, first, last);
    if (parent != rootIndex()) {
        return;
    }
    const bool follow = atBottom();
    const int height = rowHeight_;
    // A wider row only widens the horizontal scroll: texts start at the left, and the rows
    // drawn stay as they are.
    measureRows(first, last);
    updateScrollBars();
    if (rowHeight_ != height) {
        viewport()->update();
    }
    if (follow) {
        // Moves what is drawn up; an update of the new rows before the move would make it
        // repaint the whole sight instead.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    // The rows in sight now: a list still shorter than its window, or the newest followed.
    const int top = first * rowHeight_ - verticalOffset();
    if (top < viewport()->height()) {
        viewport()->update(QRect(0, top, viewport()->width(), (last - first + 1) * rowHeight_));
    }
}

void UniformRowsView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    // Until rowsRemoved: the selection model moves the current row off the rows that go
    // while they go.
    removingRows_ = true;
    QAbstractItemView::rowsAboutToBeRemoved(parent, first, last);
}

void UniformRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (removingRows_) {
        // The current row goes with the oldest; the reader's place stays where it is.
        viewport()->update(visualRect(previous));
        viewport()->update(visualRect(current));
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
}

void UniformRowsView::rowsRemoved(const QModelIndex& parent, int first, int last) {
    removingRows_ = false;
    if (parent != rootIndex()) {
        return;
    }
    const int offset = verticalOffset();
    const int top = first * rowHeight_;
    const int bottom = (last + 1) * rowHeight_;
    if (bottom <= offset) {
        // Every row in sight moved up by as many rows as went: the offset follows them and
        // the screen stays as it is.
        holdContents_ = true;
        updateScrollBars();
        verticalScrollBar()->setValue(offset - (bottom - top));
        holdContents_ = false;
        return;
    }
    // Rows in sight went: the rows that stay keep their order from the top of the sight.
    updateScrollBars();
    verticalScrollBar()->setValue(std::min(offset, top));
    viewport()->update();
}

} // namespace tl7r::app
