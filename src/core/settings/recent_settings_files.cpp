#include "core/settings/recent_settings_files.h"

#include "core/foundation/handler_error.h"
#include "core/platform/file_paths.h"

#include <algorithm>

namespace tl7r {
namespace {

// One file however it was spelled: "a/./b.BIN" is "a/b.BIN".
std::string sameFile(const std::string& file) {
    return Utf8OfPath(PathFromUtf8(file).lexically_normal());
}

} // namespace

std::vector<std::string> RecentSettingsFiles::stored() const {
    std::vector<std::string> files;
    const std::string text = settings_.ReadAppSetting(kSetting);
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find(kSeparator, from), text.size());
        if (end > from) {
            files.push_back(text.substr(from, end - from));
        }
        from = end + 1;
    }
    return files;
}

// A store that refuses the list costs only the convenience: what the user was doing goes on.
void RecentSettingsFiles::store(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) {
        text += (text.empty() ? "" : std::string(1, kSeparator)) + file;
    }
    try {
        settings_.WriteAppSetting(kSetting, text);
    } catch (const SettingsWriteError&) {
    }
}

std::vector<std::string> RecentSettingsFiles::offered() {
    const std::vector<std::string> all = stored();
    std::vector<std::string> there;
    for (const std::string& file : all) {
        // A folder that cannot be looked into now (a network share asleep) may be back soon.
        const FileKind kind = KindOfFile(PathFromUtf8(file));
        if (kind == FileKind::Regular || kind == FileKind::Unknown) {
            there.push_back(file);
        }
    }
    if (there.size() != all.size()) {
        store(there);
    }
    return there;
}

void RecentSettingsFiles::remember(const std::string& file) {
    if (file.empty() || file.find(kSeparator) != std::string::npos) {
        return; // a name the setting cannot hold is not offered again, rather than garbled
    }
    std::vector<std::string> files{file};
    for (const std::string& earlier : stored()) {
        if (sameFile(earlier) != sameFile(file) && files.size() < kKept) {
            files.push_back(earlier);
        }
    }
    store(files);
}

} // namespace tl7r
