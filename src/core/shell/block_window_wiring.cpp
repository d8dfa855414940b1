#include "core/shell/block_window_wiring.h"

#include "core/settings/block_kinds.h"
#include "core/shell/configurator_app.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace tl7r {
namespace {

struct BlockWindow {
    // The main menu item that opens it.
    const char* menuItem;
    std::function<void(ConfiguratorApp&)> open;
};

// How the window that edits a block opens. Every editor has its case: a new one without it
// does not build.
BlockWindow editorWindow(BlockEditor editor) {
    const char* menuItem = EditorEntryOf(editor).menuItem;
    switch (editor) {
    case BlockEditor::CommonSettings:
        return {menuItem, [](ConfiguratorApp& app) { app.ConstBOForm->MMConnstBOClick(); }};
    case BlockEditor::SensorConstants:
        return {menuItem, [](ConfiguratorApp& app) { app.SensorConstForm->MMConstSensClick(); }};
    case BlockEditor::RelaySettings:
        return {menuItem,
                [](ConfiguratorApp& app) { app.RelaySettingsForm->MMRelaySettingsClick(); }};
    case BlockEditor::Tables:
        return {menuItem, [](ConfiguratorApp& app) { app.TarTabForm->MMTarTabClick(); }};
    }
    throw std::logic_error("block editor");
}

// The block editors, then the windows that edit no block of the list.
const std::vector<BlockWindow>& blockWindows() {
    static const std::vector<BlockWindow> windows = [] {
        std::vector<BlockWindow> all;
        for (const BlockEditorEntry& entry : kBlockEditors) {
            all.push_back(editorWindow(entry.editor));
        }
        all.push_back(
            {"MMDateTime", [](ConfiguratorApp& app) { app.SetDateTimeForm->MMDateTimeClick(); }});
        return all;
    }();
    return windows;
}

} // namespace

void ConnectBlockWindows(ConfiguratorApp& app) {
    TMainForm& main = *app.MainForm;
    for (const BlockWindow& window : blockWindows()) {
        main.menu().setAction(window.menuItem,
                              main.guard().wrap([&app, open = window.open] { open(app); }));
    }
    app.SensorConstForm->minimumAutoSetRequested.connect(
        [&minimum = *app.frmMinimunAutoSet] { minimum.Show(); });
}

} // namespace tl7r
