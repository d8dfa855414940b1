#pragma once

#include <QAbstractItemView>

class QHeaderView;

namespace tl7r::app {

// A view of a flat model whose rows are all one height, for lists that grow at their end and
// lose their oldest rows in batches while the line runs. It keeps nothing per row and draws
// only the rows in sight. Rows that come while it shows the newest move what is drawn up and
// only the new rows are painted; rows that go above the sight move nothing on the screen.
// (QListView lays out every row, and QTableView repaints all it shows, each time rows come.)
// With a header it shows the model's columns under it, as a table does; without one it is a
// list of one column as wide as its widest row.
class UniformRowsView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit UniformRowsView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

    // A table: the model's columns under a header, with grid lines.
    void showHeader();
    QHeaderView* header() const { return header_; }
    // Fixed from now on; until it is set, the height the delegate asks for its first row.
    void setRowHeight(int height);
    int rowHeight() const { return rowHeight_; }
    // Scrolled to the newest row; the view then follows the rows that come.
    bool atBottom() const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void rowsRemoved(const QModelIndex& parent, int first, int last);
    void measureRows(int first, int last);
    void updateScrollBars();
    int rowCount() const;
    int columnCount() const;
    int columnX(int column) const;
    int columnWidth(int column) const;
    int contentWidth() const;
    QRect rowRect(int row) const;

    QHeaderView* header_ = nullptr;
    int rowHeight_ = 0;
    bool rowHeightFixed_ = false;
    // Without a header: the widest row measured so far, and the most characters of a row.
    int widest_ = 0;
    qsizetype longest_ = 0;
    // Set while the offset follows rows that went above the sight, which moves nothing.
    bool holdContents_ = false;
    // Set while rows go: the current row moves off them, and the view does not jump to it.
    bool removingRows_ = false;
    // Which bars have content to scroll, as last laid out.
    struct BarsNeeded {
        bool vertical = false;
        bool horizontal = false;
        bool operator==(const BarsNeeded&) const = default;
    };
    BarsNeeded barsLaidOut_;
};

} // namespace tl7r::app
