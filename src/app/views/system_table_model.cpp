#include "app/views/system_table_model.h"

#include "app/views/channel_table_model.h"
#include "app/views/follow.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <memory>

namespace tl7r::app {
namespace {

QColor colourOf(CellColour colour) {
    switch (colour) {
    case CellColour::Green:
        return {0, 128, 0};
    case CellColour::Violet:
        return {175, 62, 200};
    case CellColour::Red:
        return {255, 0, 6};
    case CellColour::ScrollBar:
        return QApplication::palette().color(QPalette::Mid);
    case CellColour::WindowText:
        break;
    }
    return QApplication::palette().color(QPalette::WindowText);
}

// 15 x 15, transparent around an hourglass, like the picture the operators know.
const QPixmap& sandClock() {
    static const QPixmap picture = [] {
        QPixmap pixmap(15, 15);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(3, 1, 11, 1);
        painter.drawLine(3, 13, 11, 13);
        const QPointF glass[] = {{4, 2}, {10, 2}, {7.5, 7}, {10, 12}, {4, 12}, {6.5, 7}};
        painter.setBrush(QColor(240, 200, 80));
        painter.drawPolygon(glass, 6);
        return pixmap;
    }();
    return picture;
}

QFont tableFont(int pointSize, bool italic) {
    QFont font(QString::fromUtf8(kTableFontFamily), pointSize);
    font.setItalic(italic);
    return font;
}

void applyGeometry(QTableView* view, const StringGrid& grid, bool rowHeights) {
    for (int column = 0; column < grid.columnCount(); ++column) {
        view->setColumnWidth(column, grid.columnWidth(column));
    }
    if (rowHeights) {
        view->horizontalHeader()->setFixedHeight(grid.rowHeight(0));
        for (int row = 1; row < grid.rowCount(); ++row) {
            view->setRowHeight(row - 1, grid.rowHeight(row));
        }
    }
    view->viewport()->update();
}

// Lays both tables out whenever the system table changes size.
class TableLayoutFilter : public QObject {
public:
    TableLayoutFilter(QTableView* systemTable, LiveMeasurements& live, const HandlerGuard& guard)
        : QObject(systemTable), systemTable_(systemTable), live_(live), guard_(guard) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == systemTable_ && event->type() == QEvent::Resize) {
            const int width = systemTable_->width();
            const int height = systemTable_->height();
            const int scrollBar = systemTable_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            // The channel page shares the system page's width; it may be hidden now.
            guard_.run([&] { live_.LayoutTables({width, height, 0}, {width, height, scrollBar}); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* systemTable_;
    LiveMeasurements& live_;
    const HandlerGuard& guard_;
};

// A new measurement scrolls into view, unless the user has scrolled up to read older ones.
void followNewestRow(QTableView* view, QAbstractItemModel* rows) {
    auto atBottom = std::make_shared<bool>(true);
    QObject::connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, view, [view, atBottom] {
        const QScrollBar* bar = view->verticalScrollBar();
        *atBottom = bar->value() >= bar->maximum();
    });
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, view, [view, atBottom] {
        if (*atBottom) {
            view->scrollToBottom();
        }
    });
}

void prepareView(QTableView* view) {
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setWordWrap(false);
    // The selected cell looks like any other.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    view->setPalette(palette);
}

} // namespace

GridTableModel::GridTableModel(StringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.rowCount() - 1) {
    follow(grid_.changed, this, [this] { refresh(); });
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.columnCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    const int row = index.row() + 1;
    if (!index.isValid() || row >= grid_.rowCount()) {
        return {};
    }
    const GridCell& cell = grid_.cell(index.column(), row);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(cell.text);
    case Qt::ForegroundRole:
        return colourOf(cell.colour);
    case Qt::FontRole:
        return tableFont(grid_.fontSize(), cell.italic);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::DecorationRole:
        return cell.sandClock ? QVariant(sandClock()) : QVariant();
    default:
        return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= grid_.columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(grid_.text(section, 0));
    }
    if (role == Qt::FontRole) {
        return tableFont(grid_.headerFontSize(), false);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridTableModel::refresh() {
    const int rows = grid_.rowCount() - 1;
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (rows_ > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, grid_.columnCount() - 1));
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, grid_.columnCount() - 1);
}

void bindMeasurementViews(QTableView* systemTable, QTableView* channelTable, QComboBox* selector,
                          LiveMeasurements& live, const HandlerGuard& guard) {
    prepareView(systemTable);
    prepareView(channelTable);
    systemTable->setModel(new SystemTableModel(live, systemTable));
    auto* channelRows = new ChannelTableModel(live, channelTable);
    channelTable->setModel(channelRows);
    followNewestRow(channelTable, channelRows);
    systemTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    systemTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its cells are several lines tall: a status such as "Нет сигнала (7)" takes two.
    systemTable->setWordWrap(true);
    systemTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    StringGrid& systemGrid = live.systemTable();
    StringGrid& channelGrid = live.channelTable();
    follow(systemGrid.geometryChanged, systemTable,
           [systemTable, &systemGrid] { applyGeometry(systemTable, systemGrid, true); });
    follow(channelGrid.geometryChanged, channelTable,
           [channelTable, &channelGrid] { applyGeometry(channelTable, channelGrid, false); });
    applyGeometry(systemTable, systemGrid, true);
    applyGeometry(channelTable, channelGrid, false);
    systemTable->installEventFilter(new TableLayoutFilter(systemTable, live, guard));

    selector->setCurrentIndex(live.selectedChannel());
    QObject::connect(
        selector, &QComboBox::currentIndexChanged, systemTable,
        [&live, &guard](int index) { guard.run([&] { live.cbChannelSwitchChange(index); }); });
}

} // namespace tl7r::app
