#pragma once

#include <string>

namespace tl7r {

enum class HostSystem { Windows, Other };

// The system this program was built for.
constexpr HostSystem ThisHostSystem() {
#ifdef _WIN32
    return HostSystem::Windows;
#else
    return HostSystem::Other;
#endif
}

inline constexpr const char* kSettingsStoreName = "ConfigTL7R_VL";

struct SettingsStoreLocation {
    // A registry key, or the path of an ini file.
    std::string location;
    bool registry = false;
};

// Where the application settings live unless told otherwise: on Windows the per-user registry
// key the configurator has always used, elsewhere an ini file in the user's config folder.
SettingsStoreLocation DefaultSettingsStore(HostSystem system, const std::string& configFolder);

} // namespace tl7r
