#pragma once

#include "core/platform/app_settings_store.h"

#include <string>

namespace tl7r {

namespace setting {
inline constexpr const char* kSettingsPath = "SettingsPath";
inline constexpr const char* kDataPath = "DataPath";
inline constexpr const char* kAdrBO = "AdrBO";
inline constexpr const char* kMainTableClearTimeOut = "MainTableClearTimeOut";
inline constexpr const char* kWaitAnsewer = "WaitAnsewer";
inline constexpr const char* kCurrCOMM = "CurrCOMM";
inline constexpr const char* kBaudRate = "BaudRate";
// "0" takes the converter's copy of each request as received traffic; anything else drops it.
inline constexpr const char* kDropEcho = "DropEcho";
} // namespace setting

inline constexpr const char* kNoPort = "n/a";

// A time-out the user sets in seconds. Below its range the tables or the line thrash (a clear
// time-out of 0 blanks every row each second, an answer wait of 0 runs its timer flat out);
// above it the milliseconds would leave a timer's range.
struct TimeoutSetting {
    const char* name;
    int minimum;
    int maximum;
    int fallback;

    bool accepts(int seconds) const { return seconds >= minimum && seconds <= maximum; }
};

namespace setting {
inline constexpr TimeoutSetting kClearTimeout{kMainTableClearTimeOut, 10, 86400, 60};
inline constexpr TimeoutSetting kAnswerWait{kWaitAnsewer, 1, 3600, 60};
} // namespace setting

// The named text values that survive between runs. Names match without regard
// to case, so "CurrComm" reads the value stored as "CurrCOMM"; nothing is cached.
class AppSettings {
public:
    explicit AppSettings(AppSettingsStore& store) : store_(store) {}

    // A missing value reads as the empty text.
    std::string ReadAppSetting(const std::string& name) const;
    // Throws SettingsWriteError when the store refuses the value. A value that already
    // holds the text is not written again, so an unchanged value never fails and a
    // read-only store does not stop anyone who only confirms what is there.
    void WriteAppSetting(const std::string& name, const std::string& text);

    // Writes the defaults of a fresh install for the values that are missing,
    // so the first start does not end in a conversion error. Present values,
    // even unusable ones, are left for start-up to report.
    void WriteMissingDefaults(const std::string& userDataFolder);

    static std::string defaultSettingsFolder(const std::string& userDataFolder);
    static std::string defaultDataFolder(const std::string& userDataFolder);

private:
    std::string storedName(const std::string& name) const;

    AppSettingsStore& store_;
};

} // namespace tl7r
