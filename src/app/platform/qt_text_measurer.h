#pragma once

#include "core/platform/text_measurer.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

namespace tl7r::app {

// The font a view draws with for a font the core measured with; the two must be one.
QFont qtFont(const FontSpec& font);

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
    // A font without family or size is the desktop's: when that changes, so do all.
    mutable QFont desktopFont_;
};

} // namespace tl7r::app
