/*
 * Builds the windows and tabs in which tables of points and the relay settings are edited, each
 * one a view over a model that keeps the data. A model's signal leads to a sync function, which
 * writes the model's state into the widgets with their signals blocked. A typed cell, a chosen
 * entry or a pressed button goes the other way, straight to a method of the model, and what the
 * model makes of it comes back through the same signal. The point tables share pointGrid(),
 * syncPointGrid() and fitPointGrid(); the relay table has a delegate of its own.
 */
#include "app/views/table_windows.h"

#include "app/views/follow.h"
#include "app/views/grid_fit.h"
#include "app/views/number_editing.h"
#include "app/views/unit_buttons.h"
#include "app/views/view_style.h"
#include "core/blocks/tar_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tl7r::app {
namespace {

constexpr int kPointColumns = 2;

// The bar's value is a number of pages from 0 to kPages. QProgressBar ignores a value outside its
// range and keeps the one it had.
QProgressBar* transferBar() {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("TarTabProgress"));
    bar->setRange(0, table_pages::kPages);
    return bar;
}

// Wide enough for the longest "N из 11, осталось около S с", so that the text is not cut
// and the column does not jump as the seconds count down.
void fitTimeLeft(QWidget* widget, int padding) {
    const QString widest = QStringLiteral("11 из 11, осталось около 999 с");
    widget->setMinimumWidth(widget->fontMetrics().horizontalAdvance(widest) + padding);
}

// A grid of points: model row r (from 1) is view row r - 1, model columns 1 and 2 are view
// columns 0 and 1; row 0 of the model gives the headings, column 0 the row numbers.
void syncPointGrid(QTableWidget* table, const StringGrid& grid) {
    // setText() makes the table emit itemChanged, which leads to the model's enterCellText();
    // unblocked, the model's own texts would come back to it as if typed. The view still repaints,
    // because the table's inner model sends its signals separately.
    const QSignalBlocker quiet(table);
    const int rows = grid.rowCount() - 1;
    if (table->rowCount() != rows) {
        table->setRowCount(rows);
    }
    QStringList headings;
    for (int column = 1; column <= kPointColumns; ++column) {
        headings << text(grid.text(column, 0));
    }
    table->setHorizontalHeaderLabels(headings);
    QStringList numbers;
    for (int row = 1; row <= rows; ++row) {
        numbers << text(grid.text(0, row));
        for (int column = 1; column <= kPointColumns; ++column) {
            // A cell has no item until one is set, which is so at the first sync and for rows
            // added later. Model row 3, column 2 is item(2, 1).
            QTableWidgetItem* item = table->item(row - 1, column - 1);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table->setItem(row - 1, column - 1, item);
            }
            item->setText(text(grid.text(column, row)));
            markEdited(*item, grid.edited(column, row));
        }
    }
    table->setVerticalHeaderLabels(numbers);
}

// A cell the user typed, by model column and row; the model refuses what the cell does not
// hold and tells the grid, which then shows the cell's own text again.
using CellEntry = std::function<bool(int column, int row, const std::string& text)>;

// What a point grid's columns hold: the range of each column's numbers, the decimal
// separator they are shown with and the most rows the grid gets.
struct PointColumns {
    // Called with the model's column, 1 or 2, not the view's 0 or 1.
    std::function<NumberRange(int column)> range;
    char separator = '.';
    // Needed only for the width of the row numbers, so that they fit even while the grid has fewer
    // rows.
    int mostRows = 0;
    // Headings a column takes later on, beside the one it has now.
    QStringList headings{};
};

// Each column as wide as its heading and its widest number, so nothing is cut; the grid asks
// for that width and stretches the columns when given more.
void fitPointGrid(QTableWidget& table, const PointColumns& columns) {
    // Both columns end up with one width, the largest that a later heading, a present heading or a
    // number asks for: 60 and 84 become 84 and 84. Each column is fitted to its contents first and
    // read back, and only then are the two made equal.
    const QHeaderView& header = *table.horizontalHeader();
    int widest = 0;
    for (const QString& heading : columns.headings) {
        widest = std::max(widest, header.fontMetrics().horizontalAdvance(heading) + kCellPadding +
                                      2 * table.style()->pixelMetric(QStyle::PM_HeaderMargin));
    }
    for (int column = 0; column < kPointColumns; ++column) {
        fitColumn(table, column, widestNumbers(columns.range(column + 1), columns.separator));
        widest = std::max(widest, table.columnWidth(column));
    }
    for (int column = 0; column < kPointColumns; ++column) {
        table.setColumnWidth(column, widest);
    }
    // Taken before the columns stretch to whatever width the grid has now.
    table.setMinimumWidth(gridWidth(table, QString::number(columns.mostRows), true));
    // Stretching may widen the columns but not squeeze them below the width just found.
    table.horizontalHeader()->setMinimumSectionSize(widest);
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Edits go to the model's cells through its check; the model reads them when a button asks.
QTableWidget* pointGrid(StringGrid& grid, const char* name, std::function<bool(char)> keys,
                        CellEntry enter, const PointColumns& columns) {
    // The result of enter is not looked at: after a refused text the grid's changed signal runs
    // syncPointGrid(), which puts the cell's own text back, and the blocker there keeps this from
    // ending in a loop. The table has no parent yet, so the caller has to put it in a layout. The
    // grid is captured by reference and has to outlive the table.
    auto* table = new QTableWidget(grid.rowCount() - 1, kPointColumns);
    table->setObjectName(QString::fromUtf8(name));
    table->setItemDelegate(new NumberDelegate(std::move(keys), table));
    QObject::connect(table, &QTableWidget::itemChanged, table,
                     [enter = std::move(enter)](QTableWidgetItem* item) {
                         enter(item->column() + 1, item->row() + 1, item->text().toStdString());
                     });
    follow(grid.changed, table, [table, &grid] { syncPointGrid(table, grid); });
    syncPointGrid(table, grid);
    fitPointGrid(*table, columns);
    return table;
}

// A window no smaller than its design size and as large as its controls need.
void fitWindow(QWidget& window, QSize design) {
    // To be called when the layout is filled, as the hint comes from it. The larger value is taken
    // in each direction: a design of 560 x 600 and a hint of 610 x 480 give 610 x 600.
    window.resize(design.expandedTo(window.minimumSizeHint()));
}

// The drop-down of a relay cell: the list entries alone, taken as soon as one is chosen.
class RelayListDelegate : public QStyledItemDelegate {
public:
    RelayListDelegate(TRelaySettingsForm& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const auto entries = model_.RelaySettingsGridGetEditorType(index.column(), index.row() + 1);
        // View rows start at 0 and the model's at 1. A cell without entries gets no editor and so
        // cannot be changed.
        if (entries.empty()) {
            return nullptr;
        }
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("RelaySettingsGridEditor"));
        for (const std::string& entry : entries) {
            combo->addItem(text(entry));
        }
        // The default would wait until the editor loses focus. The commit has to come first, as it
        // reads the combo box through setModelData() and closing disposes of it. The cast is
        // needed because this method is const and the signals are not.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            auto* self = const_cast<RelayListDelegate*>(this);
            Q_EMIT self->commitData(combo);
            Q_EMIT self->closeEditor(combo);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        // A text that is not among the entries gives -1, which leaves the combo box with nothing
        // chosen.
        combo->setCurrentIndex(combo->findText(index.data().toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const auto* combo = static_cast<QComboBox*>(editor);
        // The entry goes to the form's model and not to the table's, which is why that parameter
        // has no name. The table shows it when gridChanged() runs syncGrid().
        model_.setCellText(index.column(), index.row() + 1, combo->currentText().toStdString());
    }

private:
    TRelaySettingsForm& model_;
};

} // namespace

// The table takes every key, so checking a typed text is left to enterCellText(). All three
// headings are handed over for measuring, because the form can change a heading later and the
// columns are fitted only once.
TarTabWindow::TarTabWindow(TTarTabForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), channel_(new QComboBox),
      volume_(new QCheckBox(QString::fromUtf8(TTarTabForm::kVolMore65535Caption))),
      table_(pointGrid(
          model.TarTable, "TarTable", [](char) { return true; },
          [&model](int column, int row, const std::string& typed) {
              return model.enterCellText(column, row, typed);
          },
          PointColumns{&TTarTabForm::columnRange,
                       '.',
                       TTarTabForm::kRows,
                       {QString::fromUtf8(tar_table::kLitresHeading),
                        QString::fromUtf8(tar_table::kTensHeading),
                        QString::fromUtf8(tar_table::kTensClickedHeading)}})),
      action_(new QLabel), progress_(transferBar()), cancel_(button("btnCancelTransfer", "Отмена")),
      close_(button("btnClose", "Закрыть")) {
    applyDialogStyle(*this, false);
    channel_->setObjectName(QStringLiteral("cbTarTabChannelSelector"));
    for (const std::string& item : model_.channelItems()) {
        channel_->addItem(text(item));
    }
    volume_->setObjectName(QStringLiteral("VolMore65535"));
    action_->setObjectName(QStringLiteral("ActionName"));
    // The bar draws its text inside a frame.
    fitTimeLeft(progress_, 24);

    QPushButton* write = button("btnWriteTarTab", "Запись таблицы в КРТ");
    QPushButton* read = button("btnReadTarTab", "Чтение таблицы из КРТ");
    QPushButton* signature = button("btnSignTarTab", "Сигнатура");
    QPushButton* save = button("bntSaveTarTabToTXT", "Сохранить в ТХТ файл");
    QPushButton* load = button("btnReatTarTabFromTXT", "Прочитать из ТХТ файла");
    bindBlockButtons(BlockKind::Table, write, read, signature);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(channel_);
    buttons->addWidget(volume_);
    buttons->addSpacing(12);
    for (QPushButton* each : {write, read, signature, save, load}) {
        buttons->addWidget(each);
    }
    buttons->addStretch();
    buttons->addWidget(action_);
    auto* transfer = new QHBoxLayout;
    transfer->addWidget(progress_, 1);
    transfer->addWidget(cancel_);
    buttons->addLayout(transfer);
    buttons->addWidget(close_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    fitWindow(*this, {560, 600});

    // activated and clicked are not emitted by setCurrentIndex() and setChecked(), so only a
    // choice made in the window gets to the model, not the state syncFrame() writes back.
    connect(channel_, &QComboBox::activated, this,
            [this](int index) { model_.cbTarTabChannelSelectorChange(index); });
    connect(volume_, &QCheckBox::clicked, this,
            [this](bool checked) { model_.VolMore65535Click(checked); });
    connect(write, &QPushButton::clicked, this, [this] { model_.btnWriteTarTabClick(); });
    connect(read, &QPushButton::clicked, this, [this] { model_.btnReadTarTabClick(); });
    connect(signature, &QPushButton::clicked, this, [this] { model_.btnSignTarTabClick(); });
    connect(save, &QPushButton::clicked, this, [this] { model_.bntSaveTarTabToTXTClick(); });
    connect(load, &QPushButton::clicked, this, [this] { model_.btnReatTarTabFromTXTClick(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.btnCancelTransferClick(); });
    connect(close_, &QPushButton::clicked, this, [this] { model_.btnCloseClick(); });
    // The cells are not synced here: pointGrid() already follows the grid's own signal. The call
    // after this one fills the controls for the first showing.
    follow(model_.changed, this, [this] { syncFrame(); });
    syncFrame();
}

void TarTabWindow::syncFrame() {
    {
        // Each blocker lasts to the end of its own braces, so the control is silent only while the
        // model's value is written into it.
        const QSignalBlocker quiet(channel_);
        channel_->setCurrentIndex(model_.channelIndex());
    }
    {
        const QSignalBlocker quiet(volume_);
        volume_->setChecked(model_.VolMore65535);
    }
    // syncPointGrid() sets the headings as well, but only on the grid's signal; here they also
    // follow a change that the form alone announces.
    table_->setHorizontalHeaderLabels(
        {text(model_.TarTable.text(1, 0)), text(model_.TarTable.text(2, 0))});
    action_->setText(text(model_.ActionName));
    // The action's name and the bar come and go together. The cancel button is only greyed and
    // keeps its place, while the close button is hidden when the model does not want it.
    action_->setVisible(model_.actionVisible);
    progress_->setValue(model_.TarTabProgress);
    progress_->setFormat(text(model_.TarTabProgressText));
    progress_->setVisible(model_.actionVisible);
    cancel_->setEnabled(model_.btnCancelTransferEnabled);
    close_->setVisible(model_.btnCloseVisible);
    markEdited(*volume_, model_.volumeEdited());
}

// The table is not kept as a member, since pointGrid() has already tied it to the grid. Keys are
// checked by the form and whole texts by the tab's model. The decimal separator used for measuring
// is read once, here.
ExtendedTarTableTabView::ExtendedTarTableTabView(ExtendedTarTableTab& model, TSensorConstForm& form)
    : model_(model), progressText_(new QLabel), cancel_(button("btnCancelTransfer", "Отмена")) {
    progressText_->setObjectName(QStringLiteral("ExtendedTarTableProgressText"));
    fitTimeLeft(progressText_, 0);
    QTableWidget* table = pointGrid(
        model_.ExtendedTarTable, "ExtendedTarTable",
        [&form](char key) { return form.tblNetSettingsKeyPress(key); },
        [this](int column, int row, const std::string& typed) {
            return model_.enterCellText(column, row, typed);
        },
        PointColumns{&ExtendedTarTableTab::columnRange, form.pattern().services().decimalSeparator,
                     ExtendedTarTableTab::kRows});
    QPushButton* load = button("btnReadExtendedTarTableFromFile", "Загрузить из TXT файла");
    QPushButton* save = button("btnSaveExtendedTarTableToFile", "Сохранить в TXT файл");
    QPushButton* write = button("btnWriteExtendedTarTableToBO", "Запись таблицы");
    QPushButton* read = button("btnReadExtendedTarTableFromBO", "Чтение таблицы");
    QPushButton* signature = button("btnCheckSignaturesExtebdedTarTable", "Сигнатура");
    bindBlockButtons(BlockKind::Extended, write, read, signature);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* each : {load, save}) {
        buttons->addWidget(each);
    }
    buttons->addSpacing(12);
    for (QPushButton* each : {write, read, signature}) {
        buttons->addWidget(each);
    }
    buttons->addStretch();
    // The bar is on the window's bottom panel; the time left and the way out are here.
    buttons->addWidget(progressText_);
    buttons->addWidget(cancel_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);

    connect(load, &QPushButton::clicked, this,
            [this] { model_.btnReadExtendedTarTableFromFileClick(); });
    connect(save, &QPushButton::clicked, this,
            [this] { model_.btnSaveExtendedTarTableToFileClick(); });
    connect(write, &QPushButton::clicked, this,
            [this] { model_.btnWriteExtendedTarTableToBOClick(); });
    connect(read, &QPushButton::clicked, this,
            [this] { model_.btnReadExtendedTarTableFromBOClick(); });
    connect(signature, &QPushButton::clicked, this,
            [this] { model_.btnCheckSignaturesExtebdedTarTableClick(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.btnCancelTransferClick(); });
    // The progress text and the cancel button's state are plain fields of the tab's model, and the
    // form's signal is what tells of them; the table follows its own grid.
    follow(form.changed, this, [this] { syncTransfer(); });
    syncTransfer();
}

void ExtendedTarTableTabView::syncTransfer() {
    progressText_->setText(text(model_.progressText));
    cancel_->setEnabled(model_.btnCancelTransferEnabled);
}

// Does by hand what pointGrid() does elsewhere, because here a sync also has to set the row count
// box. The table starts with no rows, and the first syncGrid() gives it rows, items and headings.
InstrumentalErrorTabView::InstrumentalErrorTabView(InstrumentalErrorTab& model,
                                                   TSensorConstForm& form)
    : model_(model), rows_(new QSpinBox), table_(new QTableWidget(0, kPointColumns)) {
    auto* caption = new QLabel(QStringLiteral("Количество строк в таблице"));
    rows_->setObjectName(QStringLiteral("IstrumentalErrorTableRowCount"));
    // Set before valueChanged is connected: a new spin box stands at 0, and raising the minimum to
    // 1 moves it to 1 with a signal that would otherwise tell the model to have one row.
    rows_->setRange(1, InstrumentalErrorTab::kMostRows);
    rows_->installEventFilter(new KeyFilter(
        [this](char key) { return model_.IstrumentalErrorTableRowCountKeyPress(key); }, rows_));
    table_->setObjectName(QStringLiteral("tblInstrumentalError"));
    table_->verticalHeader()->setSectionsMovable(true);
    table_->setItemDelegate(new NumberDelegate(
        [this](char key) { return model_.tblInstrumentalErrorKeyPress(key); }, table_));

    QPushButton* load = button("btnInstrumentalErrorTableLoadFromTXT", "Загрузить из TXT файла");
    QPushButton* save = button("btnInstrumentalErrorTableSaveToTXT", "Сохранить в TXT файл");
    QPushButton* read = button("btnInstrumentalErrorTableReadFromBO", "Прочитать из БО");
    QPushButton* write = button("btnInstrumentalErrorTableWriteToBO", "Записать в БО");
    QPushButton* signature = button("btnInstrumentalErrorTableCheckSign", "Проверка сигнатур");
    bindBlockButtons(BlockKind::Errors, write, read, signature);
    auto* count = new QHBoxLayout;
    count->addWidget(caption);
    count->addWidget(rows_);
    count->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(count);
    left->addWidget(table_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(load);
    right->addWidget(save);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(read);
    bottom->addWidget(write);
    bottom->addWidget(signature);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // valueChanged also fires when the value is set in code, which is why syncGrid() blocks the
    // box. By default it comes with each digit typed too, not just at the end of the entry.
    connect(rows_, &QSpinBox::valueChanged, this,
            [this](int value) { model_.IstrumentalErrorTableRowCountChange(value); });
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        model_.enterCellText(item->column() + 1, item->row() + 1, item->text().toStdString());
    });
    connect(table_->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) { rowDragged(oldVisual, newVisual); });
    connect(load, &QPushButton::clicked, this,
            [this] { model_.btnInstrumentalErrorTableLoadFromTXTClick(); });
    connect(save, &QPushButton::clicked, this,
            [this] { model_.btnInstrumentalErrorTableSaveToTXTClick(); });
    connect(read, &QPushButton::clicked, this,
            [this] { model_.btnInstrumentalErrorTableReadFromBOClick(); });
    connect(write, &QPushButton::clicked, this,
            [this] { model_.btnInstrumentalErrorTableWriteToBOClick(); });
    connect(signature, &QPushButton::clicked, this,
            [this] { model_.btnInstrumentalErrorTableCheckSignClick(); });
    follow(model_.tblInstrumentalError.changed, this, [this] { syncGrid(); });
    // Before the fitting, so that the headings measured there are the model's. No later headings
    // are passed, so the columns are sized for the present ones.
    syncGrid();
    fitPointGrid(*table_, PointColumns{&InstrumentalErrorTab::columnRange,
                                       form.pattern().services().decimalSeparator,
                                       InstrumentalErrorTab::kMostRows});
}

void InstrumentalErrorTabView::syncGrid() {
    syncPointGrid(table_, model_.tblInstrumentalError);
    // Without the blocker the model's own row count would return to it as a change made by the
    // user.
    const QSignalBlocker quiet(rows_);
    rows_->setValue(model_.IstrumentalErrorTableRowCount);
}

// The model moves the row; the header goes back to its own order and shows the model's.
void InstrumentalErrorTabView::rowDragged(int oldVisual, int newVisual) {
    {
        // By now the header has already moved the section. Moving it back would emit sectionMoved
        // and enter this method again, so the header is silenced for that step. As the order is
        // restored each time, a visual position is always the view row itself.
        const QSignalBlocker quiet(table_->verticalHeader());
        table_->verticalHeader()->moveSection(newVisual, oldVisual);
    }
    // Dragging the third row to the top gives oldVisual 2 and newVisual 0, so the model is told 3
    // and 1. The sync after it shows the model's rows even if the move sent no signal.
    model_.tblInstrumentalErrorRowMoved(oldVisual + 1, newVisual + 1);
    syncGrid();
}

// The table's shape is fixed, with kRelays rows and four columns, so the sizes are worked out once
// and the items made once; later syncs only change their texts. The grid should have no more than
// four columns, since designWidths.at() throws beyond that.
RelaySettingsWindow::RelaySettingsWindow(TRelaySettingsForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model),
      table_(new QTableWidget(TRelaySettingsForm::kRelays, 4)) {
    applyDialogStyle(*this, false);
    const StringGrid& grid = model_.RelaySettingsGrid();
    table_->setObjectName(QStringLiteral("RelaySettingsGrid"));
    table_->verticalHeader()->hide();
    QStringList headings;
    for (int column = 0; column < grid.columnCount(); ++column) {
        headings << text(grid.text(column, 0));
    }
    table_->setHorizontalHeaderLabels(headings);
    // Every column as wide as its heading and its widest entry, with room for the drop-down's
    // arrow where one opens, and never narrower than the design's.
    const auto entries = [this](int column) {
        QStringList texts;
        // The first relay's lists stand for those of all the rows when the widths are measured.
        for (const std::string& entry : model_.RelaySettingsGridGetEditorType(column, 1)) {
            texts << text(entry);
        }
        return texts;
    };
    const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const std::array<int, 4> designWidths{48, 90, 380, 120};
    for (int column = 0; column < grid.columnCount(); ++column) {
        QStringList texts = entries(column);
        if (column == 0) {
            // The last relay's number is taken as the widest of its column.
            texts << text(grid.text(0, TRelaySettingsForm::kRelays));
        }
        fitColumn(*table_, column, texts);
        // A column of entries fitted to 82 with an arrow of 17 needs 99 and gets it over a design
        // width of 90, while one that needs 87 keeps its 120. The numbers and columns without
        // entries get no room for an arrow.
        const int room = texts.isEmpty() || column == 0 ? 0 : arrow;
        table_->setColumnWidth(column, std::max(designWidths.at(static_cast<std::size_t>(column)),
                                                table_->columnWidth(column) + room));
    }
    table_->setMinimumWidth(gridWidth(*table_, {}, false));
    // Header, all the relay rows at their default height and the frame on both sides, so that the
    // rows fit without scrolling up and down.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                             TRelaySettingsForm::kRelays *
                                 table_->verticalHeader()->defaultSectionSize() +
                             2 * table_->frameWidth());
    table_->setItemDelegate(new RelayListDelegate(model_, table_));
    // Includes the change of the current cell, so one click or a step with the arrow keys opens
    // the drop-down.
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int row = 0; row < TRelaySettingsForm::kRelays; ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            auto* item = new QTableWidgetItem;
            // Columns before kPurposeColumn can be neither edited nor selected. The others keep
            // the default flags, and the delegate then decides whether an editor opens.
            if (column < TRelaySettingsForm::kPurposeColumn) {
                item->setFlags(Qt::ItemIsEnabled);
            }
            table_->setItem(row, column, item);
        }
    }
    QPushButton* write = button("btnWriteRelaySettings", "Записать");
    QPushButton* read = button("btnReadRelaySettings", "Прочитать");
    QPushButton* signature = button("btnReadSignaturesRelaySettings", "Сигнатура");
    bindBlockButtons(BlockKind::Relays, write, read, signature);
    QPushButton* cancel = button("btnCancel", "Закрыть");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(write);
    buttons->addWidget(read);
    buttons->addWidget(signature);
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    fitWindow(*this, {700, 330});

    connect(write, &QPushButton::clicked, this, [this] { model_.btnWriteRelaySettingsClick(); });
    connect(read, &QPushButton::clicked, this, [this] { model_.btnReadRelaySettingsClick(); });
    connect(signature, &QPushButton::clicked, this,
            [this] { model_.btnReadSignaturesRelaySettingsClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { model_.btnCancelClick(); });
    follow(model_.focusReset, this, [this] { resetFocus(); });
    // No itemChanged is connected in this window: choices reach the model through the delegate,
    // and this signal brings them back to the table.
    follow(model_.gridChanged(), this, [this] { syncGrid(); });
    syncGrid();
}

// Relies on the constructor having made an item for each cell, as item() is used without a test
// for null. Model row 0 holds the headings, so the loop starts at 1 and writes to view row 0.
void RelaySettingsWindow::syncGrid() {
    const StringGrid& grid = model_.RelaySettingsGrid();
    const QSignalBlocker quiet(table_);
    for (int row = 1; row <= TRelaySettingsForm::kRelays; ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            QTableWidgetItem* item = table_->item(row - 1, column);
            item->setText(text(grid.text(column, row)));
            markEdited(*item, grid.edited(column, row));
        }
    }
}

// Moving the current cell commits and closes an open drop-down.
void RelaySettingsWindow::resetFocus() {
    table_->setCurrentCell(0, 0);
}

// Comes only for presses that no child widget has taken, such as those on the bare window around
// the controls. The model is told first; if it answers with focusReset, resetFocus() closes an
// open drop-down before the base class handles the press.
void RelaySettingsWindow::mousePressEvent(QMouseEvent* event) {
    model_.FormClick();
    FormShellDialog::mousePressEvent(event);
}

} // namespace tl7r::app
