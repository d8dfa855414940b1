#pragma once

#include "core/platform/platform.h"

namespace tl7r {

class ConfiguratorApp;

// Binds the configuration block windows to the main window: what they reach the unit and
// the settings files through, the menu items that open them, and how they reach each
// other. Each window is one entry of the list in block_window_wiring.cpp.
void ConnectBlockWindows(ConfiguratorApp& app, Platform& platform);

} // namespace tl7r
