#pragma once

#include <string>

namespace tl7r {

// An empty family is the desktop's own UI font, and a size of 0 that font's own size: what
// the desktop's user chose, scaled as the desktop is.
struct FontSpec {
    std::string family;
    int pointSize = 8;
    bool bold = false;
    bool italic = false;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int textWidth(const std::string& text, const FontSpec& font) const = 0;
};

} // namespace tl7r
