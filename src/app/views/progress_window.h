#pragma once

#include "core/foundation/progress_bar_form.h"

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace tl7r::app {

// The small always-on-top bar shown during a sensor search or a whole-image transfer.
// The cancel button (and Esc) is there only while the model offers it.
class ProgressWindow : public QWidget {
    Q_OBJECT

public:
    ProgressWindow(TfrmProgressBar& model, QWidget* parent);

private:
    void syncWithModel();
    void centreOnMainWindow();

    TfrmProgressBar& model_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

} // namespace tl7r::app
