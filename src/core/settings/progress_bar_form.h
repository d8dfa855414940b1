#pragma once

#include "core/shell/form_model.h"

namespace tl7r {

// A modeless window with one bar, shared by the sensor search and the
// whole-image transfer; whoever shows it sets the caption and the range.
class TfrmProgressBar : public FormModel {
public:
    TfrmProgressBar() : FormModel("TfrmProgressBar", "") {}

    int position() const { return position_; }
    int max() const { return max_; }
    void setPosition(int position) {
        position_ = position;
        changed.notify();
    }
    void setMax(int max) {
        max_ = max;
        changed.notify();
    }

private:
    int position_ = 0;
    int max_ = 100;
};

} // namespace tl7r
