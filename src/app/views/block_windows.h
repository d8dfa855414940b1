#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/blocks/const_bo_form.h"
#include "core/blocks/minimum_auto_set_form.h"
#include "core/blocks/sensor_const_form.h"
#include "core/blocks/set_date_time_form.h"
#include "core/settings/block_kinds.h"

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace tl7r {
class ConfiguratorApp;
}

namespace tl7r::app {

// "Константы блока обработки": the five switches of the common settings.
class ConstBOWindow : public FormShellDialog {
    Q_OBJECT

public:
    ConstBOWindow(TConstBOForm& model, QWidget* parent);

private:
    void syncFromModel();

    TConstBOForm& model_;
    std::array<QCheckBox*, TConstBOForm::kOptionCount> options_{};
};

// "Константы датчиков": channel selector, tabs, the four grids of the "Датчик" tab.
class SensorConstWindow : public FormShellDialog {
    Q_OBJECT

public:
    SensorConstWindow(TSensorConstForm& model, QWidget* parent);

private:
    QWidget* sensorTab();
    QTableWidget* gridView(channel_constants::Grid which);
    void syncGrid(channel_constants::Grid which);
    void syncFrame();

    TSensorConstForm& model_;
    QComboBox* channel_;
    std::array<QTableWidget*, channel_constants::kGridCount> grids_{};
    QLabel* action_;
    QProgressBar* progress_;
};

// "Настройка даты и времени": the PC's and the unit's clocks.
class SetDateTimeWindow : public FormShellDialog {
    Q_OBJECT

public:
    SetDateTimeWindow(TSetDateTimeForm& model, QWidget* parent);

private:
    void syncFromModel();

    TSetDateTimeForm& model_;
    QLabel* pcTime_;
    QCheckBox* polling_;
    QLabel* unitTime_;
};

// "Настройка минимума": the laboratory humidity for CMD98.
class MinimumAutoSetWindow : public FormShellDialog {
    Q_OBJECT

public:
    MinimumAutoSetWindow(TfrmMinimunAutoSet& model, QWidget* parent);

private:
    TfrmMinimunAutoSet& model_;
    QLineEdit* humidity_;
};

// Builds the view of a block editor, owned by parent; returns the model it shows. Every editor
// of the block list has its case, so an editor without a view does not build.
FormModel& CreateEditorView(BlockEditor editor, ConfiguratorApp& app, QWidget* parent);

// Builds the view of every block window, owned by parent; returns the models that got one.
std::vector<FormModel*> CreateBlockViews(ConfiguratorApp& app, QWidget* parent);

} // namespace tl7r::app
