#include "core/shell/block_window_wiring.h"

#include "core/protocol/commands.h"
#include "core/settings/block_kinds.h"
#include "core/shell/configurator_app.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace tl7r {
namespace {

struct BlockWindow {
    // The main menu item that opens it; none for a window another window opens.
    const char* menuItem;
    std::function<void(ConfiguratorApp&, const BlockServices&)> attach;
    std::function<void(ConfiguratorApp&)> open;
};

// The unit information the "Константы БО" item asks for on the way: its answer refreshes
// the information window, and a silent unit is no reason for a box here.
void askUnitInfo(ConfiguratorApp& app, Exchanges& engine) {
    ExchangeRequest request;
    request.command = cmd::CMD81;
    request.background = true;
    request.retries = 0;
    request.onAnswer = [&app](const Answer& answer) { app.frmKRTInfo->HandleCMD81Answer(answer); };
    engine.submit(std::move(request));
}

// The window that edits a block, bound to what it needs and to how it opens. Every editor has
// its case: a new one without it does not build.
BlockWindow editorWindow(BlockEditor editor) {
    const char* menuItem = EditorEntryOf(editor).menuItem;
    switch (editor) {
    case BlockEditor::CommonSettings:
        return {menuItem,
                [](ConfiguratorApp& app, const BlockServices& services) {
                    app.ConstBOForm->attach(
                        services, [&app, &engine = services.engine] { askUnitInfo(app, engine); });
                },
                [](ConfiguratorApp& app) { app.ConstBOForm->MMConnstBOClick(); }};
    case BlockEditor::SensorConstants:
        return {menuItem,
                [](ConfiguratorApp& app, const BlockServices& services) {
                    app.SensorConstForm->attach(services);
                    app.SensorConstForm->extendedTable().attach(services, app.tableTransfer);
                    app.SensorConstForm->instrumentalErrors().attach(services);
                    app.SensorConstForm->ShowMinimumAutoSet = [&app] {
                        app.frmMinimunAutoSet->Show();
                    };
                },
                [](ConfiguratorApp& app) { app.SensorConstForm->MMConstSensClick(); }};
    case BlockEditor::RelaySettings:
        return {menuItem,
                [](ConfiguratorApp& app, const BlockServices& services) {
                    app.RelaySettingsForm->attach(services);
                },
                [](ConfiguratorApp& app) { app.RelaySettingsForm->MMRelaySettingsClick(); }};
    case BlockEditor::Tables:
        return {menuItem,
                [](ConfiguratorApp& app, const BlockServices& services) {
                    app.TarTabForm->attach(services, app.tableTransfer);
                },
                [](ConfiguratorApp& app) { app.TarTabForm->MMTarTabClick(); }};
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
        all.push_back({"MMDateTime",
                       [](ConfiguratorApp& app, const BlockServices& services) {
                           app.SetDateTimeForm->attach(services);
                       },
                       [](ConfiguratorApp& app) { app.SetDateTimeForm->MMDateTimeClick(); }});
        all.push_back(
            {nullptr,
             [](ConfiguratorApp& app, const BlockServices& services) {
                 TSensorConstForm& constants = *app.SensorConstForm;
                 app.frmMinimunAutoSet->attach(
                     services, [&constants] { return constants.channelIndex(); },
                     [&constants](int channel) { constants.ReadChannelConstants(channel); });
             },
             {}});
        return all;
    }();
    return windows;
}

} // namespace

void ConnectBlockWindows(ConfiguratorApp& app, Platform& platform) {
    TMainForm& main = *app.MainForm;
    const BlockServices services{*app.line,
                                 platform.prompts,
                                 main.unitAddress(),
                                 main.settingsFolder(),
                                 main.guard(),
                                 platform.timers,
                                 platform.clock,
                                 main.decimalSeparator(),
                                 &platform.fileDialogs};
    for (const BlockWindow& window : blockWindows()) {
        window.attach(app, services);
        if (window.menuItem != nullptr) {
            main.menu().setAction(window.menuItem,
                                  main.guard().wrap([&app, open = window.open] { open(app); }));
        }
    }
}

} // namespace tl7r
