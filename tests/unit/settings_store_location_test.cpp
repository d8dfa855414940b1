/*
 * Checks where the settings are kept for each host system, comparing the location text and the
 * registry flag from DefaultSettingsStore.
 */
#include "core/platform/settings_store_location.h"

#include <gtest/gtest.h>

namespace tl7r {
namespace {

TEST(SettingsStoreLocation, RegistryKeyOnWindowsIniFileInTheConfigFolderElsewhere) {
    struct Case {
        HostSystem system;
        std::string configFolder;
        std::string location;
        bool registry;
    };
    // On Windows the folder has no effect, even when empty. Elsewhere it is joined with exactly
    // one slash, whether or not it ends in one, and an empty folder gives the bare file name with
    // no slash in front.
    const Case cases[] = {
        {HostSystem::Windows, "C:/Users/engineer/AppData/Local", "HKEY_CURRENT_USER\\ConfigTL7R_VL",
         true},
        {HostSystem::Windows, "", "HKEY_CURRENT_USER\\ConfigTL7R_VL", true},
        {HostSystem::Other, "/home/engineer/.config", "/home/engineer/.config/ConfigTL7R_VL.ini",
         false},
        {HostSystem::Other, "/home/engineer/.config/", "/home/engineer/.config/ConfigTL7R_VL.ini",
         false},
        {HostSystem::Other, "/home/инженер/.config", "/home/инженер/.config/ConfigTL7R_VL.ini",
         false},
        {HostSystem::Other, "", "ConfigTL7R_VL.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configFolder);
        const SettingsStoreLocation store = DefaultSettingsStore(c.system, c.configFolder);
        EXPECT_EQ(store.location, c.location);
        EXPECT_EQ(store.registry, c.registry);
    }
}

} // namespace
} // namespace tl7r
