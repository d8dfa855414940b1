#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/blocks/ext_tar_table_tab.h"
#include "core/blocks/instrumental_error_tab.h"
#include "core/blocks/relay_settings_form.h"
#include "core/blocks/sensor_const_form.h"
#include "core/blocks/tar_tab_form.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tl7r::app {

// "Градуировочные таблицы": one channel's level-to-volume table.
class TarTabWindow : public FormShellDialog {
    Q_OBJECT

public:
    TarTabWindow(TTarTabForm& model, QWidget* parent);

private:
    void syncFrame();

    TTarTabForm& model_;
    QComboBox* channel_;
    QCheckBox* volume_;
    QTableWidget* table_;
    QLabel* action_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* close_;
};

// The "Градуировочная таблица" tab of the channel constants window.
class ExtendedTarTableTabView : public QWidget {
    Q_OBJECT

public:
    ExtendedTarTableTabView(ExtendedTarTableTab& model, TSensorConstForm& form);

private:
    void syncTransfer();

    ExtendedTarTableTab& model_;
    QLabel* progressText_;
    QPushButton* cancel_;
};

// The "Инструментальные погрешности" tab of the channel constants window.
class InstrumentalErrorTabView : public QWidget {
    Q_OBJECT

public:
    InstrumentalErrorTabView(InstrumentalErrorTab& model, TSensorConstForm& form);

private:
    void syncGrid();
    void rowDragged(int oldVisual, int newVisual);

    InstrumentalErrorTab& model_;
    QSpinBox* rows_;
    QTableWidget* table_;
};

// "Настройка РЕЛЕ": purposes and active states chosen from drop-down lists.
class RelaySettingsWindow : public FormShellDialog {
    Q_OBJECT

public:
    RelaySettingsWindow(TRelaySettingsForm& model, QWidget* parent);

protected:
    // A click beside the grid closes an open drop-down.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void syncGrid();
    void resetFocus();

    TRelaySettingsForm& model_;
    QTableWidget* table_;
};

} // namespace tl7r::app
