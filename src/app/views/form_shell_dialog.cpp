#include "app/views/form_shell_dialog.h"

#include "app/views/follow.h"

#include <QHideEvent>

namespace tl7r::app {
namespace {

constexpr int kShellWidth = 360;
constexpr int kShellHeight = 200;

} // namespace

FormShellDialog::FormShellDialog(FormModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QString::fromStdString(model.className()));
    resize(kShellWidth, kShellHeight);
    follow(model_.changed, this, [this] { syncWithModel(); });
    syncWithModel();
}

void FormShellDialog::syncWithModel() {
    setWindowTitle(QString::fromStdString(model_.caption()));
    if (isVisible() != model_.visible()) {
        setVisible(model_.visible());
    }
}

void FormShellDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A minimized main window hides its dialogs on the window system's behalf;
    // only a hide of our own (close button, Esc, the model) ends the showing.
    if (!event->spontaneous()) {
        model_.Hide();
    }
}

} // namespace tl7r::app
