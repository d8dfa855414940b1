#include "app/platform/qt_text_measurer.h"

#include <QApplication>
#include <QFontMetrics>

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
    return QFontMetrics(qtFont(font)).horizontalAdvance(QString::fromStdString(text));
}

} // namespace tl7r::app
