#pragma once

namespace tl7r {

class ConfiguratorApp;

// The menu items that open the configuration block windows, and how the windows open each
// other. Each window is one entry of the list in block_window_wiring.cpp.
void ConnectBlockWindows(ConfiguratorApp& app);

} // namespace tl7r
