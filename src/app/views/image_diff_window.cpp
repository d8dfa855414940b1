#include "app/views/image_diff_window.h"

#include "app/views/follow.h"
#include "app/views/view_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl7r::app {
namespace {

constexpr int kListWidth = 380;
constexpr int kListHeight = 260;

} // namespace

ImageDiffWindow::ImageDiffWindow(TImageDiffForm& model, QWidget* parent)
    : FormShellDialog(model, parent), model_(model), summary_(new QLabel(this)),
      list_(new QListWidget(this)) {
    applyDialogStyle(*this, true);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->setWordWrap(true);
    list_->setObjectName(QStringLiteral("lstRegions"));
    list_->setMinimumSize(kListWidth, kListHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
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
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!syncing_) {
            model_.setChecked(static_cast<std::size_t>(list_->row(item)),
                              item->checkState() == Qt::Checked);
        }
    });
    follow(model_.changed, this, [this] { syncFromModel(); });
    syncFromModel();
}

void ImageDiffWindow::syncFromModel() {
    syncing_ = true;
    summary_->setText(QString::fromStdString(model_.summary()));
    const auto& rows = model_.rows();
    if (list_->count() != static_cast<int>(rows.size())) {
        list_->clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* item = new QListWidgetItem(list_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QListWidgetItem* item = list_->item(static_cast<int>(i));
        item->setText(QString::fromStdString(rows[i].text));
        item->setCheckState(rows[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    // Nothing left to put right either way.
    write_->setEnabled(!rows.empty());
    take_->setEnabled(!rows.empty());
    syncing_ = false;
}

} // namespace tl7r::app
