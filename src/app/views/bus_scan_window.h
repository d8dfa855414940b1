#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/shell/bus_scan_form.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tl7r::app {

// "Поиск КРТ на линии": what to ask, the scan's progress and the units found.
class BusScanWindow : public FormShellDialog {
    Q_OBJECT

public:
    BusScanWindow(TfrmBusScan& model, QWidget* parent);

private:
    void syncFromModel();
    void showUnits();

    TfrmBusScan& model_;
    QLineEdit* addresses_;
    QLineEdit* bauds_;
    QLineEdit* wait_;
    QLabel* progressText_;
    QProgressBar* progressBar_;
    QTableWidget* units_;
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* choose_;
};

} // namespace tl7r::app
