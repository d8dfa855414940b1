/*
 * Shows live traffic of an RS line in two lists, one for bytes and one for frames, with an
 * optional log below. Nothing is copied from the core model: the list models keep row counts and
 * fetch a text when a view asks for it. New entries only start a timer, and its timeout brings the
 * lists and the log up to date in one go, while a clear does so at once. Changes of the model's
 * fields and button caption take a separate path, and button clicks go straight back to the model.
 */
#include "app/views/line_monitor_window.h"

#include "app/views/follow.h"
#include "app/views/line_log_view.h"
#include "app/views/uniform_rows_view.h"
#include "app/views/view_style.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace tl7r::app {
namespace {

constexpr int kWidth = 907;
constexpr int kHeight = 223;
// With the log below the lists.
constexpr int kLogWidth = 1100;
constexpr int kLogHeight = 600;
// Often enough to look live, seldom enough that a fast line costs few repaints.
constexpr int kBatchMs = 100;

// The frames keep their CR LF; a list row shows the text without it.
QString withoutLineEnd(std::string text) {
    // The emptiness test must come first, as back() on an empty string is undefined. "A5\r\n"
    // gives "A5"; a text of line ends alone gives an empty row.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return QString::fromStdString(text);
}

// The list is made without a parent; the grid layout it is later added to makes it a child of the
// window.
UniformRowsView* entryList(MonitorEntries* entries, const char* name) {
    auto* list = new UniformRowsView;
    list->setObjectName(QString::fromUtf8(name));
    list->setModel(entries);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

} // namespace

// count tells how many entries are held now, dropped how many went before them, and entry takes an
// index among those held. All three are called long after construction, so what they capture must
// outlive this object.
MonitorEntries::MonitorEntries(std::function<std::size_t()> count,
                               std::function<std::size_t()> dropped,
                               std::function<std::string(std::size_t)> entry, QObject* parent)
    : RollingRows(parent), count_(std::move(count)), dropped_(std::move(dropped)),
      entry_(std::move(entry)) {}

int MonitorEntries::rowCount(const QModelIndex& parent) const {
    // Answers with the rows already announced to the views, not count_(): a number that grew
    // without beginInsertRows would put the views out of step.
    return parent.isValid() ? 0 : shownRows();
}

QVariant MonitorEntries::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shownRows()) {
        return {};
    }
    // Until the next refresh a row keeps the entry it was given, though the model may have
    // let it go and moved the others up meanwhile.
    const std::size_t entry = static_cast<std::size_t>(index.row()) + droppedSeen();
    const std::size_t dropped = dropped_();
    // With 100 dropped at the last refresh, row 5 is entry 105. If 103 have gone by now, it is
    // read at index 2; if 110 have, the row is blank. Testing entry < dropped first keeps the
    // unsigned subtraction from wrapping.
    if (entry < dropped || entry - dropped >= count_()) {
        return {};
    }
    return withoutLineEnd(entry_(entry - dropped));
}

void MonitorEntries::refresh() {
    // Ten rows with none dropped, then ten held after four dropped: the top four rows are removed
    // and four are added at the end.
    followRows(static_cast<int>(count_()), dropped_());
}

// The lists are built from bytes_ and frames_, so those two must stay declared before them in the
// class.
LineMonitorWindow::LineMonitorWindow(TDataRSForm& model, QWidget* parent, LineLogPane* log)
    : FormShellDialog(model, parent), model_(model),
      bytes_(new MonitorEntries([&model] { return model.byteEntryCount(); },
                                [&model] { return model.byteEntriesDropped(); },
                                [&model](std::size_t i) { return model.byteEntry(i); }, this)),
      frames_(new MonitorEntries([&model] { return model.frameEntryCount(); },
                                 [&model] { return model.frameEntriesDropped(); },
                                 [&model](std::size_t i) { return model.frameEntry(i); }, this)),
      byteList_(entryList(bytes_, "LineRSMemo")), frameList_(entryList(frames_, "DataRS")),
      address_(new QLineEdit), command_(new QLineEdit), startStop_(new QPushButton) {
    applyDialogStyle(*this, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(kWidth, kHeight);

    address_->setObjectName(QStringLiteral("AdrBO"));
    command_->setObjectName(QStringLiteral("MsgNum"));
    startStop_->setObjectName(QStringLiteral("RSDataReciv"));
    auto* clear = new QPushButton(QStringLiteral("Очистить"));
    clear->setObjectName(QStringLiteral("ClearButton"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Линия RS")), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Принятые посылки")), 0, 1);
    layout->addWidget(byteList_, 1, 0, 5, 1);
    layout->addWidget(frameList_, 1, 1, 5, 1);
    layout->addWidget(new QLabel(QStringLiteral("Адрес БО")), 1, 2);
    layout->addWidget(address_, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("CMD")), 2, 2);
    layout->addWidget(command_, 2, 3);
    layout->addWidget(clear, 3, 2, 1, 2);
    layout->addWidget(startStop_, 4, 2, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 5);
    if (log != nullptr) {
        log_ = new LineLogPanel(*log, this);
        layout->addWidget(log_, 6, 0, 1, 4);
        // Rows 1 to 5 weigh 5 together against 3 here, so the log gets about three eighths of the
        // spare height.
        layout->setRowStretch(6, 3);
        for (int row = 1; row <= 5; ++row) {
            layout->setRowStretch(row, 1);
        }
        resize(kLogWidth, kLogHeight);
        follow(log->rowsAdded(), this, [this] {
            // A running timer is left alone: starting it again would put the timeout off, and
            // steady traffic could hold back the repaint for good.
            if (!batch_.isActive()) {
                batch_.start();
            }
        });
    }

    connect(clear, &QPushButton::clicked, this, [this] { model_.ClearButtonClick(); });
    connect(startStop_, &QPushButton::clicked, this, [this] { model_.RSDataRecivClick(); });

    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, [this] { appendBatch(); });
    follow(model_.entriesAdded, this, [this] {
        if (!batch_.isActive()) {
            batch_.start();
        }
    });
    // A clear is recognised only by a smaller count or dropped total. Were this to wait for the
    // timer, a list refilled meanwhile could pass for one that had merely grown.
    follow(model_.entriesCleared, this, [this] { appendBatch(); });
    follow(model_.changed, this, [this] { syncFields(); });
    syncFields();
}

void LineMonitorWindow::appendBatch() {
    for (auto [entries, list] : {std::pair{bytes_, byteList_}, std::pair{frames_, frameList_}}) {
        entries->refresh();
        // Must follow refresh(), since the newest row does not exist for the view before it.
        list->scrollToBottom();
    }
    if (log_ != nullptr) {
        log_->refresh();
    }
}

void LineMonitorWindow::syncFields() {
    startStop_->setText(QString::fromStdString(model_.RSDataRecivCaption()));
    // Every frame sets the two fields, as a rule to what they show already; a line edit
    // given its own text again lays it out and repaints.
    for (auto [field, value] :
         {std::pair{address_, &model_.AdrBO()}, std::pair{command_, &model_.MsgNum()}}) {
        const QString text = QString::fromStdString(*value);
        if (field->text() != text) {
            field->setText(text);
        }
    }
}

} // namespace tl7r::app
