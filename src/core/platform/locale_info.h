#pragma once

namespace tl7r {

class LocaleInfo {
public:
    virtual ~LocaleInfo() = default;
    // The first character of the user's decimal separator.
    virtual char decimalSeparator() const = 0;
};

} // namespace tl7r
