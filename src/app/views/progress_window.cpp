/*
 * Draws a progress model as a narrow strip with a bar and a cancel button. Each change signal of
 * the model leads to one full sync of caption, range, value, text and visibility. Cancel and Esc
 * only call the model's Cancel; the window hides when the model says it is no longer visible.
 */
#include "app/views/progress_window.h"

#include "app/views/follow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace tl7r::app {

ProgressWindow::ProgressWindow(TfrmProgressBar& model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), model_(model),
      bar_(new QProgressBar(this)), cancel_(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmProgressBar"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #00FF00, stop:1 #E1FFE1); }"));
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    cancel_->setText(QStringLiteral("Отмена"));
    // Without focus, Space or Enter cannot press it by accident.
    cancel_->setFocusPolicy(Qt::NoFocus);
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.Cancel(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { model_.Cancel(); });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    resize(691, 28);
    follow(model_.changed, this, [this] { syncWithModel(); });
    // Shows the state the model already has, without waiting for its next change.
    syncWithModel();
}

void ProgressWindow::syncWithModel() {
    setWindowTitle(QString::fromStdString(model_.caption()));
    // The range goes first because QProgressBar ignores a value outside its current range. A
    // maximum of 0 turns it into a busy indicator.
    bar_->setRange(0, model_.max());
    bar_->setValue(model_.position());
    // At position 3 of 20 the first format reads "15 %" and the second "3 из 20"; a text from the
    // model replaces both.
    if (!model_.countShown()) {
        bar_->setFormat(QStringLiteral("%p %"));
    } else if (model_.countText().empty()) {
        bar_->setFormat(QStringLiteral("%v из %m"));
    } else {
        bar_->setFormat(QString::fromStdString(model_.countText()));
    }
    cancel_->setVisible(model_.cancelOffered());
    // Centred only on the step from hidden to shown, so a window the user has moved stays put
    // during later updates.
    if (model_.visible() && !isVisible()) {
        centreOnMainWindow();
    }
    setVisible(model_.visible());
    // Above every window of the program, not above other programs: only raised while the
    // program is the one in use.
    if (model_.visible() && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        raise();
    }
}

// Over the tables, not over the menu bar at the screen's corner where a new window lands.
void ProgressWindow::centreOnMainWindow() {
    const QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    const QRect main = parent->window()->frameGeometry();
    // For a main window centred on (500, 400), a 691 x 28 strip goes to (155, 386).
    move(main.center() - QPoint(width() / 2, height() / 2));
}

} // namespace tl7r::app
