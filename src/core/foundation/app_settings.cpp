/*
 * Reads and writes named text settings in a store, matching names without regard to letter case.
 * Reading, writing and filling in defaults all resolve the name through storedName first, so a
 * setting stored under another casing is reused instead of duplicated.
 */
#include "core/foundation/app_settings.h"

#include "core/foundation/handler_error.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tl7r {
namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter b. The casts matter since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Adds a slash only where needed: "base" and "base/" both give "base/Data", and an empty parent
// gives the child alone.
std::string joinFolder(const std::string& parent, const std::string& child) {
    if (parent.empty() || parent.back() == '/' || parent.back() == '\\') {
        return parent + child;
    }
    return parent + "/" + child;
}

} // namespace

// An unknown name comes back as given, so a first write creates it with the caller's spelling.
std::string AppSettings::storedName(const std::string& name) const {
    for (const auto& existing : store_.names()) {
        if (sameIgnoringCase(existing, name)) {
            return existing;
        }
    }
    return name;
}

std::string AppSettings::ReadAppSetting(const std::string& name) const {
    return store_.value(storedName(name)).value_or(std::string{});
}

void AppSettings::WriteAppSetting(const std::string& name, const std::string& text) {
    const std::string stored = storedName(name);
    // A missing setting never equals text, so even an empty string is stored the first time.
    if (store_.value(stored) == text) {
        return;
    }
    if (!store_.setValue(stored, text)) {
        throw SettingsWriteError("Не удалось сохранить параметр " + name);
    }
}

std::string AppSettings::defaultSettingsFolder(const std::string& userDataFolder) {
    return joinFolder(userDataFolder, "Settings");
}

std::string AppSettings::defaultDataFolder(const std::string& userDataFolder) {
    return joinFolder(userDataFolder, "Data");
}

void AppSettings::WriteMissingDefaults(const std::string& userDataFolder) {
    const std::pair<const char*, std::string> defaults[] = {
        {setting::kMainTableClearTimeOut, std::to_string(setting::kClearTimeout.fallback)},
        {setting::kWaitAnsewer, std::to_string(setting::kAnswerWait.fallback)},
        {setting::kBaudRate, "19200"},
        {setting::kCurrCOMM, kNoPort},
        {setting::kAdrBO, "1"},
        {setting::kSettingsPath, defaultSettingsFolder(userDataFolder)},
        {setting::kDataPath, defaultDataFolder(userDataFolder)},
    };
    for (const auto& [name, text] : defaults) {
        // Tests for presence, not content: a setting stored as empty text is kept and gets no
        // default.
        if (!store_.value(storedName(name)).has_value()) {
            WriteAppSetting(name, text);
        }
    }
}

} // namespace tl7r
