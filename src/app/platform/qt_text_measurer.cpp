#include "app/platform/qt_text_measurer.h"

#include <QFont>

namespace tl7r::app {

int QtTextMeasurer::textWidth(const std::string& text, const FontSpec& font) const {
    const FontKey key{font.family, font.pointSize, font.bold, font.italic};
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
        const QFont qfont(QString::fromStdString(font.family), font.pointSize,
                          font.bold ? QFont::Bold : QFont::Normal, font.italic);
        found = fonts_.emplace(key, Measured{QFontMetrics(qfont), {}}).first;
    }
    Measured& measured = found->second;
    if (const auto width = measured.widths.find(text); width != measured.widths.end()) {
        return width->second;
    }
    if (measured.widths.size() >= kKeptWidths) {
        measured.widths.clear();
    }
    const int width = measured.metrics.horizontalAdvance(QString::fromStdString(text));
    measured.widths.emplace(text, width);
    return width;
}

} // namespace tl7r::app
