#pragma once

#include "core/foundation/handler_guard.h"
#include "core/foundation/string_grid.h"
#include "core/measure/live_measurements.h"

#include <QAbstractTableModel>

class QComboBox;
class QTableView;

namespace tl7r::app {

// A core grid seen as a Qt table: grid row 0 is the horizontal header, grid
// rows 1.. are the model's rows. Follows the grid's change signals.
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

    StringGrid& grid_;
    int rows_ = 0;
};

// The system table: one row per channel, with colours, italics and the sand clock.
class SystemTableModel : public GridTableModel {
    Q_OBJECT

public:
    SystemTableModel(LiveMeasurements& live, QObject* parent)
        : GridTableModel(live.systemTable(), parent) {}
};

// Sets the models on the two tables, keeps their column widths, row heights and
// font in step with the core, lays them out when the system table is resized,
// and passes the channel selector's choice on.
void bindMeasurementViews(QTableView* systemTable, QTableView* channelTable, QComboBox* selector,
                          LiveMeasurements& live, const HandlerGuard& guard);

} // namespace tl7r::app
