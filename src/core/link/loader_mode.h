#pragma once

#include "core/util/signal.h"

namespace tl7r {

// Whether the unit sits in its firmware loader: every request then first asks to take
// it back to work. The menu shows it ("Выход из загрузчика" offered while on).
class LoaderMode {
public:
    bool isOn() const { return on_; }
    void set(bool on) {
        on_ = on;
        changed.notify(on);
    }

    Signal<bool> changed;

private:
    bool on_ = false;
};

} // namespace tl7r
