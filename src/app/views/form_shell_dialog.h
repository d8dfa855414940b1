#pragma once

#include "core/foundation/form_model.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

namespace tl7r::app {

// A window that is still only its caption: shown and hidden by its model, and
// telling the model when the user closes it.
class FormShellDialog : public QDialog {
    Q_OBJECT

public:
    FormShellDialog(FormModel& model, QWidget* parent);

    // Esc does what this button does.
    void setCancelButton(QPushButton* cancel) { cancel_ = cancel; }
    // The field that takes the keys each time the dialog is shown.
    void setFirstField(QWidget* field) { firstField_ = field; }

    void reject() override;

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncWithModel();
    void giveMnemonics();

    FormModel& model_;
    QPointer<QPushButton> cancel_;
    QPointer<QWidget> firstField_;
    bool mnemonicsGiven_ = false;
};

} // namespace tl7r::app
