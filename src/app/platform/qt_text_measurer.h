#pragma once

#include "core/platform/text_measurer.h"

#include <QFontMetrics>

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

namespace tl7r::app {

// Fitting the system table's font measures the same texts at the same few sizes on every
// record: the metrics of a font and the widths it gave are kept.
class QtTextMeasurer final : public TextMeasurer {
public:
    int textWidth(const std::string& text, const FontSpec& font) const override;

private:
    // Widths kept per font; values change with every record, so the list is bounded.
    static constexpr std::size_t kKeptWidths = 4096;

    struct Measured {
        QFontMetrics metrics;
        std::unordered_map<std::string, int> widths;
    };
    using FontKey = std::tuple<std::string, int, bool, bool>;
    mutable std::map<FontKey, Measured> fonts_;
};

} // namespace tl7r::app
