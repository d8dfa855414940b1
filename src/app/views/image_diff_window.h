#pragma once

#include "app/views/form_shell_dialog.h"
#include "core/shell/image_diff_form.h"

class QLabel;
class QTreeWidget;

namespace tl7r::app {

// The regions in which the unit's settings and the settings file differ, each with a check
// box and what differs in it field by field beneath, and the two ways of putting them right.
class ImageDiffWindow : public FormShellDialog {
    Q_OBJECT

public:
    ImageDiffWindow(TImageDiffForm& model, QWidget* parent);

private:
    void syncFromModel();
    // True when the tree already shows the model's regions and their lines.
    bool showsModelRows() const;

    TImageDiffForm& model_;
    QLabel* summary_;
    QLabel* sides_;
    QTreeWidget* list_;
    QWidget* write_;
    QWidget* take_;
    bool syncing_ = false;
};

} // namespace tl7r::app
