#include "app/views/form_shell_dialog.h"

#include "app/platform/qt_prompts.h"
#include "app/views/follow.h"
#include "app/views/view_style.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>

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

void FormShellDialog::reject() {
    if (cancel_ != nullptr) {
        cancel_->click();
        return;
    }
    // Esc and the title bar's close ask, as the window's own close button does, before
    // edits the unit does not hold are left behind.
    if (!model_.CloseQuery()) {
        return;
    }
    QDialog::reject();
}

void FormShellDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!mnemonicsGiven_) {
        giveMnemonics();
    }
    // What the window asks as it opens goes over it, not under it over the main window.
    if (!event->spontaneous()) {
        setAskingWindow(this);
    }
    if (firstField_ == nullptr) {
        return;
    }
    // Shown again from the menu, the dialog must take what is typed next.
    activateWindow();
    firstField_->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(firstField_.data())) {
        edit->selectAll();
    } else if (auto* box = qobject_cast<QComboBox*>(firstField_.data());
               box != nullptr && box->lineEdit() != nullptr) {
        box->lineEdit()->selectAll();
    }
}

// Alt and a letter for every button and check box, given once the window is whole: the
// captions are the window's own, only the letters are chosen here, in the order of the layout.
void FormShellDialog::giveMnemonics() {
    mnemonicsGiven_ = true;
    QString taken;
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->text().contains(QLatin1Char('&'))) {
            taken += button->text().at(button->text().indexOf(QLatin1Char('&')) + 1).toLower();
        }
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty() && !button->text().contains(QLatin1Char('&'))) {
            button->setText(withMnemonic(button->text(), taken));
        }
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
