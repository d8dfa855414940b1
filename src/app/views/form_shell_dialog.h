#pragma once

#include "core/foundation/form_model.h"

#include <QDialog>

namespace tl7r::app {

// A window that is still only its caption: shown and hidden by its model, and
// telling the model when the user closes it.
class FormShellDialog : public QDialog {
    Q_OBJECT

public:
    FormShellDialog(FormModel& model, QWidget* parent);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void syncWithModel();

    FormModel& model_;
};

} // namespace tl7r::app
