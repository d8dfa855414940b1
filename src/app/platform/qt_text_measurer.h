/*
 * Measures text with Qt's font metrics, keeping nothing between calls.
 */
#pragma once

#include "core/platform/text_measurer.h"

namespace tl7r::app {

class QtTextMeasurer final : public TextMeasurer {
public:
    int textWidth(const std::string& text, const FontSpec& font) const override;
};

} // namespace tl7r::app
