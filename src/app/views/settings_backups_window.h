#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/shell/settings_backups_form.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tl7r::app {

// "Резервные копии настроек": the settings file and its copies, newest first, and what can be
// done with the one chosen.
class SettingsBackupsWindow : public FormShellDialog {
    Q_OBJECT

public:
    SettingsBackupsWindow(TfrmSettingsBackups& model, QWidget* parent);

private:
    void syncFromModel();
    void showRows();

    TfrmSettingsBackups& model_;
    QLabel* summary_;
    QTableWidget* list_;
    QPushButton* check_;
    QPushButton* compare_;
    QPushButton* restore_;
    QPushButton* write_;
};

} // namespace tl7r::app
