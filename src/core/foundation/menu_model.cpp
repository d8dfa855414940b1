/*
 * Looks menu items up by name and changes them in place, announcing a change of visibility or
 * check mark only when the value really differs. Each method goes through find, so an unknown name
 * throws std::out_of_range.
 */
#include "core/foundation/menu_model.h"

#include <stdexcept>

namespace tl7r {

MenuItem& MenuModel::find(const std::string& name) {
    for (auto& menu : menus_) {
        for (auto& item : menu.items) {
            // Separators are skipped, so an empty name cannot match one; of two equal names the
            // first wins.
            if (!item.separator && item.name == name) {
                return item;
            }
        }
    }
    throw std::out_of_range("no menu item " + name);
}

const MenuItem& MenuModel::item(const std::string& name) const {
    // The cast only shares the lookup: find changes nothing, and the result leaves as const.
    return const_cast<MenuModel*>(this)->find(name);
}

void MenuModel::setVisible(const std::string& name, bool visible) {
    auto& target = find(name);
    if (target.visible != visible) {
        target.visible = visible;
        itemChanged.notify(name);
    }
}

void MenuModel::setChecked(const std::string& name, bool checked) {
    auto& target = find(name);
    if (target.checked != checked) {
        target.checked = checked;
        itemChanged.notify(name);
    }
}

// Replaces any earlier action without notifying.
void MenuModel::setAction(const std::string& name, std::function<void()> action) {
    find(name).action = std::move(action);
}

void MenuModel::click(const std::string& name) {
    const auto action = find(name).action; // a copy: the action may replace itself
    if (action) {
        action();
    }
}

} // namespace tl7r
