/*
 * Builds a QFont from a core font spec and answers text widths from a two-level cache, font first
 * and then text, so only a text new to its font is measured. A const call changes the mutable
 * cache without taking a lock.
 */
#include "app/platform/qt_text_measurer.h"

#include <QApplication>

namespace tl7r::app {

QFont qtFont(const FontSpec& font) {
    QFont result = QApplication::font();
    if (!font.family.empty()) {
        result.setFamily(QString::fromStdString(font.family));
    }
    if (font.pointSize > 0) {
        result.setPointSize(font.pointSize);
    }
    result.setBold(font.bold);
    result.setItalic(font.italic);
    return result;
}

int QtTextMeasurer::textWidth(const std::string& text, const FontSpec& font) const {
    if (QApplication::font() != desktopFont_) {
        desktopFont_ = QApplication::font();
        fonts_.clear();
    }
    const FontKey key{font.family, font.pointSize, font.bold, font.italic};
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
        found = fonts_.emplace(key, Measured{QFontMetrics(qtFont(font)), {}}).first;
    }
    Measured& measured = found->second;
    if (const auto width = measured.widths.find(text); width != measured.widths.end()) {
        return width->second;
    }
    // At 4096 widths the font's whole list is dropped, not its oldest entry; the metrics stay.
    if (measured.widths.size() >= kKeptWidths) {
        measured.widths.clear();
    }
    const int width = measured.metrics.horizontalAdvance(QString::fromStdString(text));
    measured.widths.emplace(text, width);
    return width;
}

} // namespace tl7r::app
