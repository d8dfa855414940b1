#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace tl7r::app {

// The look the small windows share: cream, always on top, the design's font.
inline void applyDialogStyle(QWidget& window, bool toolWindow) {
    QPalette cream = window.palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    window.setPalette(cream);
    window.setAutoFillBackground(true);
    window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (toolWindow) {
        window.setWindowFlag(Qt::Tool, true);
    }
}

} // namespace tl7r::app
