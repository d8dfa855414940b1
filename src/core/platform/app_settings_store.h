#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tl7r {

// A flat store of named text values that survives between runs. Names are kept
// as written; matching them without regard to case is the caller's business.
class AppSettingsStore {
public:
    virtual ~AppSettingsStore() = default;
    virtual std::vector<std::string> names() const = 0;
    virtual std::optional<std::string> value(const std::string& name) const = 0;
    // False when the value could not be stored (read-only file, full disk).
    virtual bool setValue(const std::string& name, const std::string& text) = 0;
};

} // namespace tl7r
