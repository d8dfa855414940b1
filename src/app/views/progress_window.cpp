#include "app/views/progress_window.h"

#include "app/views/follow.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace tl7r::app {

ProgressWindow::ProgressWindow(TfrmProgressBar& model, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      model_(model), bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("frmProgressBar"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setTextVisible(false);
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #00FF00, stop:1 #E1FFE1); }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    resize(691, 28);
    follow(model_.changed, this, [this] { syncWithModel(); });
    syncWithModel();
}

void ProgressWindow::syncWithModel() {
    setWindowTitle(QString::fromStdString(model_.caption()));
    bar_->setRange(0, model_.max());
    bar_->setValue(model_.position());
    setVisible(model_.visible());
}

} // namespace tl7r::app
