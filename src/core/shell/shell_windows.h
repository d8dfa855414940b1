#pragma once

#include "core/platform/port_enumerator.h"
#include "core/platform/prompts.h"

#include <functional>

namespace tl7r {

class ConfiguratorApp;

// What the line monitor, the port and address dialogs and the unit information
// window need from the rest of the program that the main window does not offer.
struct ShellWindowHooks {
    std::function<void(int seconds)> setClearTimeout;
    std::function<void(int seconds)> setAnswerWaitLimit;
};

// Binds those five windows to the main window: menu items, monitor feed,
// answer routes over the main window's placeholders, hooks. Safe to call
// again: every binding replaces the previous one.
void ConnectShellWindows(ConfiguratorApp& app, Prompts& prompts, const PortEnumerator* ports,
                         ShellWindowHooks hooks = {});

} // namespace tl7r
