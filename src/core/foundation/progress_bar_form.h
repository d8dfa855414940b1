#pragma once

#include "core/foundation/form_model.h"
#include "core/util/signal.h"

#include <string>
#include <utility>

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

    // Only a user that can stop its work offers the cancel button, and takes it
    // away again when done, so the next user does not inherit it.
    bool cancelOffered() const { return cancelOffered_; }
    void setCancelOffered(bool offered) {
        cancelOffered_ = offered;
        changed.notify();
    }
    // Whether the bar counts steps ("12 из 220") rather than showing a percentage; set
    // by a user that counts, and taken back when done, like the cancel button.
    bool countShown() const { return countShown_; }
    void setCountShown(bool shown) {
        countShown_ = shown;
        changed.notify();
    }

    // What the bar says while it counts, when its user says more than "12 из 220" (the
    // time left); empty for the plain count. Taken back when done, like the count.
    const std::string& countText() const { return countText_; }
    void setCountText(std::string text) {
        if (text != countText_) {
            countText_ = std::move(text);
            changed.notify();
        }
    }

    // The cancel button or Esc; ignored while no cancel is offered.
    void Cancel() const {
        if (cancelOffered_) {
            cancelRequested.notify();
        }
    }
    Signal<> cancelRequested;

private:
    int position_ = 0;
    int max_ = 100;
    bool cancelOffered_ = false;
    bool countShown_ = false;
    std::string countText_;
};

} // namespace tl7r
