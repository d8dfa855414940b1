/*
 * Interface for measuring a text's width in a given font, so layout code needs no graphics
 * library.
 */
#pragma once

#include <string>

namespace tl7r {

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
