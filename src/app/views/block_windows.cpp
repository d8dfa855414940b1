/*
 * Builds the Qt windows that edit the unit's blocks and ties each to a form model of the core.
 * Constructors create the widgets and pass clicks and edits to the model's handlers; all but the
 * minimum window also follow the model's change notice and redraw from it. Control thus runs from
 * widget to model and back, and a redraw blocks the signals of the input widgets it sets, or it
 * would count as a new edit. The factories at the end create the windows under a parent and hand
 * back only their models, which the application object holds.
 */
#include "app/views/block_windows.h"

#include "app/views/follow.h"
#include "app/views/grid_fit.h"
#include "app/views/number_editing.h"
#include "app/views/table_windows.h"
#include "app/views/unit_buttons.h"
#include "app/views/view_style.h"
#include "core/shell/configurator_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace tl7r::app {
namespace {

namespace cc = channel_constants;

} // namespace

// Check box i takes its caption and object name from common_block::kOptions[i] and its state from
// the model's option i. The loop runs to options_.size(), so kOptions must hold at least that many
// entries in the model's order.
ConstBOWindow::ConstBOWindow(TConstBOForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model) {
    applyDialogStyle(*this, false);
    auto* layout = new QVBoxLayout(this);
    // The layout keeps the window at its size hint: it grows with the captions and font, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* group = new QGroupBox(QStringLiteral("Режим работы КРТ"));
    auto* inGroup = new QVBoxLayout(group);
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const auto& option = common_block::kOptions[i];
        options_[i] = new QCheckBox(QString::fromUtf8(option.caption));
        options_[i]->setObjectName(QString::fromUtf8(option.name));
        inGroup->addWidget(options_[i]);
        // The index is captured by value, since the loop variable is gone by the time a box is
        // toggled.
        connect(options_[i], &QCheckBox::toggled, this,
                [this, i](bool on) { model_.setChecked(i, on); });
    }
    QPushButton* write = button("btnWriteCommonSettings", "Записать");
    QPushButton* read = button("btnReadCommonSettings", "Прочитать");
    QPushButton* signature = button("btnCheckSignaturesCommonSettings", "Сигнатура");
    bindBlockButtons(BlockKind::Common, write, read, signature);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(write);
    buttons->addWidget(read);
    buttons->addWidget(signature);
    inGroup->addLayout(buttons);
    layout->addWidget(group);
    QPushButton* close = button("btnCloseWindow", "Закрыть");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(write, &QPushButton::clicked, this, [this] { model_.btnWriteCommonSettingsClick(); });
    connect(read, &QPushButton::clicked, this, [this] { model_.btnReadCommonSettingsClick(); });
    connect(signature, &QPushButton::clicked, this,
            [this] { model_.btnCheckSignaturesCommonSettingsClick(); });
    connect(close, &QPushButton::clicked, this, [this] { model_.btnCloseWindowClick(); });
    follow(model_.changed, this, [this] { syncFromModel(); });
    // Fills the boxes with what the model already holds, without waiting for its first change.
    syncFromModel();
}

void ConstBOWindow::syncFromModel() {
    for (std::size_t i = 0; i < options_.size(); ++i) {
        // setChecked emits toggled whenever the state flips. Unblocked, the redraw would call
        // setChecked on the model while its state is still being copied.
        const QSignalBlocker quiet(options_[i]);
        options_[i]->setChecked(model_.checked(i));
        markEdited(*options_[i], model_.edited(i));
    }
}

// Three tabs under one channel selector, with a progress line below. The window redraws in two
// parts: syncFrame for the selector, action text and bar, syncGrid for one table of constants. The
// other two tabs are views of their own, given both their sub-model and this form's model.
SensorConstWindow::SensorConstWindow(TSensorConstForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), channel_(new QComboBox), action_(new QLabel),
      progress_(new QProgressBar) {
    applyDialogStyle(*this, false);
    auto* layout = new QVBoxLayout(this);
    channel_->setObjectName(QStringLiteral("cbChannelSelector"));
    // The items are added once, here, and syncFrame later sets only the index, so the list must
    // keep the order that the model's channelIndex counts in.
    for (const std::string& item : model_.channelItems()) {
        channel_->addItem(text(item));
    }
    auto* top = new QHBoxLayout;
    top->addWidget(channel_);
    top->addStretch();
    layout->addLayout(top);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl"));
    // Captions are picked by position, so the tabs must be added in the order of kTabCaptions.
    tabs->addTab(sensorTab(), QString::fromUtf8(TSensorConstForm::kTabCaptions[0]));
    tabs->addTab(new InstrumentalErrorTabView(model_.instrumentalErrors(), model_),
                 QString::fromUtf8(TSensorConstForm::kTabCaptions[1]));
    tabs->addTab(new ExtendedTarTableTabView(model_.extendedTable(), model_),
                 QString::fromUtf8(TSensorConstForm::kTabCaptions[2]));
    layout->addWidget(tabs);

    action_->setObjectName(QStringLiteral("ActionName"));
    progress_->setObjectName(QStringLiteral("TarTabProgress"));
    // QProgressBar ignores a value outside its range, so TarTabProgress shows only while it lies
    // between 0 and kTableTransferSteps.
    progress_->setRange(0, TSensorConstForm::kTableTransferSteps);
    QPushButton* close = button("btnClose", "Закрыть");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(action_);
    bottom->addWidget(progress_, 1);
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // Never less than the design size, and as wide as the widest tab needs.
    const int designWidth =
        TSensorConstForm::kCaptionColumnWidth + TSensorConstForm::kValueColumnWidth + 38;
    // Asked after the tabs and the bottom row are in the layout, or their needs would be missed. A
    // hint 600 high opens the window 600 high; a hint of 500 leaves it at 551.
    const QSize needs = minimumSizeHint();
    resize(std::max(designWidth, needs.width()), std::max(551, needs.height()));

    // activated comes only from the user's choice, not from setCurrentIndex. It also comes when
    // the current item is picked again, so the handler may be given the index the model already
    // has.
    connect(channel_, &QComboBox::activated, this,
            [this](int index) { model_.cbChannelSelectorChange(index); });
    connect(close, &QPushButton::clicked, this, [this] { model_.btnCloseClick(); });
    follow(model_.changed, this, [this] { syncFrame(); });
    syncFrame();
}

// Stacks a bold heading and a table for each grid, with the block's buttons below the scroll area.
// The loop index is cast to cc::Grid, so the enum must run from 0 without gaps and kGridHeadings
// must follow its order.
QWidget* SensorConstWindow::sensorTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* grids = new QVBoxLayout(content);
    for (std::size_t i = 0; i < cc::kGridCount; ++i) {
        auto* heading = new QLabel(QString::fromUtf8(TSensorConstForm::kGridHeadings[i]));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        grids->addWidget(heading);
        grids->addWidget(gridView(static_cast<cc::Grid>(i)));
    }
    grids->addStretch();
    scroll->setWidget(content);
    // A scroll area asks for no width of its own: it takes the grids' width, so no value is
    // cut and the grids scroll only up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured once all grids have their column widths. Contents 400 wide with a frame of 1 and a
    // scroll bar of 16 give 400 + 2 + 16 = 418.
    scroll->setMinimumWidth(content->minimumSizeHint().width() + 2 * scroll->frameWidth() +
                            style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    layout->addWidget(scroll);

    QPushButton* write = button("btnWriteConst", "Запись");
    QPushButton* read = button("btnReadConst", "Чтение");
    QPushButton* signature = button("btnCheckSignatures", "Сигнатура");
    bindBlockButtons(BlockKind::Sensor, write, read, signature);
    QPushButton* minimum = button("btnSetMinWlag", "Настройка минимума");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(write);
    buttons->addWidget(read);
    buttons->addWidget(signature);
    buttons->addStretch();
    buttons->addWidget(minimum);
    layout->addLayout(buttons);
    connect(write, &QPushButton::clicked, this, [this] { model_.btnWriteConstClick(); });
    connect(read, &QPushButton::clicked, this, [this] { model_.btnReadConstClick(); });
    connect(signature, &QPushButton::clicked, this, [this] { model_.btnCheckSignaturesClick(); });
    connect(minimum, &QPushButton::clicked, this, [this] { model_.btnSetMinWlagClick(); });
    return page;
}

// Builds the table of one grid: captions in column 0, values in column 1. The value cells stay
// empty until syncGrid fills them at the end. Rows are created once from the model's row count,
// which must not grow later, since syncGrid expects an item in each row.
QTableWidget* SensorConstWindow::gridView(cc::Grid which) {
    const StringGrid& grid = model_.grid(which);
    auto* table = new QTableWidget(grid.rowCount(), 2);
    const auto index = static_cast<std::size_t>(which);
    // Stored before the first syncGrid below, which finds the table through grids_.
    grids_[index] = table;
    table->setObjectName(QString::fromUtf8(TSensorConstForm::kGridNames[index]));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, the table has to show all its rows at once, and the scroll area
    // around the grids does the scrolling. Ten rows of 30 pixels give 304.
    table->setFixedHeight(table->verticalHeader()->defaultSectionSize() * grid.rowCount() + 4);
    table->setItemDelegateForColumn(
        1,
        new NumberDelegate([this](char key) { return model_.tblNetSettingsKeyPress(key); }, table));
    for (int row = 0; row < grid.rowCount(); ++row) {
        auto* caption = new QTableWidgetItem(text(grid.text(0, row)));
        // With only the enabled flag, a caption is drawn as normal but can be neither selected nor
        // edited.
        caption->setFlags(Qt::ItemIsEnabled);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        table->setItem(row, 0, caption);
        auto* value = new QTableWidgetItem;
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 1, value);
    }
    // Both columns as wide as their widest text may be, so a value is never cut ("700" for
    // 7000) and the captions read whole whatever the font.
    table->resizeColumnToContents(0);
    // The value column cannot be sized from its contents, which are still empty here and change
    // later. Its width comes from the ranges of the fields that kFields places in this grid.
    QStringList widest;
    for (std::size_t field = 0; field < cc::kFieldCount; ++field) {
        if (cc::kFields[field].grid == which) {
            widest << widestNumbers(cc::TypedRange(field),
                                    model_.pattern().services().decimalSeparator);
        }
    }
    // The model's width is the lower bound: 120 there against 150 for the captions gives 150.
    table->setColumnWidth(0, std::max(grid.columnWidth(0), table->columnWidth(0)));
    table->setColumnWidth(1, std::max(grid.columnWidth(1), cellWidth(table->font(), widest)));
    // Needs both column widths set. sensorTab then gets this minimum through the size hint of the
    // scroll contents.
    table->setMinimumWidth(gridWidth(*table, {}, false));
    // Connected after the cells are made, so building the table cannot reach the handler. Later
    // redraws are kept out by the blocker in syncGrid.
    connect(table, &QTableWidget::itemChanged, this, [this, which](QTableWidgetItem* item) {
        if (item->column() != 1) {
            return;
        }
        bool accepted = false;
        // Finds the field by grid and row. A row that no field claims enters nothing and leaves
        // accepted false.
        for (std::size_t field = 0; field < cc::kFieldCount; ++field) {
            if (cc::kFields[field].grid == which && cc::kFields[field].row == item->row()) {
                accepted = model_.enterValueText(field, item->text().toStdString());
            }
        }
        // Only the extended grid has this second step, and only after the model has accepted the
        // value; 1 is the value column.
        if (accepted && which == cc::Grid::Extended) {
            model_.tblExtendedConstTableEditCellDone(1, item->row());
        }
    });
    follow(model_.grid(which).changed, table, [this, which] { syncGrid(which); });
    syncGrid(which);
    return table;
}

// Copies the value texts first, then marks the edited fields. It relies on gridView having stored
// the table and made an item for each row of column 1.
void SensorConstWindow::syncGrid(cc::Grid which) {
    QTableWidget* table = grids_.at(static_cast<std::size_t>(which));
    const StringGrid& grid = model_.grid(which);
    // Both the new text and a changed look of an item can raise itemChanged, which would send the
    // redrawn values back through enterValueText.
    const QSignalBlocker quiet(table);
    for (int row = 0; row < grid.rowCount(); ++row) {
        table->item(row, 1)->setText(text(grid.text(1, row)));
    }
    for (std::size_t field = 0; field < cc::kFieldCount; ++field) {
        if (cc::kFields[field].grid == which) {
            markEdited(*table->item(cc::kFields[field].row, 1), model_.edited(field));
        }
    }
}

// The action text and the bar share one visibility flag, so they appear and vanish together.
void SensorConstWindow::syncFrame() {
    const QSignalBlocker quiet(channel_);
    channel_->setCurrentIndex(model_.channelIndex());
    action_->setText(text(model_.ActionName));
    action_->setVisible(model_.actionVisible);
    progress_->setValue(model_.TarTabProgress);
    progress_->setVisible(model_.actionVisible);
}

// Shows the computer's clock and the unit's clock side by side. Both labels are only written from
// the model; the check box is the one widget here whose state goes back to it.
SetDateTimeWindow::SetDateTimeWindow(TSetDateTimeForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), pcTime_(new QLabel),
      polling_(new QCheckBox(QStringLiteral("Текущие дата и время в БО"))), unitTime_(new QLabel) {
    applyDialogStyle(*this, false);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* pcCaption = new QLabel(QStringLiteral("Текущие дата и время (ПЭВМ)"));
    pcCaption->setObjectName(QStringLiteral("Label1"));
    pcTime_->setObjectName(QStringLiteral("lblPCTime"));
    polling_->setObjectName(QStringLiteral("CheckTimeBO"));
    unitTime_->setObjectName(QStringLiteral("TimeBO"));
    // The unit's clock is shown with all its digits, whatever it holds; the window keeps the
    // room for the widest so it does not jump from one answer to the next.
    unitTime_->setMinimumWidth(
        unitTime_->fontMetrics().horizontalAdvance(QStringLiteral("255.255.2255  255:255:255")));
    layout->addWidget(pcCaption);
    layout->addWidget(pcTime_);
    layout->addWidget(polling_);
    layout->addWidget(unitTime_);
    QPushButton* read = button("GetTimeBO", "Прочитать настройки");
    QPushButton* set = button("SetDateTime", "Синхронизировать");
    namesCommand(read, cmd::CMD78);
    namesCommand(set, cmd::CMD77);
    QPushButton* close = button("CloseBtn", "Закрыть");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(set);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(polling_, &QCheckBox::toggled, this, [this](bool on) { model_.setCheckTimeBO(on); });
    connect(read, &QPushButton::clicked, this, [this] { model_.GetTimeBOClick(); });
    connect(set, &QPushButton::clicked, this, [this] { model_.SetDateTimeClick(); });
    connect(close, &QPushButton::clicked, this, [this] { model_.CloseBtnClick(); });
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

void SetDateTimeWindow::syncFromModel() {
    pcTime_->setText(text(model_.lblPCTime));
    unitTime_->setText(text(model_.TimeBO));
    // The labels above need no blocker, as nothing here listens to them. The check box does:
    // setChecked would otherwise reach setCheckTimeBO through toggled.
    const QSignalBlocker quiet(polling_);
    polling_->setChecked(model_.CheckTimeBO);
}

// Takes the humidity measured in the laboratory and passes it to the model. The field is filled
// from txtLabWlag once, here; from then on this code moves text only from the field to the model.
MinimumAutoSetWindow::MinimumAutoSetWindow(TfrmMinimunAutoSet& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), humidity_(new QLineEdit) {
    applyDialogStyle(*this, true);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Укажите влажность продукта, полученную лабораторным "
                                           "методом, дискретность величны 0.01%"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    humidity_->setObjectName(QStringLiteral("txtLabWlag"));
    humidity_->setText(text(model_.txtLabWlag));
    humidity_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the widest humidity the unit takes, 100.00, with a sign typed in front.
    humidity_->setMinimumWidth(cellWidth(
        humidity_->font(), widestNumbers(NumberRange{-10000, 10000, 2}, model_.separator())));
    humidity_->installEventFilter(
        new KeyFilter([this](char key) { return model_.txtLabWlagKeyPress(key); }, humidity_));
    QPushButton* send = button("btnSend98", "Записать");
    namesCommand(send, cmd::CMD98);
    QPushButton* close = button("btnClose", "Закрыть");
    auto* row = new QHBoxLayout;
    row->addWidget(humidity_);
    row->addWidget(send);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    // The hint wraps: the design size would cut its last line ("0.01%") under a larger font.
    const int width = std::max(307, minimumSizeHint().width());
    // The hint wraps, so the height depends on the width and is asked for the width just chosen.
    // At 307 wide, a layout needing 96 opens 96 high, one needing 70 opens 82 high.
    resize(width, std::max(82, layout->totalHeightForWidth(width)));

    // textEdited comes for the user's changes, not for setText. Each one is stored at once, so the
    // send handler finds the current text in txtLabWlag.
    connect(humidity_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.txtLabWlag = typed.toStdString(); });
    connect(send, &QPushButton::clicked, this, [this] { model_.btnSend98Click(); });
    connect(close, &QPushButton::clicked, this, [this] { model_.btnCloseClick(); });
}

// Creates the window of one editor and returns its model, not the window, whose pointer is left to
// parent. The window keeps a reference to the form, so the form must already exist in app and
// outlive the window.
FormModel& CreateEditorView(BlockEditor editor, ConfiguratorApp& app, QWidget* parent) {
    switch (editor) {
    case BlockEditor::CommonSettings:
        new ConstBOWindow(*app.ConstBOForm, parent);
        return *app.ConstBOForm;
    case BlockEditor::SensorConstants:
        new SensorConstWindow(*app.SensorConstForm, parent);
        return *app.SensorConstForm;
    case BlockEditor::RelaySettings:
        new RelaySettingsWindow(*app.RelaySettingsForm, parent);
        return *app.RelaySettingsForm;
    case BlockEditor::Tables:
        new TarTabWindow(*app.TarTabForm, parent);
        return *app.TarTabForm;
    }
    // Reached only by a value that matches no case. The switch has no default label, so a compiler
    // can warn when a new editor is added without a window.
    throw std::logic_error("block editor");
}

// Returns the models in the order of kBlockEditors, followed by the date and minimum forms. The
// pointers are borrowed from app and are valid only as long as it keeps the forms. Each call
// creates a new set of windows.
std::vector<FormModel*> CreateBlockViews(ConfiguratorApp& app, QWidget* parent) {
    std::vector<FormModel*> models;
    for (const BlockEditorEntry& entry : kBlockEditors) {
        models.push_back(&CreateEditorView(entry.editor, app, parent));
    }
    new SetDateTimeWindow(*app.SetDateTimeForm, parent);
    new MinimumAutoSetWindow(*app.frmMinimunAutoSet, parent);
    models.push_back(app.SetDateTimeForm.get());
    models.push_back(app.frmMinimunAutoSet.get());
    return models;
}

} // namespace tl7r::app
