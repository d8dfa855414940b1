/*
 * Picks a registry key or an ini path; with "/home/u" it gives "/home/u/ConfigTL7R_VL.ini", and an
 * empty folder gives a relative name.
 */
#include "core/platform/settings_store_location.h"

namespace tl7r {

SettingsStoreLocation DefaultSettingsStore(HostSystem system, const std::string& configFolder) {
    if (system == HostSystem::Windows) {
        return {std::string("HKEY_CURRENT_USER\\") + kSettingsStoreName, true};
    }
    std::string file = configFolder;
    if (!file.empty() && file.back() != '/') {
        file.push_back('/');
    }
    return {file + kSettingsStoreName + ".ini", false};
}

} // namespace tl7r
