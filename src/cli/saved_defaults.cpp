/*
 * Works out the port, baud rate, address, echo handling and folders a command uses when its
 * options leave them open. Values come from the command line first, then from the configurator's
 * saved settings, then from fixed fallbacks; the port has no fallback. Readers that depend on the
 * settings find the file's location, probe it and only then open a store on it, so an unreadable
 * file ends in an error instead of passing for an empty one. The echo lookup for a fully given
 * line is the exception and falls back silently.
 */
#include "cli/saved_defaults.h"

#include "app/platform/default_locations.h"
#include "app/platform/qt_settings_store.h"
#include "cli/exit_status.h"
#include "core/foundation/app_settings.h"

#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace tl7r::cli {

namespace {

// Used when no baud rate is saved, as before the configurator has ever stored one.
constexpr unsigned fallbackBaud = 19200;
constexpr std::uint8_t fallbackAddress = 1;
constexpr const char* noPort = "n/a"; // what the configurator saves after a failed open

// A file named by TL7R_SETTINGS_FILE must exist, since a mistyped path would otherwise read as
// empty settings and quietly give the fallbacks. The default path is returned unchecked: its
// absence just means nothing has been saved. A variable set to nothing counts as unset.
QString settingsLocation() {
    if (const char* file = std::getenv("TL7R_SETTINGS_FILE"); file != nullptr && *file != 0) {
        const QString path = QString::fromLocal8Bit(file);
        if (!QFileInfo::exists(path)) {
            throw CliError(ExitStatus::fileError, "settings file not found: " + path.toStdString());
        }
        return path;
    }
    return app::defaultSettingsFilePath();
}

// An absent or empty value gives the fallback; anything else must be a whole number from 0 to
// high.
unsigned long savedNumber(const AppSettings& settings, const char* name, unsigned long fallback,
                          unsigned long high) {
    const std::string text = settings.ReadAppSetting(name);
    if (text.empty()) {
        return fallback;
    }
    try {
        return parseWhole(std::string("saved ") + name, text, 0, high);
    } catch (const CliError& error) {
        // Thrown again as a file error, because the bad text came from the settings and not from
        // the command line.
        throw CliError(ExitStatus::fileError, error.what());
    }
}

// An address beyond one byte is refused as a typed one is (set-address, --address), with the
// same status: its low byte would be another unit on a shared bus.
std::uint8_t savedAddress(const AppSettings& settings) {
    const std::string text = settings.ReadAppSetting(setting::kAdrBO);
    if (text.empty()) {
        return fallbackAddress;
    }
    // The upper limit of 0xFF keeps the cast exact: a saved 257 is refused, where a bare cast
    // would make it address 1.
    return static_cast<std::uint8_t>(
        parseWhole(std::string("saved ") + setting::kAdrBO, text, 0, 0xFF));
}

// QSettings throws nothing for a file it can't access or parse; it only sets its status, and
// values then read as missing. Call this before reading through a store, or the fallbacks would
// hide the failure.
void probeSettings(const QString& location) {
    QSettings probe(location, app::defaultSettingsFormat());
    if (probe.status() != QSettings::NoError) {
        throw CliError(ExitStatus::fileError,
                       "cannot read settings file " + location.toStdString());
    }
}

} // namespace

// The folder is returned as text and isn't checked for existence; an empty saved value counts as
// none and gives the default under the user's data folder.
std::string savedSettingsFolder() {
    const QString location = settingsLocation();
    probeSettings(location);
    app::QtSettingsStore store(location, app::defaultSettingsFormat());
    const AppSettings settings(store);
    std::string folder = settings.ReadAppSetting(setting::kSettingsPath);
    if (folder.empty()) {
        folder = AppSettings::defaultSettingsFolder(app::defaultUserDataFolder().toStdString());
    }
    return folder;
}

// Fails in the same cases as savedSettingsFolder, but has its own key and default.
std::string savedDataFolder() {
    const QString location = settingsLocation();
    probeSettings(location);
    app::QtSettingsStore store(location, app::defaultSettingsFormat());
    const AppSettings settings(store);
    std::string folder = settings.ReadAppSetting(setting::kDataPath);
    if (folder.empty()) {
        folder = AppSettings::defaultDataFolder(app::defaultUserDataFolder().toStdString());
    }
    return folder;
}

// Only the configurator's "0" turns the drop off: it is on unless chosen otherwise.
bool savedDropEcho(const AppSettings& settings) {
    return settings.ReadAppSetting(setting::kDropEcho) != "0";
}

// A line given whole needs no settings file; one that is there still says whether this
// converter echoes.
bool savedDropEchoIfAny() {
    try {
        const QString location = settingsLocation();
        // Looks at the status directly instead of calling probeSettings, because an unreadable
        // file must not stop a command whose line is already complete.
        if (QSettings(location, app::defaultSettingsFormat()).status() != QSettings::NoError) {
            return true;
        }
        app::QtSettingsStore store(location, app::defaultSettingsFormat());
        return savedDropEcho(AppSettings(store));
    } catch (const CliError&) {
        // Reached when TL7R_SETTINGS_FILE names a missing file; dropping the echo is the default
        // here too.
        return true;
    }
}

LineSetup resolveLineSetup(const CliOptions& options) {
    LineSetup setup;
    // All three must be given to skip the strict path. With --port and --baud but no --address,
    // the settings are still needed, and a file that can't be read is then an error.
    if (options.port && options.baud && options.address) {
        return {*options.port, *options.baud, *options.address,
                options.dropEcho.value_or(savedDropEchoIfAny())};
    }
    const QString location = settingsLocation();
    probeSettings(location);
    app::QtSettingsStore store(location, app::defaultSettingsFormat());
    const AppSettings settings(store);

    setup.port = options.port.value_or(settings.ReadAppSetting(setting::kCurrCOMM));
    // An absent port and the configurator's mark for a failed open are treated alike, as a usage
    // error, since --port can supply what is missing.
    if (setup.port.empty() || setup.port == noPort) {
        throw usageError("no port: give --port or choose one in the configurator");
    }
    // The limit of 4,000,000 fits in an unsigned, so the cast loses nothing.
    setup.baud = options.baud.value_or(
        static_cast<unsigned>(savedNumber(settings, setting::kBaudRate, fallbackBaud, 4'000'000)));
    // savedNumber checks only the range, so a number within it can still be a rate that
    // supportedBaud refuses.
    if (!supportedBaud(setup.baud)) {
        throw CliError(ExitStatus::fileError,
                       "saved baud rate " + std::to_string(setup.baud) + " is not supported");
    }
    // The saved address is looked at only when the command line gives none.
    setup.address = options.address ? *options.address : savedAddress(settings);
    // An explicit choice on the command line outranks the saved one, even when it turns the drop
    // off.
    setup.dropEcho = options.dropEcho.value_or(savedDropEcho(settings));
    return setup;
}

} // namespace tl7r::cli
