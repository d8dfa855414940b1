#pragma once

#include "core/foundation/handler_guard.h"
#include "core/foundation/string_grid.h"
#include "core/measure/live_measurements.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QTableView;

namespace tl7r::app {

// A core grid seen as a Qt table: grid row 0 is the horizontal header, grid
// rows 1.. are the model's rows. Follows the grid's change signals, telling the
// views only of the cells whose text or look changed: a record touches one row,
// and the rest of the table (and its header) is not repainted for it.
class GridTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    GridTableModel(StringGrid& grid, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    StringGrid& grid() { return grid_; }

private:
    void refresh();
    // Rows from..to (not including) of the model, and the row count.
    void refreshRows(int from, int to);
    void takeRowsShown(int from, int to);

    StringGrid& grid_;
    int rows_ = 0;
    // What the views were last told of, to find what a change of the grid touched.
    std::vector<std::vector<GridCell>> shown_;
    std::vector<std::string> headerShown_;
    int fontShown_ = 0;
    int headerFontShown_ = 0;
};

// The system table: one row per channel, with colours, italics and the sand clock. A row
// holding an old value is greyed, the time it arrived in its tooltip; a timer looks each
// second which rows have grown old (or fresh) and repaints only those.
class SystemTableModel : public GridTableModel {
    Q_OBJECT

public:
    SystemTableModel(LiveMeasurements& live, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    // Asked each second whether the line can bring values (port open, unit out of its loader).
    void setLineLive(std::function<bool()> lineLive) { lineLive_ = std::move(lineLive); }
    // What the timer does each second.
    void refreshStaleRows();

private:
    LiveMeasurements& live_;
    std::function<bool()> lineLive_;
    std::vector<bool> staleShown_;
};

// Sets the models on the two tables, keeps their column widths, row heights and
// font in step with the core, lays them out when the system table is resized,
// and passes the channel selector's choice on. lineLive tells whether the line can bring
// values now; while it cannot, every value shown is marked old.
void bindMeasurementViews(QTableView* systemTable, QTableView* channelTable, QComboBox* selector,
                          LiveMeasurements& live, const HandlerGuard& guard,
                          std::function<bool()> lineLive = {});

} // namespace tl7r::app
