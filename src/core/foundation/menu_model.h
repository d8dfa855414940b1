#pragma once

#include "core/util/signal.h"

#include <functional>
#include <string>
#include <vector>

namespace tl7r {

struct MenuItem {
    std::string name; // empty for a separator
    std::string caption;
    bool visible = true;
    bool checked = false;
    bool separator = false;
    // Shows a check mark that only the item's action changes.
    bool checkable = false;
    std::function<void()> action;
};

struct Menu {
    std::string caption;
    std::vector<MenuItem> items;
};

// The main window's menu tree; the view builds its menus from it and reports clicks by name.
class MenuModel {
public:
    explicit MenuModel(std::vector<Menu> menus) : menus_(std::move(menus)) {}

    const std::vector<Menu>& menus() const { return menus_; }
    const MenuItem& item(const std::string& name) const;

    void setVisible(const std::string& name, bool visible);
    void setChecked(const std::string& name, bool checked);
    void setAction(const std::string& name, std::function<void()> action);
    // Runs the item's action, if it has one.
    void click(const std::string& name);

    Signal<const std::string&> itemChanged;

private:
    MenuItem& find(const std::string& name);

    std::vector<Menu> menus_;
};

} // namespace tl7r
