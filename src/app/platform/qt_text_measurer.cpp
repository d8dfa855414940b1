/*
 * Measures the advance width of a text in pixels with a Qt font built from the spec's family,
 * size, weight and slant.
 */
#include "app/platform/qt_text_measurer.h"

#include <QFont>
#include <QFontMetrics>

namespace tl7r::app {

int QtTextMeasurer::textWidth(const std::string& text, const FontSpec& font) const {
    const QFont qfont(QString::fromStdString(font.family), font.pointSize,
                      font.bold ? QFont::Bold : QFont::Normal, font.italic);
    return QFontMetrics(qfont).horizontalAdvance(QString::fromStdString(text));
}

} // namespace tl7r::app
