#pragma once

#include "app/views/form_shell_dialog.h"
#include "app/views/rolling_rows.h"
#include "core/link/data_rs_form.h"

#include <QAbstractListModel>
#include <QTimer>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tl7r {
class LineLogPane;
}

namespace tl7r::app {

class LineLogPanel;
class UniformRowsView;

// A list of entries that live in a core model. Rows are added, and the oldest taken
// away, in batches by refresh(); the texts are asked for only when a row is drawn.
class MonitorEntries : public RollingRows<QAbstractListModel> {
    Q_OBJECT

public:
    MonitorEntries(std::function<std::size_t()> count, std::function<std::size_t()> dropped,
                   std::function<std::string(std::size_t)> entry, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Catches up with the core model: removes the rows it dropped, appends new ones, or
    // starts over after a clear.
    void refresh();

private:
    std::function<std::size_t()> count_;
    std::function<std::size_t()> dropped_;
    std::function<std::string(std::size_t)> entry_;
};

// DataRSForm: the bytes and frames on the line.
class LineMonitorWindow : public FormShellDialog {
    Q_OBJECT

public:
    // With a log, the frames of both directions show below the lists, one a row.
    LineMonitorWindow(TDataRSForm& model, QWidget* parent, LineLogPane* log = nullptr);

private:
    void syncFields();
    void appendBatch();

    TDataRSForm& model_;
    MonitorEntries* bytes_;
    MonitorEntries* frames_;
    UniformRowsView* byteList_;
    UniformRowsView* frameList_;
    QLineEdit* address_;
    QLineEdit* command_;
    QPushButton* startStop_;
    LineLogPanel* log_ = nullptr;
    QTimer batch_;
};

} // namespace tl7r::app
