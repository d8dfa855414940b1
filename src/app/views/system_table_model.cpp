/*
 * Shows the core's grids in two Qt tables and repaints as little as it can. bindMeasurementViews()
 * ties the parts together: it gives each table its model, delegate and geometry and connects the
 * channel selector. On a grid signal GridTableModel compares the grid with its copy of what the
 * views last heard and announces the difference; SystemTableModel adds grey for old rows. A resize
 * of the system table goes the other way, through TableLayoutFilter to the core. Grids,
 * measurements and guard are held by reference, so they have to outlive the tables.
 */
#include "app/views/system_table_model.h"

#include "app/platform/qt_text_measurer.h"
#include "app/views/channel_table_model.h"
#include "app/views/follow.h"
#include "app/views/text_cell_delegate.h"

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
#include <QTimer>

#include <algorithm>
#include <memory>

namespace tl7r::app {
namespace {

// ScrollBar and WindowText are read from the palette at each call and so follow a change of theme.
// WindowText leaves the switch, so a value outside the enum also ends in the ordinary text colour.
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

constexpr int kStaleCheckMs = 1000;

QColor staleColour() {
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

// 15 x 15, transparent around an hourglass, like the picture the operators know.
const QPixmap& sandClock() {
    // Drawn at the first call and shared by the later ones, as data() may ask for it at each
    // painting. A QPixmap needs the application object, so that has to exist before the first
    // call.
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
    return qtFont(FontSpec{kTableFontFamily, pointSize, false, italic});
}

// Grid row 0 is the header, so grid row 3, for one, sets the height of view row 2. With rowHeights
// false the rows keep the view's own heights.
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
            // The system table gets 0 because bindMeasurementViews() switches its scroll bars off.
            // At 800 x 600 with a bar of 17 the sizes passed are {800, 600, 0} and {800, 600, 17}.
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
    // The position is read before the rows go in, because the maximum grows with them: at 40 of 40
    // the user is at the bottom, but once the maximum is 41 the same 40 would look like scrolling
    // up.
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

// What a cell of the view takes beside its text: the style's text margins on both sides, the
// grid line, and a header section's margins where they are wider.
int cellPadding(const QTableView* view) {
    const QStyle* style = view->style();
    // In pixels, the last + 1 being the grid line. With a focus margin of 2 and a header margin of
    // 4 a cell takes 2 * (2 + 1) + 1 = 7 and a header section 2 * 4 + 1 = 9, so the result is 9.
    const int cell = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
    const int header = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view) + 1;
    return std::max(cell, header);
}

void prepareView(QTableView* view) {
    view->setItemDelegate(new TextCellDelegate(view));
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

// The copies are filled before the signals are followed, so the first change is compared with the
// starting state. The grid must already have its header row. rowsChanged counts grid rows: 5 and 6
// there mean model row 4 alone.
GridTableModel::GridTableModel(StringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.rowCount() - 1) {
    takeRowsShown(0, rows_);
    for (int column = 0; column < grid_.columnCount(); ++column) {
        headerShown_.push_back(grid_.text(column, 0));
    }
    fontShown_ = grid_.fontSize();
    headerFontShown_ = grid_.headerFontSize();
    follow(grid_.changed, this, [this] { refresh(); });
    follow(grid_.rowsChanged, this, [this](int from, int to) { refreshRows(from - 1, to - 1); });
}

// Copies model rows from the grid, to not included. The resize also drops the copies past to, so
// to has to be the full number of rows kept, not the end of a part in the middle.
void GridTableModel::takeRowsShown(int from, int to) {
    shown_.resize(static_cast<std::size_t>(to));
    for (int row = from; row < to; ++row) {
        auto& cells = shown_[static_cast<std::size_t>(row)];
        cells.clear();
        for (int column = 0; column < grid_.columnCount(); ++column) {
            cells.push_back(grid_.cell(column, row + 1));
        }
    }
}

// Gives the count the views were told, not the grid's: the grid changes first, and Qt expects a
// new count only between the begin and end calls of refreshRows().
int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

// Read straight from the grid, and no signal tells of a change. shown_ and headerShown_ are
// indexed by column, so the number of columns has to stay as it was at construction.
int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.columnCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    const int row = index.row() + 1;
    // A grid that has just lost rows is shorter than rows_ until refreshRows() has run; a view
    // asking for a lost row meanwhile gets an empty value.
    if (!index.isValid() || row >= grid_.rowCount()) {
        return {};
    }
    const GridCell& cell = grid_.cell(index.column(), row);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(grid_.displayText(index.column(), row));
    case Qt::ForegroundRole:
        return colourOf(cell.colour);
    case Qt::FontRole:
        return tableFont(grid_.fontSize(), cell.italic);
    case Qt::TextAlignmentRole:
        // Numbers stand right-aligned, their decimals one under the other.
        return QVariant::fromValue(grid_.columnDecimals(index.column()) >= 0
                                       ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                                       : Qt::Alignment(Qt::AlignCenter));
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

namespace {

// What counts as a visible change. A further GridCell field that alters the drawing has to be
// compared here too, or a change in it alone is not repainted.
bool sameLook(const GridCell& a, const GridCell& b) {
    return a.text == b.text && a.colour == b.colour && a.italic == b.italic &&
           a.sandClock == b.sandClock;
}

} // namespace

void GridTableModel::refresh() {
    const int columns = grid_.columnCount();
    if (grid_.fontSize() != fontShown_) {
        // Every cell's font is another now.
        fontShown_ = grid_.fontSize();
        // Only rows known to both the grid and the views are announced: with 4 left and 6 told,
        // rows 0 to 3 are refreshed here and refreshRows() then removes 4 and 5. The new copies
        // keep it from announcing the same cells twice.
        const int kept = std::min(grid_.rowCount() - 1, rows_);
        takeRowsShown(0, kept);
        if (kept > 0) {
            Q_EMIT dataChanged(index(0, 0), index(kept - 1, columns - 1));
        }
    }
    refreshRows(0, grid_.rowCount() - 1);
    // An empty range: last stays -1 and no signal goes out if nothing differs. Headings changed in
    // columns 1 and 3 give the range 1 to 3, with column 2 repainted along with them.
    int first = columns;
    int last = -1;
    if (grid_.headerFontSize() != headerFontShown_) {
        headerFontShown_ = grid_.headerFontSize();
        first = 0;
        last = columns - 1;
    }
    for (int column = 0; column < columns; ++column) {
        if (headerShown_[static_cast<std::size_t>(column)] != grid_.text(column, 0)) {
            headerShown_[static_cast<std::size_t>(column)] = grid_.text(column, 0);
            first = std::min(first, column);
            last = std::max(last, column);
        }
    }
    if (last >= 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, first, last);
    }
}

// The range limits only the comparison of cells; the row count is brought in line whatever it is.
// Rows are removed first and added last, so the comparison in between meets only rows both sides
// have. Both happen at the end: going from 8 rows to 5 removes 5 to 7, going from 5 to 7 inserts 5
// and 6.
void GridTableModel::refreshRows(int from, int to) {
    const int rows = grid_.rowCount() - 1;
    const int columns = grid_.columnCount();
    if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        shown_.resize(static_cast<std::size_t>(rows));
        endRemoveRows();
    }
    const int kept = std::min(rows, rows_);
    // A grid range starting at the header row arrives as -1 and is clamped; the headings are left
    // to refresh().
    for (int row = std::max(from, 0); row < std::min(to, kept); ++row) {
        auto& cells = shown_[static_cast<std::size_t>(row)];
        int first = columns;
        int last = -1;
        for (int column = 0; column < columns; ++column) {
            const GridCell& cell = grid_.cell(column, row + 1);
            GridCell& seen = cells[static_cast<std::size_t>(column)];
            if (!sameLook(cell, seen)) {
                seen = cell;
                first = std::min(first, column);
                last = column;
            }
        }
        if (last >= 0) {
            Q_EMIT dataChanged(index(row, first), index(row, last));
        }
    }
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        takeRowsShown(rows_, rows);
        rows_ = rows;
        endInsertRows();
    }
}

SystemTableModel::SystemTableModel(LiveMeasurements& live, QObject* parent)
    : GridTableModel(live.systemTable(), parent), live_(live),
      staleShown_(static_cast<std::size_t>(kChannelCount), false) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        staleShown_[static_cast<std::size_t>(channel)] = live.RowStale(channel);
    }
    auto* timer = new QTimer(this);
    timer->setInterval(kStaleCheckMs);
    connect(timer, &QTimer::timeout, this, [this] { refreshStaleRows(); });
    timer->start();
    // A record makes its row fresh at once: cells whose text stayed the same would keep
    // their grey until the next tick.
    follow(live.systemTable().changed, this, [this] { refreshStaleRows(); });
}

// Age wins over the cell's own colour, even red, while text, italics and sand clock still come
// from the base. Rows from kChannelCount on have no stale flag and go straight there.
QVariant SystemTableModel::data(const QModelIndex& index, int role) const {
    const int channel = index.row();
    if (index.isValid() && channel < kChannelCount) {
        // As the views were last told: asking the clock for every cell drawn costs more than
        // the drawing.
        if (role == Qt::ForegroundRole && staleShown_[static_cast<std::size_t>(channel)]) {
            return staleColour();
        }
        if (role == Qt::ToolTipRole) {
            const std::string text = live_.ArrivalText(channel);
            return text.empty() ? QVariant() : QVariant(QString::fromStdString(text));
        }
    }
    return GridTableModel::data(index, role);
}

// The line's state is passed on before the rows are asked, so a line lost since the last tick
// counts in this pass already.
void SystemTableModel::refreshStaleRows() {
    if (lineLive_) {
        live_.SetLineLive(lineLive_());
    }
    const int rows = std::min(rowCount(), kChannelCount);
    for (int channel = 0; channel < rows; ++channel) {
        const bool stale = live_.RowStale(channel);
        if (stale != staleShown_[static_cast<std::size_t>(channel)]) {
            // Set before the signal, because data() reads the flag when the views ask for the
            // colour again.
            staleShown_[static_cast<std::size_t>(channel)] = stale;
            Q_EMIT dataChanged(index(channel, 0), index(channel, columnCount() - 1),
                               {Qt::ForegroundRole});
        }
    }
}

void bindMeasurementViews(QTableView* systemTable, QTableView* channelTable, QComboBox* selector,
                          LiveMeasurements& live, const HandlerGuard& guard,
                          std::function<bool()> lineLive) {
    prepareView(systemTable);
    prepareView(channelTable);
    // The tables own their models as parents, since setModel() takes no ownership. Column widths
    // and row heights can be set only once a model has given the view its sections.
    auto* systemRows = new SystemTableModel(live, systemTable);
    systemRows->setLineLive(std::move(lineLive));
    systemTable->setModel(systemRows);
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
    // geometryChanged tells only of later changes, so the present sizes are applied once by hand.
    applyGeometry(systemTable, systemGrid, true);
    applyGeometry(channelTable, channelGrid, false);
    systemTable->installEventFilter(new TableLayoutFilter(systemTable, live, guard));
    guard.run([&] { live.SetCellPadding(cellPadding(systemTable)); });

    // Set before the connection, so that showing the present channel does not reach the core as a
    // new choice; currentIndexChanged fires for changes made in code too.
    selector->setCurrentIndex(live.selectedChannel());
    QObject::connect(
        selector, &QComboBox::currentIndexChanged, systemTable,
        [&live, &guard](int index) { guard.run([&] { live.cbChannelSwitchChange(index); }); });
}

} // namespace tl7r::app
