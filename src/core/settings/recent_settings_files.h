#pragma once

#include "core/foundation/app_settings.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tl7r {

// The settings files the user last compared with, saved into or wrote from, most recent
// first, kept in one application setting so the next run offers them too.
class RecentSettingsFiles {
public:
    static constexpr const char* kSetting = "RecentSettingsFiles";
    static constexpr std::size_t kKept = 5;
    // Between the names in the setting; no Windows path holds it.
    static constexpr char kSeparator = '|';

    explicit RecentSettingsFiles(AppSettings& settings) : settings_(settings) {}

    // The files to offer (UTF-8 names): those that are gone, or are no longer files, are
    // dropped from the list for good.
    std::vector<std::string> offered();
    // file first; an earlier mention of it goes, and the oldest beyond kKept.
    void remember(const std::string& file);

private:
    std::vector<std::string> stored() const;
    void store(const std::vector<std::string>& files);

    AppSettings& settings_;
};

} // namespace tl7r
