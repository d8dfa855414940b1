/*
 * Lists the differing regions as a two-level tree, with a check box on each region and its field
 * lines beneath, and passes checks and button clicks to the model. A top-level item's position is
 * the index of its region in the model's rows, and both directions rely on that. Each change of
 * the model runs syncFromModel, which rebuilds the tree only if showsModelRows finds it out of
 * date and then sets the check boxes anew.
 */
#include "app/views/image_diff_window.h"

#include "app/views/follow.h"
#include "app/views/view_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl7r::app {
namespace {

constexpr int kListWidth = 520;
constexpr int kListHeight = 260;

} // namespace

ImageDiffWindow::ImageDiffWindow(TImageDiffForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), summary_(new QLabel(this)),
      sides_(new QLabel(QString::fromUtf8(TImageDiffForm::kSides), this)),
      list_(new QTreeWidget(this)) {
    applyDialogStyle(*this, true);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->setWordWrap(true);
    list_->setObjectName(QStringLiteral("lstRegions"));
    list_->setMinimumSize(kListWidth, kListHeight);
    list_->setHeaderHidden(true);
    list_->setColumnCount(1);
    sides_->setObjectName(QStringLiteral("lblSides"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(sides_);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    QPushButton* write = button("btnWriteToUnit", "Записать в КРТ", this);
    QPushButton* take = button("btnTakeFromUnit", "Взять из КРТ в файл", this);
    write_ = write;
    take_ = take;
    QPushButton* close = button("btnClose", "Закрыть", this);
    row->addWidget(write);
    row->addWidget(take);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(write, &QPushButton::clicked, this, [this] { model_.btnWriteToUnitClick(); });
    connect(take, &QPushButton::clicked, this, [this] { model_.btnTakeFromUnitClick(); });
    connect(close, &QPushButton::clicked, this, [this] { model_.btnCloseClick(); });
    // itemChanged fires for the code's own edits as well as for clicks, so syncing_ tells them
    // apart. A field line is not a top-level item and gives index -1, which is ignored.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        const int index = list_->indexOfTopLevelItem(item);
        if (!syncing_ && index >= 0) {
            model_.setChecked(static_cast<std::size_t>(index), item->checkState(0) == Qt::Checked);
        }
    });
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

void ImageDiffWindow::syncFromModel() {
    // Stays set until the last line of the method. A return added in between would leave it set,
    // and later clicks on check boxes would no longer reach the model.
    syncing_ = true;
    // How the unit's side was found tells how far the list can be trusted to be whole.
    const std::string& note = model_.note();
    summary_->setText(
        QString::fromStdString(model_.summary() + (note.empty() ? std::string() : "\n" + note)));
    const auto& rows = model_.rows();
    // Rebuilt only when the regions change, so a click on a check box keeps the scroll.
    if (!showsModelRows()) {
        list_->clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* item = new QTreeWidgetItem(list_);
            // Only regions can be checked; their field lines get neither the flag nor a check
            // state, so they show no box.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setText(0, QString::fromStdString(rows[i].text));
            for (const std::string& line : model_.fieldLines(i)) {
                auto* child = new QTreeWidgetItem(item);
                child->setFlags(Qt::ItemIsEnabled);
                child->setText(0, QString::fromStdString(line));
            }
        }
        list_->expandAll();
    }
    // Checks are set on every sync, since showsModelRows does not compare them. By now the tree
    // has one top-level item per row, so topLevelItem cannot return null here.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        list_->topLevelItem(static_cast<int>(i))
            ->setCheckState(0, rows[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    sides_->setVisible(!rows.empty());
    // Nothing left to put right either way.
    write_->setEnabled(!rows.empty());
    take_->setEnabled(!rows.empty());
    syncing_ = false;
}

// Compares texts and counts at both levels, so a single changed field line is enough for a rebuild
// even when the regions are the same. The counts are compared before the items are read, which
// keeps every index within the tree.
bool ImageDiffWindow::showsModelRows() const {
    const auto& rows = model_.rows();
    if (list_->topLevelItemCount() != static_cast<int>(rows.size())) {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i));
        const auto& lines = model_.fieldLines(i);
        if (item->text(0).toStdString() != rows[i].text ||
            item->childCount() != static_cast<int>(lines.size())) {
            return false;
        }
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (item->child(static_cast<int>(j))->text(0).toStdString() != lines[j]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace tl7r::app
