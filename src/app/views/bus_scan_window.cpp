/*
 * Shows a bus scan's settings, its progress and the units found, and hands the user's actions to
 * the model. Typed text goes straight into the model's strings, while button clicks and the
 * selected row go to its methods. Changes come back through the model's changed signal, on which
 * syncFromModel rereads the state and showUnits refills the table when the number of units
 * differs. The base dialog follows the same signal for the title and visibility.
 */
#include "app/views/bus_scan_window.h"

#include "app/views/follow.h"
#include "app/views/view_style.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tl7r::app {
namespace {

constexpr int kListWidth = 560;
constexpr int kListHeight = 220;

// Binds an edit to a string of the model by reference, so the model has to outlive the edit.
// textEdited fires for the user's typing but not for setText, so showText does not write back into
// the model.
QLineEdit* field(const char* name, std::string& bound) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromUtf8(name));
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&bound](const QString& typed) { bound = typed.toStdString(); });
    return edit;
}

// Setting the same text again would still move the cursor to the end, so a change signalled in the
// middle of typing leaves the edit alone.
void showText(QLineEdit* edit, const std::string& value) {
    if (edit->text() != text(value)) {
        edit->setText(text(value));
    }
}

QTableWidgetItem* cell(const std::string& value) {
    auto* item = new QTableWidgetItem(text(value));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

// The widgets start without a parent and become the window's as they enter its layouts.
BusScanWindow::BusScanWindow(TfrmBusScan& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model),
      addresses_(field("edAddresses", model.edAddresses)), bauds_(field("edBauds", model.edBauds)),
      wait_(field("edWait", model.edWait)), progressText_(new QLabel),
      progressBar_(new QProgressBar), units_(new QTableWidget(0, 3)),
      start_(button("btnStart", "Начать")), cancel_(button("btnCancel", "Отмена")),
      choose_(button("btnChoose", "Выбрать")) {
    applyDialogStyle(*this, false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адреса"), addresses_);
    form->addRow(QStringLiteral("Скорости, бит/с"), bauds_);
    form->addRow(QStringLiteral("Ожидание сверх времени передачи, мс"), wait_);
    layout->addLayout(form);

    auto* run = new QHBoxLayout;
    run->addWidget(start_);
    run->addWidget(cancel_);
    run->addStretch();
    layout->addLayout(run);
    progressText_->setObjectName(QStringLiteral("lblProgress"));
    progressBar_->setObjectName(QStringLiteral("ScanProgress"));
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_);

    units_->setObjectName(QStringLiteral("FoundUnits"));
    units_->setHorizontalHeaderLabels(
        {QStringLiteral("Адрес"), QStringLiteral("Скорость"), QStringLiteral("Сведения о КРТ")});
    units_->horizontalHeader()->setStretchLastSection(true);
    units_->verticalHeader()->hide();
    units_->setSelectionBehavior(QAbstractItemView::SelectRows);
    units_->setSelectionMode(QAbstractItemView::SingleSelection);
    units_->setMinimumSize(kListWidth, kListHeight);
    layout->addWidget(units_);

    auto* choice = new QHBoxLayout;
    choice->addStretch();
    choice->addWidget(choose_);
    layout->addLayout(choice);

    connect(start_, &QPushButton::clicked, this, [this] { model_.btnStartClick(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.btnCancelClick(); });
    connect(choose_, &QPushButton::clicked, this, [this] { model_.btnChooseClick(); });
    // An emptied selection is passed on as -1; syncFromModel enables the choose button only for a
    // selected unit of 0 or more.
    connect(units_, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = units_->selectionModel()->selectedRows();
        model_.selectUnit(rows.isEmpty() ? -1 : rows.front().row());
    });
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

void BusScanWindow::syncFromModel() {
    showText(addresses_, model_.edAddresses);
    showText(bauds_, model_.edBauds);
    showText(wait_, model_.edWait);
    progressText_->setText(text(model_.lblProgress));
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1:
    // with a total of 0 the bar runs from 0 to 1 and stands at 0.
    progressBar_->setRange(0, static_cast<int>(std::max<std::size_t>(model_.total(), 1)));
    // Outside a scan the bar stands at the total, whatever asked() says.
    progressBar_->setValue(static_cast<int>(model_.scanning() ? model_.asked() : model_.total()));
    const bool scanning = model_.scanning();
    for (QLineEdit* edit : {addresses_, bauds_, wait_}) {
        edit->setEnabled(!scanning);
    }
    start_->setEnabled(!scanning);
    cancel_->setEnabled(scanning);
    choose_->setEnabled(!scanning && model_.selectedUnit() >= 0);
    showUnits();
}

void BusScanWindow::showUnits() {
    const auto& units = model_.units();
    if (units_->rowCount() == static_cast<int>(units.size())) {
        return; // only ever grows during a scan, and starts empty again with the next one
    }
    // Keeps itemSelectionChanged from reaching selectUnit while the rows are replaced and the
    // selection is cleared.
    const QSignalBlocker quiet(units_);
    units_->setRowCount(static_cast<int>(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const int row = static_cast<int>(i);
        units_->setItem(row, 0, cell(std::to_string(units[i].address)));
        units_->setItem(row, 1, cell(std::to_string(units[i].baud)));
        units_->setItem(row, 2, cell(units[i].description()));
    }
    units_->clearSelection();
}

} // namespace tl7r::app
