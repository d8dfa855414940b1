/*
 * Presents the line log as a table with direction and command filters, pause, copy and save. The
 * pane holds the filtered rows; the table model maps view rows onto them and makes cell texts on
 * demand, and the panel turns clicks into calls on the pane, refreshing afterwards where the shown
 * rows may change. Between refreshes the pane may drop old rows, so a view row number has to go
 * through paneRow before it is used on the pane.
 */
#include "app/views/line_log_view.h"

#include "app/views/uniform_rows_view.h"
#include "core/protocol/command_names.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tl7r::app {
namespace {

QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Both ends are included when the command filter is filled.
constexpr int kFirstCommand = 50;
constexpr int kLastCommand = 98;

} // namespace

// Starting from the pane's present reset count keeps resets made before the model existed from
// forcing a rebuild on the first refresh.
LineLogTableModel::LineLogTableModel(LineLogPane& pane, QObject* parent)
    : RollingRows(parent), pane_(pane), resetsSeen_(pane.resets()) {}

int LineLogTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows();
}

int LineLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Shifts a view row up by the number of rows the pane has dropped since the last refresh. With 3
// dropped, view row 5 is pane row 2, while view rows 0 to 2 have no frame left and give nullopt.
std::optional<std::size_t> LineLogTableModel::paneRow(int row) const {
    // Until the next refresh a row keeps its frame, though the pane may have let rows go
    // at its top meanwhile.
    const std::size_t gone = pane_.rowsDropped() - droppedSeen();
    const auto shown = static_cast<std::size_t>(row);
    // The order matters: shown < gone is tested before the subtraction, which is unsigned and
    // would otherwise wrap to a huge number.
    if (row < 0 || row >= shownRows() || shown < gone || shown - gone >= pane_.rowCount()) {
        return std::nullopt;
    }
    return shown - gone;
}

// The pointer leads to the single cached row, so it holds only until the next call that loads
// another row; null means the frame is gone.
const LineLogRow* LineLogTableModel::rowAt(int row) const {
    const std::optional<std::size_t> shown = paneRow(row);
    if (!shown) {
        return nullptr;
    }
    const std::size_t index = pane_.logIndex(*shown);
    // The index alone doesn't identify a frame: once the log drops rows, the same index can stand
    // for a later one, so the drop count is part of the key.
    if (!cachedIndex_ || *cachedIndex_ != index || cachedDropped_ != pane_.log().dropped()) {
        cached_ = pane_.log().row(index);
        cachedIndex_ = index;
        cachedDropped_ = pane_.log().dropped();
    }
    return &cached_;
}

QVariant LineLogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ForegroundRole)) {
        return {};
    }
    const LineLogRow* row = rowAt(index.row());
    if (row == nullptr) {
        return {};
    }
    if (role == Qt::ForegroundRole) {
        // A bad status outranks direction, so a damaged echo is red, not gray. Received frames
        // with status Ok return no colour and keep the view's own.
        if (row->status != FrameStatus::Ok) {
            return QColor(Qt::red);
        }
        if (row->direction == LineDirection::Echo) {
            return QColor(Qt::gray);
        }
        return row->direction == LineDirection::Sent ? QColor(Qt::darkBlue) : QVariant();
    }
    switch (index.column()) {
    case Time:
        return qText(LineTimeText(row->timeMs));
    case Direction:
        return qText(LineDirectionText(row->direction));
    case Address:
        // A negative address, command or length marks a value the row doesn't have; its cell stays
        // empty instead of showing -1.
        return row->address >= 0 ? QVariant(row->address) : QVariant();
    case Command:
        return row->command >= 0 ? qText(CommandTitle(static_cast<std::uint8_t>(row->command)))
                                 : QVariant();
    case Length:
        return row->dataLength >= 0 ? QVariant(row->dataLength) : QVariant();
    case Frame:
        return qText(row->text);
    case Status:
        return qText(FrameStatusText(row->status));
    default:
        return {};
    }
}

QVariant LineLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // Titles stand in the order of the Column enum. A column added there without a title here
    // still compiles and gets an empty heading.
    static const char* const kTitles[ColumnCount] = {
        "Время", "Направление", "Адрес", "Команда", "Данные, байт", "Посылка", "Состояние"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

void LineLogTableModel::refresh() {
    // Catching up comes first, since the row count, drop count and reset count read below all have
    // to describe the same state of the pane.
    pane_.catchUp();
    cachedIndex_.reset();
    const auto count = static_cast<int>(pane_.rowCount());
    // A changed reset count means the old rows can't be carried over, so the model is rebuilt;
    // otherwise followRows applies only the difference.
    if (pane_.resets() != resetsSeen_) {
        resetsSeen_ = pane_.resets();
        resetRows(count, pane_.rowsDropped());
        return;
    }
    followRows(count, pane_.rowsDropped());
}

LineLogPanel::LineLogPanel(LineLogPane& pane, QWidget* parent)
    : QWidget(parent), pane_(pane), model_(new LineLogTableModel(pane, this)),
      table_(new UniformRowsView), direction_(new QComboBox), command_(new QComboBox),
      pause_(new QPushButton(QStringLiteral("Пауза"))), waiting_(new QLabel) {
    table_->setObjectName(QStringLiteral("LineLog"));
    table_->showHeader();
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTextElideMode(Qt::ElideRight);
    // Rows of one height in a view that keeps nothing per row keep 100,000 rows as quick
    // as 100.
    table_->setRowHeight(table_->fontMetrics().height() + 4);
    QHeaderView* header = table_->header();
    // Only the Frame column takes up spare width. The others are sized in digit widths, so they
    // scale with the font: at 7 pixels a digit, Time gets 98.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(LineLogTableModel::Frame, QHeaderView::Stretch);
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(LineLogTableModel::Time, digit * 14);
    header->resizeSection(LineLogTableModel::Direction, digit * 13);
    header->resizeSection(LineLogTableModel::Address, digit * 6);
    header->resizeSection(LineLogTableModel::Command, digit * 30);
    header->resizeSection(LineLogTableModel::Length, digit * 12);
    header->resizeSection(LineLogTableModel::Status, digit * 20);

    direction_->setObjectName(QStringLiteral("LogDirection"));
    // The item's index is cast straight to DirectionFilter below, so the order here must match
    // that enum.
    direction_->addItem(QStringLiteral("Все направления"));
    direction_->addItem(QStringLiteral("→ Передано"));
    direction_->addItem(QStringLiteral("← Принято"));
    command_->setObjectName(QStringLiteral("LogCommand"));
    // Numbers without a name are skipped, so an item's index says nothing about its command. The
    // number travels as item data, with -1 for no filter.
    command_->addItem(QStringLiteral("Все команды"), -1);
    for (int number = kFirstCommand; number <= kLastCommand; ++number) {
        if (!CommandName(static_cast<std::uint8_t>(number)).empty()) {
            command_->addItem(qText(CommandTitle(static_cast<std::uint8_t>(number))), number);
        }
    }
    pause_->setObjectName(QStringLiteral("LogPause"));
    pause_->setCheckable(true);
    waiting_->setObjectName(QStringLiteral("LogWaiting"));
    auto* copy = new QPushButton(QStringLiteral("Копировать"));
    copy->setObjectName(QStringLiteral("LogCopy"));
    auto* save = new QPushButton(QStringLiteral("Сохранить журнал…"));
    save->setObjectName(QStringLiteral("LogSave"));

    auto* copyAction = new QAction(QStringLiteral("Копировать"), table_);
    copyAction->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table itself has the focus, leaving Copy in other fields
    // of the window alone.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copyAction);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Журнал посылок")));
    controls->addWidget(direction_);
    controls->addWidget(command_);
    controls->addWidget(pause_);
    controls->addWidget(waiting_);
    controls->addStretch(1);
    controls->addWidget(copy);
    controls->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addWidget(table_, 1);

    // Connected after the combo boxes are filled: the first item added changes the current index
    // from -1 to 0 and would otherwise call refresh on a half-built panel.
    connect(direction_, &QComboBox::currentIndexChanged, this, [this](int index) {
        pane_.setDirectionFilter(static_cast<LineLogPane::DirectionFilter>(index));
        refresh();
    });
    connect(command_, &QComboBox::currentIndexChanged, this, [this](int) {
        const int number = command_->currentData().toInt();
        pane_.setCommandFilter(
            number < 0 ? std::nullopt
                       : std::optional<std::uint8_t>(static_cast<std::uint8_t>(number)));
        refresh();
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        pane_.setPaused(paused);
        // Refreshing at once updates the rows and the waiting count without waiting for the
        // window's timer.
        refresh();
    });
    connect(copy, &QPushButton::clicked, this, [this] { copySelection(); });
    connect(copyAction, &QAction::triggered, this, [this] { copySelection(); });
    connect(save, &QPushButton::clicked, this, [this] { pane_.SaveLogClick(); });
    syncPauseState();
}

void LineLogPanel::refresh() {
    QScrollBar* bar = table_->verticalScrollBar();
    // Live at the bottom follows the newest row; scrolled up to read, it stays put.
    const bool atBottom = bar->value() >= bar->maximum();
    model_->refresh();
    if (atBottom && !pane_.paused()) {
        table_->scrollToBottom();
    }
    syncPauseState();
}

void LineLogPanel::syncPauseState() {
    const std::size_t waiting = pane_.waiting();
    waiting_->setText(pane_.paused() ? QStringLiteral("новых: %1").arg(waiting) : QString());
}

// Copies the selected frames in log order. The selection model may list rows in the order they
// were picked, hence the sort; rows the pane has already dropped are left out.
void LineLogPanel::copySelection() {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        if (const auto row = model_->paneRow(index.row())) {
            rows.push_back(*row);
        }
    }
    std::sort(rows.begin(), rows.end());
    // With nothing left to copy, the clipboard keeps what it held.
    if (rows.empty()) {
        return;
    }
    QApplication::clipboard()->setText(qText(pane_.copyText(rows)));
}

} // namespace tl7r::app
