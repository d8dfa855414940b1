#pragma once

#include "core/settings/progress_bar_form.h"

#include <QWidget>

class QProgressBar;

namespace tl7r::app {

// The small always-on-top bar shown during a sensor search or a whole-image transfer.
class ProgressWindow : public QWidget {
    Q_OBJECT

public:
    ProgressWindow(TfrmProgressBar& model, QWidget* parent);

private:
    void syncWithModel();

    TfrmProgressBar& model_;
    QProgressBar* bar_;
};

} // namespace tl7r::app
