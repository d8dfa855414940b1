#pragma once

#include "app/views/rolling_rows.h"
#include "core/protocol/line_log_pane.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tl7r::app {

class UniformRowsView;

// The rows of the line log the pane shows, one frame a row. Rows are added, and the oldest
// taken away, in batches by refresh(); texts are made only for the rows drawn.
class LineLogTableModel : public RollingRows<QAbstractTableModel> {
    Q_OBJECT

public:
    enum Column { Time, Direction, Address, Command, Length, Frame, Status, ColumnCount };

    LineLogTableModel(LineLogPane& pane, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Catches the pane up with the log and the rows with the pane.
    void refresh();
    // The pane's row that a row of the view shows now.
    std::optional<std::size_t> paneRow(int row) const;

private:
    const LineLogRow* rowAt(int row) const;

    LineLogPane& pane_;
    std::size_t resetsSeen_ = 0;
    // A view asks for every column of a row in turn; the row is made once.
    mutable std::optional<std::size_t> cachedIndex_;
    mutable std::size_t cachedDropped_ = 0;
    mutable LineLogRow cached_;
};

// The log with its filters, pause, copy and save, as it sits in the line monitor window.
class LineLogPanel : public QWidget {
    Q_OBJECT

public:
    LineLogPanel(LineLogPane& pane, QWidget* parent);

    // Takes in the rows that came since; the window calls it on its batch timer.
    void refresh();
    void copySelection();
    UniformRowsView* table() const { return table_; }

private:
    void syncPauseState();

    LineLogPane& pane_;
    LineLogTableModel* model_;
    UniformRowsView* table_;
    QComboBox* direction_;
    QComboBox* command_;
    QPushButton* pause_;
    QLabel* waiting_;
};

} // namespace tl7r::app
