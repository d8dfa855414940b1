#pragma once

#include "core/shell/menu_model.h"

namespace tl7r {

// Loader mode has no flag of its own: it is on while "Выход из загрузчика" is offered.
class LoaderMode {
public:
    explicit LoaderMode(MenuModel& menu) : menu_(menu) {}

    bool isOn() const { return menu_.item("MMExitBootLoader").visible; }
    void set(bool on) {
        menu_.setVisible("MMExitBootLoader", on);
        menu_.setVisible("MMBootLoader", !on);
    }

private:
    MenuModel& menu_;
};

} // namespace tl7r
