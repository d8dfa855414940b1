#pragma once

#include "core/platform/text_measurer.h"

#include <QFont>

namespace tl7r::app {

// The font a view draws with for a spec the core measured with; the two must be one.
QFont qtFont(const FontSpec& font);

class QtTextMeasurer final : public TextMeasurer {
public:
    int textWidth(const std::string& text, const FontSpec& font) const override;
};

} // namespace tl7r::app
