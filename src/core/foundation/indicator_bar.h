#pragma once

#include "core/util/signal.h"

#include <string>

namespace tl7r {

// A small bar in the status bar used as a light: position 10 lit, 0 dark.
class IndicatorBar {
public:
    static constexpr int kLit = 10;
    static constexpr int kDark = 0;

    IndicatorBar(std::string name, std::string litColour)
        : name_(std::move(name)), litColour_(std::move(litColour)) {}

    const std::string& name() const { return name_; }
    // A colour name the view understands ("lime"), or empty for the default.
    const std::string& litColour() const { return litColour_; }
    int position() const { return position_; }
    bool isLit() const { return position_ == kLit; }
    void setPosition(int position) {
        if (position_ != position) {
            position_ = position;
            changed.notify();
        }
    }

    Signal<> changed;

private:
    std::string name_;
    std::string litColour_;
    int position_ = kDark;
};

} // namespace tl7r
