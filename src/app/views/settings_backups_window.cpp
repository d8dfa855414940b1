/*
 * Lists the backup copies of the settings file and offers to check, compare, restore or write the
 * selected one. Clicks and selection changes go to the model, and the widgets are redrawn from it
 * whenever it reports a change, so the model alone decides what is shown and which actions are
 * enabled. Since a redraw rebuilds the table and its selection, the table's signals are held back
 * meanwhile, or the redraw would look like a choice by the user.
 */
#include "app/views/settings_backups_window.h"

#include "app/views/follow.h"
#include "app/views/unit_buttons.h"
#include "app/views/view_style.h"
#include "core/protocol/commands.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl7r::app {
namespace {

constexpr int kListWidth = 640;
constexpr int kListHeight = 300;
constexpr int kSummaryLines = 4;

// The order must match the header labels set in the constructor. kColumns is not a column but
// their number, and sizes the table.
enum Column { kTime, kSize, kMatch, kFile, kColumns };

// Leaving out Qt::ItemIsEditable makes the cell read-only while its row can still be selected. The
// caller hands the item to the table, which then owns it.
QTableWidgetItem* cell(const std::string& value, bool bold) {
    auto* item = new QTableWidgetItem(text(value));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

} // namespace

SettingsBackupsWindow::SettingsBackupsWindow(TfrmSettingsBackups& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), summary_(new QLabel(this)),
      list_(new QTableWidget(0, kColumns, this)), check_(button("btnCheck", "Сверить с КРТ", this)),
      compare_(button("btnCompare", "Сравнить…", this)),
      restore_(button("btnRestore", "Восстановить в файл настроек", this)),
      write_(button("btnWriteToUnit", "Записать в КРТ", this)) {
    applyDialogStyle(*this, true);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the folder and the signature's finding from the start: a wrapped label that
    // grows later would push the list under the buttons instead of growing the window.
    summary_->setMinimumHeight(summary_->fontMetrics().lineSpacing() * kSummaryLines);
    // Keeps a short summary at the top of the reserved height; with a line spacing of 16 pixels
    // that is 64, and one line would otherwise float in the middle.
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    list_->setObjectName(QStringLiteral("lstBackups"));
    list_->setHorizontalHeaderLabels({QStringLiteral("Время копии"), QStringLiteral("Размер"),
                                      QStringLiteral("Сверка с КРТ"), QStringLiteral("Файл")});
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows and single selection, the selection handler below finds one row or none.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(kListWidth, kListHeight);

    namesCommand(check_, cmd::CMD88);
    write_->setToolTip(QStringLiteral("CMD86: %1, все %2 страниц")
                           .arg(text(std::string(CommandName(cmd::CMD86))))
                           .arg(layout::kPageCount));
    compare_->setToolTip(QStringLiteral("Сигнатуры блоков и CMD88: %1, затем чтение только "
                                        "отличающихся блоков")
                             .arg(text(std::string(CommandName(cmd::CMD88)))));
    restore_->setToolTip(
        QStringLiteral("Нынешний файл настроек сначала сохраняется в резервную копию"));
    // This button and the close button need no members: syncFromModel() never switches them, so
    // they stay usable when the four actions are disabled.
    QPushButton* refresh = button("btnRefresh", "Обновить", this);
    QPushButton* close = button("btnClose", "Закрыть", this);
    // Enter and Esc both only close: every other button here changes a file or the unit.
    close->setAutoDefault(true);
    close->setDefault(true);
    setCancelButton(close);
    setFirstField(list_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(list_, 1);
    auto* actions = new QHBoxLayout;
    for (QPushButton* action : {check_, compare_, restore_, write_}) {
        actions->addWidget(action);
    }
    actions->addStretch();
    layout->addLayout(actions);
    auto* closing = new QHBoxLayout;
    closing->addWidget(refresh);
    closing->addStretch();
    closing->addWidget(close);
    layout->addLayout(closing);

    // The handlers touch no widget themselves; what a click alters becomes visible through the
    // model's changed signal.
    connect(check_, &QPushButton::clicked, this, [this] { model_.btnCheckClick(); });
    connect(compare_, &QPushButton::clicked, this, [this] { model_.btnCompareClick(); });
    connect(restore_, &QPushButton::clicked, this, [this] { model_.btnRestoreClick(); });
    connect(write_, &QPushButton::clicked, this, [this] { model_.btnWriteToUnitClick(); });
    connect(refresh, &QPushButton::clicked, this, [this] { model_.Refresh(); });
    connect(close, &QPushButton::clicked, this, [this] { model_.btnCloseClick(); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = list_->selectionModel()->selectedRows();
        // -1 stands for no selection, and showRows() reads the model's selectedRow() the same way.
        // The empty test also guards front(), which needs at least one element.
        model_.selectRow(rows.isEmpty() ? -1 : rows.front().row());
    });
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

// Runs once at the end of the constructor and again on every change, so it has to set each state
// in full and not rely on what was shown before.
void SettingsBackupsWindow::syncFromModel() {
    summary_->setText(text(model_.summary()));
    showRows();
    // A check needs a unit address and cannot be started from here while another is running.
    check_->setEnabled(model_.address().has_value() && !model_.checking());
    compare_->setEnabled(model_.canCompare());
    restore_->setEnabled(model_.canRestore());
    write_->setEnabled(model_.canWriteToUnit());
}

void SettingsBackupsWindow::showRows() {
    // Holds until the function returns, so it covers the selection calls at the end too. Without
    // it itemSelectionChanged would call selectRow() on the model in the middle of the rebuild,
    // possibly with -1, and lose the user's choice.
    const QSignalBlocker quiet(list_);
    const auto& rows = model_.rows();
    // Going from five copies to three removes the last two rows with their items. The rows that
    // stay get new items below, and setItem() deletes the ones it replaces, so no bold font is
    // left over from a former current row.
    list_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const int at = static_cast<int>(i);
        list_->setItem(at, kTime, cell(row.time, row.current));
        list_->setItem(at, kSize, cell(row.size, row.current));
        list_->setItem(at, kMatch, cell(row.matchText, row.current));
        list_->setItem(at, kFile, cell(row.file, row.current));
    }
    // Measured only now, because the widths depend on the texts just set; the last column still
    // stretches to the edge.
    list_->resizeColumnsToContents();
    // The selection is put back last, since a row can be selected only once the table has it.
    if (model_.selectedRow() >= 0) {
        list_->selectRow(model_.selectedRow());
    } else {
        list_->clearSelection();
    }
}

} // namespace tl7r::app
